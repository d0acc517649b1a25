// The routine adapter's refusals, reported outputs and pages of other kinds:
// a refusal shown as it is, graph buttons and their graphs, rows shown in a
// window that moves, and rows saved by the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/calc/Routine.h"
#include "data/PointSet.h"
#include "tests/support/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
struct RowsSettings {
    // Refuses the data with this text (empty: never).
    std::string refusal;
    // The note the reported outputs write (empty: none).
    std::string note;
};

// The x values in point order. Row numbers elsewhere count from 1, so row i is xs[i - 1].
struct RowsResult {
    std::vector<double> xs;
};

// The statistic behind all three definitions below. A refusal is thrown before a point is read, so
// no result exists for a view, an output or a graph to use.
RowsResult Rows(const CRoutineInputs& inputs, const RowsSettings& settings, CExecutor&, CProgress&)
{
    if (!settings.refusal.empty())
        throw CRoutineRefusal(settings.refusal);
    RowsResult result;
    for (int i = 0; i < inputs.data.GetCount(); ++i)
        result.xs.push_back(inputs.data.GetPoint(i)->x);
    return result;
}

// The plain report. On a matrix page the window of rows takes its place, so this line is seen only
// where the page has no such window.
void ReportRows(CReportWriter& report, const CRoutineInputs&, const RowsSettings&, const RowsResult& result)
{
    report.Line("Rows: %d", static_cast<int>(result.xs.size()));
}

// Without a note no line is written at all, not even a blank one. The note goes through "%s", so a
// percent sign in it is printed as it stands.
void NoteRows(CReportWriter& report, const CRoutineInputs&, const RowsSettings& settings, const RowsResult&)
{
    if (!settings.note.empty())
        report.Line("%s", settings.note.c_str());
}

int RowCount(const RowsResult& result)
{
    return static_cast<int>(result.xs.size());
}

// Shows at most two rows, with first counted from 1. The upper end is cut to the row count: from 4
// of five rows it lists 4 and 5, from 5 only row 5. The notes close every window, so they stay in
// view when it moves.
void RowWindow(CReportWriter& report, const CRoutineInputs&, const RowsSettings&, const RowsResult& result, int first,
    std::time_t, const std::vector<std::string>& notes)
{
    report.Line("From %d", first);
    for (int i = first; i <= std::min(first + 1, RowCount(result)); ++i)
        report.Line("%d %.1f", i, result.xs[static_cast<std::size_t>(i - 1)]);
    for (const std::string& note : notes)
        report.Line("%s", note.c_str());
}

// Both ends are inclusive and cut to the rows that exist, so a request reaching past the list
// writes fewer lines instead of reading outside xs.
void SaveRows(CTextFile& file, const CRoutineInputs&, const RowsSettings&, const RowsResult& result, int first,
    int last, const std::vector<std::string>&)
{
    for (int i = std::max(first, 1); i <= std::min(last, RowCount(result)); ++i)
        file.WriteString(std::to_string(i) + "\n");
}

