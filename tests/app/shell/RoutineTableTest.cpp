#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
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
    }
    // Rows may wait for classes still to be built; the classes built have rows.
    for (const char* built : {"CCalcMcsd", "CCalcConvexHull", "CCalcNna", "CCalcRipleyK", "CCalcMode", "CCalcClusterNNH",
                              "CCalcIncidentDetection"}) {
        EXPECT_NE(FindRoutineClass(built), nullptr) << built;
        EXPECT_EQ(names.count(built), 1u) << built;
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

// One registration names a tab: a second one naming it is refused and
// registers nothing, so two folders never have to agree on a caption and a
// place. The program's tabs are each registered once (else RegisterAllTabs
// would have thrown before any test), and a tab lists pages of several
// folders: Spatial Modeling I holds the space-time page between the
// interpolation and journey-to-crime pages.
TEST(RoutineTable, OneRegistrationNamesATab)
{
    const std::vector<CTabLayout> before = GetTabLayouts();
    CTabRegistration again;
    again.name = "Spatial Modeling I";
    again.order = 5;
    again.pages.push_back(PlaceholderPageRegistration(9911, "Another page"));
    EXPECT_THROW(RegisterTab(again), std::logic_error);
    EXPECT_EQ(FindPageRegistration(9911), nullptr);
    const std::vector<CTabLayout> after = GetTabLayouts();
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> names;
    for (const CTabLayout& layout : after)
        names.push_back(layout.name);
    EXPECT_EQ(names,
        (std::vector<std::string> {"Spatial Description", "Hot Spot Analysis", "Spatial Modeling I",
            "Spatial Modeling II", "Crime Travel Demand"}));
    std::vector<std::string> modelingI;
    for (const CTabLayout::Item& item : after[2].items)
        modelingI.push_back(FindPageRegistration(item.templateId)->caption);
    EXPECT_EQ(modelingI,
        (std::vector<std::string> {"Interpolation I", "Interpolation II", "Space-time analysis", "Journey-to-Crime",
            "Bayesian Journey-to-Crime Estimation"}));
    // A registration without a caption only adds pages and classes.
    CTabRegistration unnamed;
    unnamed.pages.push_back(PlaceholderPageRegistration(9912, "A page"));
    CTabRegistrationScope scope(std::move(unnamed));
    EXPECT_NE(FindPageRegistration(9912), nullptr);
    EXPECT_EQ(GetTabLayouts().size(), before.size());
}

// Every registration a run can plan, with its page and its place in the start
// order: every row's class is registered, so the planner never meets an
// unknown name. The Spatial Description tab's rows are listed in full.
TEST(RoutineTable, EveryRowNamesARegisteredRoutine)
{
    const std::vector<CRoutineListing> listing = ListRoutineRows();
    ASSERT_FALSE(listing.empty());
    for (const CRoutineListing& row : listing)
        EXPECT_TRUE(row.registered) << row.page << " " << row.number << " " << row.className;
    struct Expected {
        const char* page;
        int number;
        const char* className;
    };
    const Expected description[] = {
        {"Spatial Distribution", 1, "CCalcMcsd"},
        {"Spatial Distribution", 2, "CCalcSde"},
        {"Spatial Distribution", 3, "CCalcMcmd"},
        {"Spatial Distribution", 4, "CCalcDMean"},
        {"Spatial Autocorrelation", 5, "CCalcSapd"},
        {"Spatial Autocorrelation", 6, "CCalcGearyC"},
        {"Spatial Autocorrelation", 7, "CCalcMoranCorrelogram"},
        {"Spatial Autocorrelation", 8, "CCalcGetisOrdGG"},
        {"Spatial Autocorrelation", 9, "CCalcGearyCCorr"},
        {"Spatial Autocorrelation", 10, "CCalcGetisOrdGGCorr"},
        {"Spatial Distribution", 11, "CCalcMedianCenter"},
        {"Spatial Distribution", 12, "CCalcConvexHull"},
    };
    for (const Expected& e : description) {
        auto it = std::find_if(
            listing.begin(), listing.end(), [&](const CRoutineListing& row) { return row.className == e.className; });
        ASSERT_NE(it, listing.end()) << e.className;
        EXPECT_EQ(it->page, e.page) << e.className;
        EXPECT_EQ(it->number, e.number) << e.className;
    }
    for (const CRoutineListing& row : listing)
        std::printf("%2d  %-28s %s\n", row.number, row.className.c_str(), row.page.c_str());
}

// A row that chooses a class no tab registers is a fault of the program: the
// plan says so instead of dropping the routine.
TEST(RoutineTable, AnUnknownClassIsAnErrorOfThePlan)
{
    CMainDlg dlg;
    const int id = AddExtraRoutine([](CMainDlg&) { return std::string("CCalcNoSuchRoutine"); });
    try {
        PlanRun(dlg);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The routine CCalcNoSuchRoutine is not registered");
    }
    RemoveExtraRoutine(id);
}
