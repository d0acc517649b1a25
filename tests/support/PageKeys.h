#pragma once
// The keys a settings page's loads read, found as a load finds them: files
// of the page's section, and the page shown as a user reaches it.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <variant>

#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"
#include "app/shell/TabPages.h"
#include "platform/IniFile.h"
#include "tests/support/UiTestHelpers.h"

// A parameter file of one section: the keys and their values.
inline void WriteSection(
    const std::string& file, const std::string& section, const std::map<std::string, std::string>& keys)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[" << section << "]\r\n";
    for (const auto& [key, value] : keys)
        out << key << "=" << value << "\r\n";
    out.close();
    FlushProfileCache(file);
}

// Shows the page as a user reaches it: its tab, or the tab of the inner
// group that holds it and then its own.
inline void ShowAnyPage(CMainDlg& dlg, CChildDlg* page)
{
    const int index = dlg.FindPageIndex(page->GetTitle());
    if (index >= 0)
        dlg.ShowPage(index);
    for (int g = 0; index < 0 && dlg.GetInnerGroup(g); ++g) {
        CTabGroupPage* group = dlg.GetInnerGroup(g);
        const auto& pages = group->GetPages();
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            continue;
        dlg.ShowPage(dlg.FindPageIndex(group->GetTitle()));
        Pump(5);
        group->SelectByCaption(page->GetTitle());
    }
    Pump(5);
}

inline bool IsChoiceControl(FieldControl how)
{
    return how == FieldControl::Combo || how == FieldControl::List || how == FieldControl::Radio;
}

// The keys a page's loads read: an empty file first, then files that tick
// every check box read so far (a page reads some keys only when a box is
// ticked), until no load reads a key more.
inline std::map<std::string, CKeyRead> KeysOfPage(CChildDlg& page, const std::string& file)
{
    std::size_t known = static_cast<std::size_t>(-1);
    while (page.GetKeysRead().size() != known) {
        known = page.GetKeysRead().size();
        std::map<std::string, std::string> ticks;
        for (const auto& [key, read] : page.GetKeysRead())
            if (std::holds_alternative<bool>(read.value))
                ticks[key] = "1";
        WriteSection(file, page.GetTitle(), ticks);
        page.LoadParameters(file);
        page.DropTicksAfterLoad();
    }
    return page.GetKeysRead();
}