// Only button 1 has a graph; for another button the null result means there is nothing to show.
std::unique_ptr<CGraphData> RowGraph(const RowsSettings&, const RowsResult& result, int button)
{
    if (button != 1)
        return nullptr;
    auto graph = std::make_unique<CGraphData>();
    std::vector<double> x(result.xs.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    graph->SetTitle("Rows");
    // The curves come before the x values in this call. The last argument is a third curve, which
    // takes no part unless the graph was asked for one. The x values are the indexes 0 to 4 for
    // five points.
    graph->SetData(static_cast<int>(x.size()), result.xs.data(), result.xs.data(), x.data(), result.xs.data());
    return graph;
}

// Starts from the report view and adds the row count, the window and the writer of saved rows, so
// one view serves a page with or without sliders.
CRoutineView WindowRowsView(const CRoutineInputs& inputs, const RowsSettings& settings, const RowsResult& result)
{
    CRoutineView view = ReportView<&ReportRows>(inputs, settings, result);
    ShowRowsIn(view, inputs, settings, result, RowCount(result), &RowWindow, &SaveRows);
    return view;
}

const CRoutineDefinition<RowsSettings, RowsResult> kWindowRows {.shortName = "Rows",
    .longName = "Rows of points",
    .statistic = &Rows,
    .view = &WindowRowsView,
    .outputs = OutputsOf<&NoteRows>,
    .matrixPage = true};

// A table of the points' products: rows x columns, both from the points.
int ColumnCount(const RowsResult& result)
{
    // One fewer than the rows, so five points give row range 1 to 5 and column range 1 to 4, and a
    // mix-up of the two would show in the tests.
    return static_cast<int>(result.xs.size()) - 1;
}

// Shows at most two rows by two columns, each cell the product of the two x values. From 5,3 with
// five points only row 5 is left, with columns 3 and 4: 5 * 3 = 15 and 5 * 4 = 20.
void TableWindow(CReportWriter& report, const CRoutineInputs&, const RowsSettings&, const RowsResult& result, int row,
    int column, std::time_t, const std::vector<std::string>&)
{
    report.Line("From %d,%d", row, column);
    for (int i = row; i <= std::min(row + 1, RowCount(result)); ++i)
        for (int j = column; j <= std::min(column + 1, ColumnCount(result)); ++j)
            report.Line("%d,%d %.1f", i, j,
                result.xs[static_cast<std::size_t>(i - 1)] * result.xs[static_cast<std::size_t>(j - 1)]);
}

CRoutineView TableRowsView(const CRoutineInputs& inputs, const RowsSettings& settings, const RowsResult& result)
{
    CRoutineView view = ReportView<&ReportRows>(inputs, settings, result);
    view.rows = RowCount(result);
    view.columns = ColumnCount(result);
    // The window keeps references instead of copies, so the inputs, settings and result must
    // outlive the view and each later move of the sliders.
    view.window = [&inputs, &settings, &result](CReportWriter& report, int row, int column, std::time_t endTime,
                      const std::vector<std::string>& outputLines) {
        TableWindow(report, inputs, settings, result, row, column, endTime, outputLines);
    };
    return view;
}

const CRoutineDefinition<RowsSettings, RowsResult> kTableRows {.shortName = "Table",
    .longName = "Table of points",
    .statistic = &Rows,
    .view = &TableRowsView,
    .matrixPage = true};

CRoutineView GraphRowsView(const CRoutineInputs& inputs, const RowsSettings& settings, const RowsResult& result)
{
    CRoutineView view = ReportView<&ReportRows>(inputs, settings, result);
    ShowGraphsIn(view, settings, result, &RowGraph);
    return view;
}

// A caption's place in the list is the button number RowGraph receives: "Graph" is 0 and "Points"
// is 1.
const CRoutineDefinition<RowsSettings, RowsResult> kGraphRows {.shortName = "Graph",
    .longName = "Graph of points",
    .statistic = &Rows,
    .view = &GraphRowsView,
    .graphButtons = {"Graph", "Points", "", ""}};

// The x values run from 1 to 5, so each row's value equals its row number and the expected texts
// can be read off directly.
std::unique_ptr<CPointSet> FivePoints()
{
    TestSource source({{1, 0, 1, 1, 0}, {2, 0, 1, 1, 0}, {3, 0, 1, 1, 0}, {4, 0, 1, 1, 0}, {5, 0, 1, 1, 0}});
    return std::make_unique<CPointSet>(source);
}

// Needs a routine already started with a FakePage: the cast gives null for no page or another
// kind, and the result is dereferenced unchecked.
FakePage& PageOf(CCalcThread& routine)
{
    return *dynamic_cast<FakePage*>(routine.GetResultPage());
}
} // namespace

TEST(RoutineAdapterPages, ARefusalIsShownAsItIsLineByLine)
{
    auto set = FivePoints();
    RowsSettings settings;
    settings.refusal = "Not enough points.\nFive are not enough.";
    auto routine = MakeRoutine(kWindowRows, settings);
    FakeRun run(2);
    run.Start(*routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }));
    // The newline in the refusal splits it into two message lines, with no error banner put before
    // them.
    EXPECT_EQ(routine->GetMessageLines(), (std::vector<std::string> {"Not enough points.", "Five are not enough."}));
    EXPECT_TRUE(routine->HasFailed());
    EXPECT_FALSE(routine->GetEndTime());
    // The routine's thread goes on serving its page after the run has ended, so the window is
    // closed before waiting for the thread.
    PageOf(*routine).CloseWindow();
    run.WaitEnded(routine.get(), 10000);
    EXPECT_FALSE(routine->GetResult());
}

