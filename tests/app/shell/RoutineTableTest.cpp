#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "app/calc/CalcThread.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "tests/support/ReportLines.h"

// The rows every tab registers: numbered within the fixed order of 59, each
// number once, in start order; each row holds the classes it can start, and
// each class stands in one row only.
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
        EXPECT_GT(row.number, previous) << row.number;
        previous = row.number;
        EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
        EXPECT_FALSE(row.classes.empty()) << row.number;
        EXPECT_TRUE(row.choose) << row.number;
        for (const CRoutineClass& routineClass : row.classes) {
            EXPECT_TRUE(names.insert(routineClass.name).second) << routineClass.name;
            EXPECT_TRUE(routineClass.create) << routineClass.name;
        }
    }
    for (const char* built : {"CCalcMcsd", "CCalcConvexHull", "CCalcNna", "CCalcRipleyK", "CCalcMode",
             "CCalcClusterNNH", "CCalcIncidentDetection"})
        EXPECT_EQ(names.count(built), 1u) << built;
    // The centrographic rows: the median centre and the convex hull come
    // after the autocorrelation rows.
    EXPECT_EQ(rows[0].number, 1);
    ASSERT_EQ(rows[0].classes.size(), 1u);
    EXPECT_EQ(rows[0].classes[0].name, "CCalcMcsd");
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

namespace {
struct TableTestSettings : CRoutineSettings {
    bool on = false;
    int kind = 0;
};

enum class TableTestChoice { First, Second };

std::optional<TableTestChoice> ChooseKind(const TableTestSettings& s)
{
    if (!s.on)
        return std::nullopt;
    return static_cast<TableTestChoice>(s.kind);
}

CRoutineClass TableTestClass(const char* name)
{
    return CRoutineClass {
        name, [](const CRoutineSettings*, const CRunContext&) { return std::unique_ptr<CCalcThread>(); }};
}
} // namespace

// A row starts one of the classes it holds: a switch its one class, a
// choice the class listed with the choice, none the row not ticked, and a
// record of another page nothing.
TEST(RoutineTable, ARowStartsTheClassItHolds)
{
    CRoutineRow switched = SwitchRow(61, TableTestClass("CCalcTableTestSwitch"), &TableTestSettings::on);
    CRoutineRow chosen = ChoiceRow(62,
        {{TableTestChoice::Second, TableTestClass("CCalcTableTestSecond")},
            {TableTestChoice::First, TableTestClass("CCalcTableTestFirst")}},
        ChooseKind);
    ASSERT_EQ(chosen.classes.size(), 2u);
    EXPECT_EQ(chosen.classes[0].name, "CCalcTableTestFirst");
    EXPECT_EQ(chosen.classes[1].name, "CCalcTableTestSecond");
    TableTestSettings s;
    const CRunContext context;
    EXPECT_EQ(switched.Chosen(s, context), nullptr);
    EXPECT_EQ(chosen.Chosen(s, context), nullptr);
    EXPECT_EQ(chosen.ChosenName(s, context), "");
    s.on = true;
    EXPECT_EQ(switched.Chosen(s, context), &switched.classes[0]);
    EXPECT_EQ(chosen.ChosenName(s, context), "CCalcTableTestFirst");
    s.kind = 1;
    EXPECT_EQ(chosen.Chosen(s, context), &chosen.classes[1]);
    const CRoutineSettings other;
    EXPECT_EQ(switched.Chosen(other, context), nullptr);
    EXPECT_EQ(chosen.Chosen(other, context), nullptr);
}

// A choice without a class is a fault of the program, found as the row is
// made or, for a choice out of the enumeration, as it is chosen: never a
// routine dropped without a word.
TEST(RoutineTable, AChoiceWithoutAClassIsAnError)
{
    try {
        ChoiceRow(62, {{TableTestChoice::Second, TableTestClass("CCalcTableTestSecond")}}, ChooseKind);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Routine row 62 lists its choices out of order");
    }
    EXPECT_THROW(ChoiceRow(62,
                     {{TableTestChoice::First, TableTestClass("CCalcTableTestFirst")},
                         {TableTestChoice::First, TableTestClass("CCalcTableTestSecond")}},
                     ChooseKind),
        std::logic_error);
    const CRoutineRow chosen = ChoiceRow(62,
        {{TableTestChoice::First, TableTestClass("CCalcTableTestFirst")},
            {TableTestChoice::Second, TableTestClass("CCalcTableTestSecond")}},
        ChooseKind);
    TableTestSettings s;
    s.on = true;
    s.kind = 2;
    try {
        chosen.Chosen(s, CRunContext());
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Routine row 62 has no routine class 2");
    }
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
    // A registration without a caption only adds pages.
    CTabRegistration unnamed;
    unnamed.pages.push_back(PlaceholderPageRegistration(9912, "A page"));
    CTabRegistrationScope scope(std::move(unnamed));
    EXPECT_NE(FindPageRegistration(9912), nullptr);
    EXPECT_EQ(GetTabLayouts().size(), before.size());
}

// Every registration a run can plan, with its tab, its page, its place in the
// start order and the classes of its row, against the committed table
// (fixtures/routine_rows.txt; ZENTRAFEL_WRITE_GOLDEN writes it anew): a row
// cannot change its page or its order, or a class its row, unnoticed. The
// Spatial Description tab's rows are listed here in full as well.
TEST(RoutineTable, EveryRegistrationWithItsPageAndOrder)
{
    const std::vector<CRoutineListing> listing = ListRoutineRows();
    ASSERT_FALSE(listing.empty());
    std::vector<std::string> table;
    for (const CRoutineListing& row : listing) {
        std::string line = std::to_string(row.number) + " | " + row.tab + " | " + row.page + " |";
        for (const std::string& name : row.classNames)
            line += " " + name;
        table.push_back(line);
    }
    ExpectGolden(table, "routine_rows.txt");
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
        auto it = std::find_if(listing.begin(), listing.end(),
            [&](const CRoutineListing& row) { return row.classNames == std::vector<std::string> {e.className}; });
        ASSERT_NE(it, listing.end()) << e.className;
        EXPECT_EQ(it->tab, "Spatial Description") << e.className;
        EXPECT_EQ(it->page, e.page) << e.className;
        EXPECT_EQ(it->number, e.number) << e.className;
    }
}

// A routine added to every run joins the plan after the rows' routines, with
// its class, until it is removed.
TEST(RoutineTable, AnExtraRoutineJoinsThePlanUntilRemoved)
{
    CMainDlg dlg;
    const int id = AddExtraRoutine(TableTestClass("CCalcTableTestExtra"));
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    ASSERT_FALSE(plan->routines.empty());
    EXPECT_EQ(plan->routines.back().routineClass.name, "CCalcTableTestExtra");
    EXPECT_EQ(plan->routines.back().settings, nullptr);
    RemoveExtraRoutine(id);
    plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    for (const CRoutineLaunch& launch : plan->routines)
        EXPECT_NE(launch.routineClass.name, "CCalcTableTestExtra");
}
