#pragma once
// Which controls of a page are open: what a page shows for a record, to be
// compared between two ways of reaching the same record.
#include <map>

#include "platform/ui/Dialog.h"

inline std::map<int, bool> EnablingOf(const CDialog& page)
{
    std::map<int, bool> open;
    for (int id : page.GetControlIds())
        open[id] = page.IsItemEnabled(id);
    return open;
}
