#pragma once
// The enabling tests' cases: a sequence of clicks on a page, the controls it
// must leave open, and which controls a page shows open (to compare two ways
// of reaching the same record: clicks, and a fresh load of the saved file).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"

template <class Page> struct EnablingRuleCase {
    const char* name;
    // From a shown page with "Calibrate model" ticked.
    std::function<void(Page*)> clicks;
    // Controls and whether each is open at the end.
    std::vector<std::pair<int, bool>> open;
    // The record survives a parameter file (a removed dependent variable
    // does not: the file keeps its name and a load chooses it again).
    bool roundTrips = true;
};

// The case by its name in failure messages.
template <class Page> void PrintTo(const EnablingRuleCase<Page>& c, std::ostream* os)
{
    *os << c.name;
}

inline std::map<int, bool> EnablingOf(const CDialog& page)
{
    std::map<int, bool> open;
    for (int id : page.GetControlIds())
        open[id] = page.IsItemEnabled(id);
    return open;
}

// Runs the case's clicks, checks the controls it names and returns what the
// page shows open.
template <class Page> std::map<int, bool> RunClicks(Page* page, const EnablingRuleCase<Page>& c)
{
    c.clicks(page);
    for (const auto& [control, open] : c.open)
        EXPECT_EQ(page->IsItemEnabled(control), open) << control;
    return EnablingOf(*page);
}

// The page opens the controls it opened after the clicks (clicked), and
// still does once shown again.
template <class Page, class ShowPage>
void ExpectOpenAsClicked(Page* page, const std::map<int, bool>& clicked, ShowPage show)
{
    EXPECT_EQ(EnablingOf(*page), clicked);
    show(page);
    EXPECT_EQ(EnablingOf(*page), clicked) << "shown again";
}

namespace enabling_clicks {
inline void SetBox(CDialog* page, int box, bool on)
{
    page->CheckDlgButton(box, on ? BST_CHECKED : BST_UNCHECKED);
    page->NotifyCommand(static_cast<unsigned>(box), BN_CLICKED);
}

inline void ChooseEntry(CDialog* page, int combo, int entry)
{
    page->ComboSetCurSel(combo, entry);
    page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
}

// The box unticked and ticked again.
inline void Retick(CDialog* page, int box)
{
    SetBox(page, box, false);
    SetBox(page, box, true);
}

// The name picked in the left list, then "Add to".
inline void AddName(CDialog* page, int left, int add, const std::string& name)
{
    for (int i = 0; i < page->ListGetCount(left); ++i)
        if (page->ListGetText(left, i) == name) {
            page->ListSetCurSel(left, i);
            page->NotifyCommand(static_cast<unsigned>(left), LBN_SELCHANGE);
        }
    page->NotifyCommand(static_cast<unsigned>(add), BN_CLICKED);
}
} // namespace enabling_clicks
