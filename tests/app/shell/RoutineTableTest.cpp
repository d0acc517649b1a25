#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/calc/CalcThread.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"

// The rows every tab registers: numbered within the fixed order of 59, each
// number and class once, in start order.
TEST(RoutineTable, RegisteredRowsKeepTheFixedOrder)
{
    CMainDlg dlg;
    const std::vector<CRoutineRow> rows = GetRoutineRows(dlg);
    ASSERT_FALSE(rows.empty());
    std::set<int> numbers;
    std::set<std::string> names;
    int previous = 0;
    for (const CRoutineRow& row : rows) {
        EXPECT_GE(row.number, 1);
        EXPECT_LE(row.number, 59);
        EXPECT_GT(row.number, previous) << row.className;
        previous = row.number;
        EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
        EXPECT_TRUE(names.insert(row.className).second) << row.className;
        EXPECT_NE(FindRoutineClass(row.className), nullptr) << row.className << " is registered with its row";
    }
    // The centrographic rows: the median centre and the convex hull come
    // after the autocorrelation rows.
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].className, "CCalcMcsd");
    EXPECT_TRUE(numbers.count(11) && numbers.count(12));
}

// Every place of the tab tree has a registered page (built or placeholder),
// so every page has its caption.
TEST(RoutineTable, EveryTabPlaceHasARegisteredPage)
{
    CMainDlg dlg;
    EXPECT_EQ(dlg.GetRegisteredPages().size(), 35u);
    std::set<std::string> captions;
    for (const CMainDlg::RegisteredPage& page : dlg.GetRegisteredPages()) {
        EXPECT_NE(FindPageRegistration(page.registration.templateId), nullptr) << page.registration.caption;
        EXPECT_EQ(page.page->GetTitle(), page.registration.caption);
        EXPECT_TRUE(captions.insert(page.registration.caption).second) << page.registration.caption;
    }
}

TEST(RoutineTable, RegisteredClassesAreFoundByName)
{
    EXPECT_EQ(FindRoutineClass("CCalcTableTestRoutine"), nullptr);
    RegisterRoutineClass("CCalcTableTestRoutine", [] { return std::unique_ptr<CCalcThread>(); });
    const CRoutineClass* found = FindRoutineClass("CCalcTableTestRoutine");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "CCalcTableTestRoutine");
    UnregisterRoutineClass("CCalcTableTestRoutine");
    EXPECT_EQ(FindRoutineClass("CCalcTableTestRoutine"), nullptr);
}

// A tab registered later hides the page of the same place until it goes.
TEST(RoutineTable, ALaterTabHidesAPageUntilItIsUnregistered)
{
    const CPageRegistration* before = FindPageRegistration(214);
    ASSERT_NE(before, nullptr);
    const std::string caption = before->caption;
    {
        CTabRegistration tab;
        tab.pages.push_back(PlaceholderPageRegistration(214, "Another page"));
        CTabRegistrationScope scope(std::move(tab));
        EXPECT_EQ(FindPageRegistration(214)->caption, "Another page");
    }
    EXPECT_EQ(FindPageRegistration(214)->caption, caption);
}