TEST(RoutineAdapterPages, RowsInAWindowThatMovesAndRowsSaved)
{
    TestFolder folder;
    auto set = FivePoints();
    RowsSettings settings;
    settings.note = "A table was not written.";
    auto routine = MakeRoutine(kWindowRows, settings);
    FakeRun run(2);
    run.Start(*routine, set.get());
    FakePage& page = PageOf(*routine);
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("From 1"); }));
    EXPECT_TRUE(page.IsMatrixPage());
    // The first pair is the row range. The second stays 1 to 2 here, as this view sets no column
    // count.
    EXPECT_EQ(page.Ranges(), (std::array<int, 4> {1, 5, 1, 2}));
    EXPECT_TRUE(routine->GetEndTime());
    // The window replaces the report and keeps the outputs' note in view.
    EXPECT_EQ(page.Lines(), (std::vector<std::string> {"From 1", "1 1.0", "2 2.0", "A table was not written."}));
    page.Go(4);
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("From 4"); }));
    EXPECT_EQ(page.Lines(), (std::vector<std::string> {"From 4", "4 4.0", "5 5.0", "A table was not written."}));

    // As the page asks: the rows go to a temporary file beside the one named,
    // which the routine puts in place once written.
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    ASSERT_TRUE(request->file->Open(request->replacement.Add(folder / "rows.txt"),
        CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    request->firstRow = 2;
    request->lastRow = 3;
    // The request is handed over by move, so its file and replacement belong to the routine from
    // here on and must not be touched by the test.
    ASSERT_TRUE(PostSaveRowsRequest(routine.get(), std::move(request)));
    std::string text;
    // The routine writes on its own thread, so the test polls for the full content; a file that
    // merely exists proves too little. Each "\n" from SaveRows arrives as "\r\n" because the file
    // was opened as text.
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(folder / "rows.txt", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text == "2\r\n3\r\n";
    })) << text;
    page.CloseWindow();
    run.WaitEnded(routine.get(), 10000);
}

TEST(RoutineAdapterPages, WithoutAMatrixPageTheFirstRowsFollowTheReport)
{
    auto set = FivePoints();
    auto routine = MakeRoutine(kWindowRows, RowsSettings());
    // With no page and no run owner, Calculate does its work before it returns, so the lines can
    // be read without waiting. The default settings hold no note, so nothing follows row 2.
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(routine->GetOutputLines(), (std::vector<std::string> {"Rows: 5", "From 1", "1 1.0", "2 2.0"}));
    ASSERT_TRUE(routine->GetResult());
    EXPECT_EQ(routine->GetResult()->xs.size(), 5u);
}

TEST(RoutineAdapterPages, AWindowOverColumnsMovesWithBothSliders)
{
    auto set = FivePoints();
    auto routine = MakeRoutine(kTableRows, RowsSettings());
    FakeRun run(2);
    run.Start(*routine, set.get());
    FakePage& page = PageOf(*routine);
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("From 1,1"); }));
    EXPECT_TRUE(page.BothSlidersEnabled());
    EXPECT_EQ(page.Ranges(), (std::array<int, 4> {1, 5, 1, 4}));
    EXPECT_EQ(page.Lines(), (std::vector<std::string> {"From 1,1", "1,1 1.0", "1,2 2.0", "2,1 2.0", "2,2 4.0"}));
    // Row 5 is the last of five, so the window shrinks to one row, while columns 3 and 4 both
    // still fit.
    page.Go(5, 3);
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("From 5,3"); }));
    EXPECT_EQ(page.Lines(), (std::vector<std::string> {"From 5,3", "5,3 15.0", "5,4 20.0"}));
    page.CloseWindow();
    run.WaitEnded(routine.get(), 10000);

    // Without a matrix page the window from the first row and column follows
    // the report.
    auto alone = MakeRoutine(kTableRows, RowsSettings());
    alone->Init(set.get(), nullptr, nullptr);
    alone->Calculate();
    EXPECT_EQ(alone->GetOutputLines(),
        (std::vector<std::string> {"Rows: 5", "From 1,1", "1,1 1.0", "1,2 2.0", "2,1 2.0", "2,2 4.0"}));
}

TEST(RoutineAdapterPages, GraphButtonsShowTheGraphOfTheResult)
{
    auto set = FivePoints();
    auto routine = MakeRoutine(kGraphRows, RowsSettings());
    FakeRun run(2);
    run.Start(*routine, set.get());
    FakePage& page = PageOf(*routine);
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("Rows: 5"); }));
    EXPECT_EQ(page.kind, FakePage::BUTTONS);
    EXPECT_EQ(page.captions, (std::array<std::string, 4> {"Graph", "Points", "", ""}));
    // The button without a graph shows nothing; the other its graph.
    ASSERT_TRUE(page.Press(0));
    // Button 0 was pressed first and yields no graph, so the single graph counted below can only
    // come from this press.
    ASSERT_TRUE(page.Press(1));
    ASSERT_TRUE(WaitFor([&] { return !page.Graphs().empty(); }));
    EXPECT_EQ(page.Graphs().size(), 1u);
    EXPECT_EQ(page.Graphs().back().GetCount(), 5);
    page.CloseWindow();
    run.WaitEnded(routine.get(), 10000);
}
