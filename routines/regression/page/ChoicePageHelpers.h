#pragma once
// What the two discrete choice pages share in showing tables' field names.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

// The selection of a combo of names; an empty combo (its table not listed
// yet) keeps the index stored, which names the entry once the table is.
inline int ComboIndex(const CDialog& dlg, int id, int stored)
{
    return !dlg.IsWindow() || dlg.ComboGetCount(id) == 0 ? stored : dlg.ComboGetCurSel(id);
}

// The entry's text, or nothing for an index outside the list.
inline std::string EntryText(const std::vector<std::string>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : std::string();
}

