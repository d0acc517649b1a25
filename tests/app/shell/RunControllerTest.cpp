// The run controller: Compute, routine and worker threads, the results
// window, and a whole session from a parameter file to saved results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/calc/CalcThread.h"
#include "app/calc/CalcThreadRow.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/Routine.h"
#include "app/calc/SimulationRuns.h"
#include "app/results/MainResultDlg.h"
#include "app/results/ResultPages.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainThread.h"
#include "app/shell/PageLinks.h"
#include "app/shell/PlaceholderPage.h"
#include "app/shell/RoutineTable.h"
#include "app/shell/TabRegistry.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/RowSource.h"
#include "data/formats/InputFileSet.h"
#include "platform/HostServices.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A Primary File page for the tests: the file named by its "file" key, a
// comma-separated text file with a header row and the columns X and Y.
class TestPrimaryPage : public CPlaceholderPage, public CInputFilePageLink {
public:
    TestPrimaryPage(unsigned id, const std::string& title, CMainDlg* owner) : CPlaceholderPage(id, title, owner) {}
    bool LoadParameters(const std::string& file) override
    {
        const std::string name = ReadParam(file, "file", "");
        m_files = std::make_unique<CInputFileSet>();
        m_lastType = -1;
        if (name.empty())
            return true;
        CDataFileInfo info;
        info.DescribeText(name, ",", 2, 1);
        m_files->AddFile(&info);
        m_files->SetVariable(VAR_X, 0, 0, "");
        m_files->SetVariable(VAR_Y, 0, 1, "");
        // As the selector records the type of the last file listed.
        m_lastType = ReadIntParam(file, "type", 0);
        return true;
    }
    bool SaveParameters(const std::string&) override { return true; }
    CInputFileSet* GetInputFileSet() override { return m_files.get(); }
    int GetTimeUnit() const override { return 1; }
    int GetLastFileType() const override { return m_lastType; }

private:
    std::unique_ptr<CInputFileSet> m_files;
    int m_lastType = -1;
};

// A throwaway tab for the tests, registered through the path of every tab: a
// settings page with one option that starts the test routine, at the place
// of the first page of the spatial description group.
enum : int { IDD_TEST_OPTIONS = 31501, IDC_TEST_OPTION = 3501 };
constexpr unsigned kTestPagePlace = 137;
constexpr const char* kTestPageCaption = "Test routines";
struct TestSettings : CRoutineSettings {
    bool option = false;
};
class TestOptionsPage : public CChildDlg {
public:
    explicit TestOptionsPage(CPageOwner* owner) : CChildDlg(IDD_TEST_OPTIONS, kTestPageCaption, owner)
    {
        RegisterDialogTemplate(IDD_TEST_OPTIONS, {"", true, [](CTemplateBuilder& b) {
            b.BeginColumn();
            b.Check(IDC_TEST_OPTION, "Test routine");
            b.End();
        }});
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, IDC_TEST_OPTION, option); }
    bool LoadParameters(const std::string& file) override
    {
        option = ReadBoolParam(file, "testroutine", false);
        if (IsWindow())
            UpdateData(false);
        return true;
    }
    bool SaveParameters(const std::string& file) override { return WriteBoolParam(file, "testroutine", option); }
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext&) override
    {
        auto settings = std::make_shared<TestSettings>();
        settings->option = option;
        return settings;
    }
    bool option = false;
};

// The test routine: the number of points and their mean centre.
class CCalcTestRoutine : public CCalcThread {
public:
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Test";
        longName = "Test routine";
    }
    bool Validate() override
    {
        if (!GetData() || GetData()->GetCount() == 0) {
            MessagePrintf("No points");
            return false;
        }
        return true;
    }
    void PrintHeader() override { Printf("Test routine"); }
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        error = false;
        const CPointSet& set = *GetData();
        double sx = 0, sy = 0;
        for (int i = 0; i < set.GetCount(); ++i) {
            sx += set.GetPoint(i)->x;
            sy += set.GetPoint(i)->y;
        }
        Printf("Points: %d", set.GetCount());
        Printf("Mean X: %.4f", sx / set.GetCount());
        Printf("Mean Y: %.4f", sy / set.GetCount());
        return nullptr;
    }
    void PrintResult(const CCalcResult*) override {}
};

// Set by a test whose routine fails as it is made.
std::atomic<bool> g_routineCannotBeMade{false};

// The test tab (its page, the row that starts the test routine and the
// routine's class) and the test primary page, for the life of a test.
CTabRegistration TestTab()
{
    CTabRegistration tab;
    CPageRegistration page;
    page.caption = kTestPageCaption;
    page.templateId = kTestPagePlace;
    page.create = [](CPageOwner* owner) { return std::make_unique<TestOptionsPage>(owner); };
    page.rows.push_back(SwitchRow<TestSettings>(60,
        RoutineClass<TestSettings>("CCalcTestRoutine",
            [](const TestSettings&, const CRunContext&) {
                if (g_routineCannotBeMade)
                    throw CSpatialException("Distance matrix is too large");
                return std::make_unique<CCalcTestRoutine>();
            }),
        &TestSettings::option));
    tab.pages.push_back(std::move(page));
    return tab;
}

// A routine class made without a page's record (the routines that join
// every run).
CRoutineClass ExtraClass(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create)
{
    return CRoutineClass {
        name, [create = std::move(create)](const CRoutineSettings*, const CRunContext&) { return create(); }};
}

class TestRoutineSetup {
public:
    TestRoutineSetup() : m_tab(TestTab())
    {
        CMainDlg::SetPageFactory("Primary File", [](CMainDlg* owner, unsigned id, const std::string& title) {
            return std::make_unique<TestPrimaryPage>(id, title, owner);
        });
    }
    ~TestRoutineSetup() { CMainDlg::ClearPageFactories(); }

private:
    CTabRegistrationScope m_tab;
};

class RunControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFolder(m_registry.Path());
        m_previous = SetCommonDialogs(&dialogs);
        WriteFile(folder / "points.csv", "X,Y\r\n1,2\r\n3,4\r\n5,9\r\n7,1\r\n");
        WriteFile(folder / "run.param", "[Primary File]\r\nfile=" + (folder / "points.csv") + "\r\n[Test routines]\r\ntestroutine=1\r\n");
        WriteFile(folder / "none.param", "[Primary File]\r\nfile=" + (folder / "points.csv") + "\r\n[Test routines]\r\ntestroutine=0\r\n");
    }
    void TearDown() override
    {
        SetCommonDialogs(m_previous);
        SetRegistryFolder(std::string());
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& request : dialogs.Requests())
            if (request.kind == "message")
                texts.push_back(request.text);
        return texts;
    }

    TestFolder m_registry;
    TestFolder folder;
    ScriptedDialogs dialogs;
    CommonDialogs* m_previous = nullptr;
};

// A source that records the block each row worker was given.
std::mutex g_rangesMutex;
std::vector<std::pair<int, int>> g_ranges;

class FiveRows : public CRowIterator {
public:
    explicit FiveRows(int rows) : CRowIterator("Rows"), m_rows(rows) {}
    int RowCount() const override { return m_rows; }
    std::unique_ptr<CDistanceRow> MakeRow(int index) override
    {
        return std::make_unique<CDistanceRow>(this, index, m_rows);
    }
    void ComputeBlock(CRowPass& pass, int block, const std::atomic<bool>* stop) override
    {
        {
            std::lock_guard<std::mutex> guard(g_rangesMutex);
            const CRowBlock rows = pass.GetBlock(block);
            g_ranges.emplace_back(rows.from, rows.to);
        }
        CRowIterator::ComputeBlock(pass, block, stop);
    }

private:
    int m_rows;
};

std::vector<std::pair<int, int>> RunRowJob(int rows, int processors)
{
    {
        std::lock_guard<std::mutex> guard(g_rangesMutex);
        g_ranges.clear();
    }
    CMainThread controller;
    controller.Init(nullptr, nullptr, nullptr);
    controller.SetProcessors(processors);
    controller.QueueRowJob(std::make_shared<FiveRows>(rows));
    EXPECT_TRUE(controller.CreateThread(false));
    // Every worker ends at once; the results window closes with the run.
    EXPECT_TRUE(PumpUntil([&] { return controller.HasEnded(); }, 10000));
    controller.Join();
    std::lock_guard<std::mutex> guard(g_rangesMutex);
    std::vector<std::pair<int, int>> ranges = g_ranges;
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}
} // namespace

TEST(RunController, RowsAreCutIntoOneBlockPerProcessor)
{
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(CMainThread::SplitRows(5, 2), (Ranges{{0, 3}, {3, 5}}));
    EXPECT_EQ(CMainThread::SplitRows(3, 8), (Ranges{{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}));
    EXPECT_EQ(CMainThread::SplitRows(0, 2), (Ranges{{0, 0}, {0, 0}}));
    EXPECT_EQ(CMainThread::SplitRows(8, 4), (Ranges{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
    EXPECT_EQ(CMainThread::ClampProcessors(0), 1);
    EXPECT_EQ(CMainThread::ClampProcessors(-3), 1);
    EXPECT_EQ(CMainThread::ClampProcessors(8), 8);
    EXPECT_EQ(CMainThread::ClampProcessors(65), 64);
    EXPECT_EQ(CMainThread::ClampProcessors(1000), 64);
}

TEST(RunController, WorkersReceiveTheirRows)
{
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RunRowJob(5, 2), (Ranges{{0, 3}, {3, 5}}));
    EXPECT_EQ(RunRowJob(3, 8), (Ranges{{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}));
}

TEST_F(RunControllerTest, ComputeWithNoRoutineSaysSoAndStartsNoRun)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->show();
    ASSERT_TRUE(dlg.LoadParameters(folder / "none.param"));
    dlg.OnCompute();
    // No run and no results window: the user hears why and can go on.
    EXPECT_EQ(dlg.GetRunController(), nullptr);
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "No routine was selected.");
    Pump(50);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<CMainResultDlg*>(WndFromWidget(w)) && w->isVisible()) << "a results window opened";
    dlg.Cleanup();
}

TEST_F(RunControllerTest, ARoutineThatCannotBeMadeSaysWhyAndTheRunEnds)
{
    TestRoutineSetup setup;
    g_routineCannotBeMade = true;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->show();
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    dlg.OnCompute();
    ASSERT_NE(dlg.GetRunController(), nullptr);
    // No window stays on "Processing data": the user hears why, the run ends
    // and Compute comes back.
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetRunController() == nullptr && dlg.IsItemEnabled(IDC_COMPUTE); }));
    g_routineCannotBeMade = false;
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Irrecoverable error: Distance matrix is too large");
    EXPECT_TRUE(PumpUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CMainResultDlg*>(WndFromWidget(w)); d && w->isVisible())
                return false;
        return true;
    })) << "the results window is gone";
    dlg.Cleanup();
}

TEST_F(RunControllerTest, QuittingEndsARunAndClosesItsWindow)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->show();
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    dlg.OnCompute();
    ASSERT_NE(dlg.GetRunController(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetRunController()->GetResultWindow() && dlg.GetRunController()->GetResultWindow()->IsWindowVisible(); }));
    // Quitting (the main window's clean-up) ends the run and closes its
    // window instead of waiting for the user to close it.
    std::atomic<bool> cleanedUp{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !cleanedUp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!cleanedUp) {
            std::fprintf(stderr, "quitting hangs while the results window is open\n");
            std::_Exit(1);
        }
    });
    dlg.Cleanup();
    cleanedUp = true;
    watchdog.join();
    EXPECT_EQ(dlg.GetRunController(), nullptr);
    EXPECT_TRUE(PumpUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CMainResultDlg*>(WndFromWidget(w)); d && w->isVisible())
                return false;
        return true;
    })) << "the results window is gone";
}

TEST_F(RunControllerTest, AnEmptyPrimaryFileStopsComputeWithAMessageNamingIt)
{
    TestRoutineSetup setup;
    struct Case {
        const char* name;
        const char* text;
        const char* columns; // "@" stands for the file
    };
    // A file of no row at all, and ones whose every row is skipped.
    // The second names the columns that held no valid value.
    const Case cases[] = {{"header-only.csv", "X,Y\r\n", ""},
                          {"no-numbers.csv", "X,Y\r\na,b\r\n,\r\n", "X (@, Column 1), Y (@, Column 2)"},
                          {"inf-x.csv", "X,Y\r\ninf,1\r\nnan,2\r\n", "X (@, Column 1)"}};
    for (const Case& c : cases) {
        WriteFile(folder / c.name, c.text);
        WriteFile(folder / "empty.param", "[Primary File]\r\nfile=" + (folder / c.name) + "\r\n[Test routines]\r\ntestroutine=1\r\n");
        CMainDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        const std::size_t before = Messages().size();
        ASSERT_TRUE(dlg.LoadParameters(folder / "empty.param"));
        dlg.OnCompute();
        EXPECT_EQ(dlg.GetRunController(), nullptr) << c.name;
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE)) << c.name;
        ASSERT_EQ(Messages().size(), before + 1) << c.name;
        std::string columns = c.columns;
        for (std::size_t at = columns.find('@'); at != std::string::npos; at = columns.find('@'))
            columns.replace(at, 1, folder / c.name);
        EXPECT_EQ(Messages().back(), "The primary file " + (folder / c.name) + " holds no records to compute with." +
                                         (columns.empty() ? std::string() : " No valid value in: " + columns + "."))
            << c.name;
        dlg.Cleanup();
    }
}

namespace {
// Runs a scripted session on a main dialog of its own until the session
// quits or fails (failure: the message; empty when it ended well). False
// when the script does not parse or the session did not finish.
bool RunSessionOnMainDialog(const std::string& script, std::string& failure)
{
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!CScriptSession::Parse(script, commands, error)) {
        failure = error;
        return false;
    }
    CMainDlg dlg;
    if (!dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)))
        return false;
    SetMainWindow(dlg.GetSafeHwnd());
    bool finished = false;
    {
        CScriptSession session(std::move(commands));
        session.SetFailureHandler([&](const std::string& message) {
            failure = message;
            if (QWidget* w = dlg.GetWidget())
                w->close();
        });
        session.Start();
        dlg.DoModal();
        finished = session.IsFinished();
    }
    SetMainWindow(WindowHandle{});
    return finished || !failure.empty();
}
} // namespace

TEST_F(RunControllerTest, RunFromAParameterFileThroughAScriptedSession)
{
    TestRoutineSetup setup;
    TestFolder results;
    const std::string shot = std::string(ZENTRAFEL_BUILD_DIR) + "/results-window.png";
    const std::string script = "load " + (folder / "run.param") + "\n" + "compute\n" + "wait 30\n" + "screenshot results " + shot + "\n" + "save-results " + results.Path() + "\n" + "close-results\n" + "wait 30\n" + "quit\n";
    std::string failure;
    ASSERT_TRUE(RunSessionOnMainDialog(script, failure));
    ASSERT_EQ(failure, "");
    const std::string text = ReadFile(results / "Test.txt");
    EXPECT_NE(text.find("Test routine"), std::string::npos) << text;
    EXPECT_NE(text.find("Points: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("Mean X: 4.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("Mean Y: 4.0000"), std::string::npos) << text;
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

namespace {
// A row routine over the primary set's cached distance matrix: each point's
// mean distance to the others, and the mean of those.
class CCalcTestRowRoutine : public CCalcThreadRow {
public:
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "RowTest";
        longName = "Row test routine";
    }
    void OnInit() override
    {
        if (CPointSet* data = GetData()) {
            m_matrix = GetDistanceMatrix(*data, *data);
            m_means.assign(static_cast<std::size_t>(data->GetCount()), 0.0);
        }
        CCalcThreadRow::OnInit();
    }
    std::shared_ptr<CRowIterator> GetRowSource() override { return m_matrix; }
    void AddRow(CDistanceRow& row) override
    {
        double sum = 0.0;
        for (int j = 0; j < row.GetCount(); ++j)
            sum += row.GetValue(j);
        m_means[static_cast<std::size_t>(row.GetIndex())] = sum / (row.GetCount() - 1);
        ++m_rows;
    }
    void StartPass() override {}
    void ComputeStatistic() override
    {
        m_overall = 0.0;
        for (double mean : m_means)
            m_overall += mean;
        m_overall /= static_cast<double>(m_means.size());
        // The rows the workers delivered against the set's own distances.
        const CPointSet& set = *GetData();
        m_matching = 0;
        for (int i = 0; i < set.GetCount(); ++i) {
            double sum = 0.0;
            for (int j = 0; j < set.GetCount(); ++j)
                sum += set.GetPoint(i)->Distance(*set.GetPoint(j));
            if (std::fabs(sum / (set.GetCount() - 1) - m_means[static_cast<std::size_t>(i)]) < 1e-6)
                ++m_matching;
        }
    }
    int RowCount() override { return static_cast<int>(m_means.size()); }
    int HeaderLines(std::vector<std::string>& lines) override
    {
        lines.push_back("Row test routine");
        lines.push_back(Format("    Rows received: %d", m_rows.load()));
        lines.push_back(Format("    Mean distance: %.4f", m_overall));
        lines.push_back(Format("    Rows matching the set's distances: %d", m_matching));
        return 4;
    }
    int WindowHeaderLines(std::vector<std::string>& lines, int, int) override
    {
        lines.push_back("    Point   Mean distance");
        return 1;
    }
    void FormatRow(std::string& text, int row) override
    {
        text = Format("    %5d   %.4f", row + 1, m_means[static_cast<std::size_t>(row)]);
    }
    void FormatFileRow(std::string& text, int row) override { FormatRow(text, row); }

private:
    std::shared_ptr<CDistanceMatrix> m_matrix;
    std::vector<double> m_means;
    std::atomic<int> m_rows{0};
    double m_overall = 0.0;
    int m_matching = 0;
};
} // namespace

TEST_F(RunControllerTest, ARowRoutineRunsOnTheRowWorkersFromCompute)
{
    TestRoutineSetup setup;
    const int extra
        = AddExtraRoutine(ExtraClass("CCalcTestRowRoutine", [] { return std::make_unique<CCalcTestRowRoutine>(); }));
    TestFolder results;
    const std::string script = "load " + (folder / "run.param") + "\n" + "compute\n" + "wait 30\n" + "save-results " +
                               results.Path() + "\n" + "close-results\n" + "wait 30\n" + "quit\n";
    std::string failure;
    ASSERT_TRUE(RunSessionOnMainDialog(script, failure));
    RemoveExtraRoutine(extra);
    ASSERT_EQ(failure, "");
    // The rows came from the workers, each once; the finish step showed them.
    const std::string text = ReadFile(results / "RowTest.txt");
    EXPECT_NE(text.find("    Rows received: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("    Rows matching the set's distances: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("    End time"), std::string::npos) << text;
    EXPECT_NE(text.find("    Point   Mean distance"), std::string::npos) << text;
    for (const char* row : {"        1   ", "        2   ", "        3   ", "        4   "})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
}

namespace {
// The row routine above asking for pass after pass, as a simulation asks for
// one pass per run: the most threads the controller held at a pass's end.
class CCalcManyPassRoutine : public CCalcTestRowRoutine {
public:
    static constexpr int kPasses = 300;
    static std::atomic<int> s_mostThreads;
    static std::atomic<int> s_passes;
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "ManyPasses";
        longName = "Many passes";
    }
    void ComputeStatistic() override
    {
        if (auto* controller = dynamic_cast<CMainThread*>(GetOwner())) {
            const int held = static_cast<int>(controller->GetThreads().size());
            if (held > s_mostThreads.load())
                s_mostThreads = held;
        }
        if (++s_passes < kPasses && !IsStopRequested()) {
            GetRowSource()->Restart(GetRowJobHost(), this);
            return;
        }
        CCalcTestRowRoutine::ComputeStatistic();
    }
    // The rows are shown after each pass while the next one writes them.
    void FormatRow(std::string& text, int row) override { text = Format("    %5d", row + 1); }
};
std::atomic<int> CCalcManyPassRoutine::s_mostThreads{0};
std::atomic<int> CCalcManyPassRoutine::s_passes{0};
} // namespace

// A routine's row workers are let go as each pass ends: a run of many passes
// (a simulation of many runs) does not pile up a worker per processor for
// every pass until the run ends.
TEST_F(RunControllerTest, RowWorkersOfEndedPassesAreLetGoDuringTheRun)
{
    TestRoutineSetup setup;
    const int extra
        = AddExtraRoutine(ExtraClass("CCalcTestRowRoutine", [] { return std::make_unique<CCalcManyPassRoutine>(); }));
    const std::string script = "load " + (folder / "run.param") + "\ncompute\nwait 120\nquit\n";
    std::string failure;
    ASSERT_TRUE(RunSessionOnMainDialog(script, failure));
    RemoveExtraRoutine(extra);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(CCalcManyPassRoutine::s_passes.load(), CCalcManyPassRoutine::kPasses);
    // The routine itself and the workers of a pass or two, whatever the
    // number of passes (the run's processor count is at most 64).
    EXPECT_LE(CCalcManyPassRoutine::s_mostThreads.load(), 1 + 2 * 64);
    EXPECT_LT(CCalcManyPassRoutine::s_mostThreads.load(), CCalcManyPassRoutine::kPasses);
}

TEST_F(RunControllerTest, PrimaryDataSetSavedAsKmlPlacemarks)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    const std::string file = folder / "points.kml";
    ASSERT_TRUE(dlg.ExportPrimaryToKml(file));
    const std::string text = ReadFile(file);
    std::size_t count = 0;
    for (std::size_t at = text.find("<Placemark>"); at != std::string::npos; at = text.find("<Placemark>", at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_NE(text.find("<name></name>"), std::string::npos);
    EXPECT_NE(text.find("5.000000,9.000000,0"), std::string::npos) << text;
    // A file that cannot be made says so.
    EXPECT_FALSE(dlg.ExportPrimaryToKml(folder / "no/such/folder/points.kml"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Unable to create ", 0), 0u) << Messages()[0];
}

TEST_F(RunControllerTest, PrimaryDataSetInProjectedUnitsIsNotSavedAsKml)
{
    // Projected feet are no longitude and latitude: the Options page's KML
    // export refuses them as the routines' KML layers do, and writes nothing.
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    dlg.m_nCoordinateIndex = 1; // projected, as the Primary File page sets it
    ASSERT_EQ(dlg.GetCoordinateType(), COORD_PROJECTED);
    const std::string file = folder / "projected.kml";
    EXPECT_FALSE(dlg.ExportPrimaryToKml(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind(KmlRefusal(file, COORD_PROJECTED), 0), 0u) << Messages()[0];
    EXPECT_EQ(KmlRefusal(file, COORD_SPHERICAL), "");
}

namespace {
// A routine that computes until it is asked to stop: runs of 5 ms, the stop
// looked at before each, as a simulation looks at it.
std::atomic<int> g_endlessStarted{0};
std::atomic<int> g_endlessRuns {0};
class CCalcEndlessRoutine : public CCalcThread {
public:
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Endless";
        longName = "Endless routine";
    }
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        ++g_endlessStarted;
        while (!IsStopRequested()) {
            SleepMs(5);
            ++g_endlessRuns;
        }
        error = true;
        return nullptr;
    }
};

// A wait window that takes its time to appear, as one may under a window
// manager.
class SlowWaitWindow : public RecordingHostServices {
public:
    void BeginWait(const std::string& text) override
    {
        RecordingHostServices::BeginWait(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
};
} // namespace

TEST_F(RunControllerTest, ClosingTheMainDialogStopsTheRunAndWaitsForIt)
{
    TestRoutineSetup setup;
    const int extra
        = AddExtraRoutine(ExtraClass("CCalcEndlessRoutine", [] { return std::make_unique<CCalcEndlessRoutine>(); }));
    g_endlessStarted = 0;
    {
        CMainDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
        dlg.OnCompute();
        ASSERT_NE(dlg.GetRunController(), nullptr);
        ASSERT_TRUE(PumpUntil([] { return g_endlessStarted.load() == 1; }));
        EXPECT_GT(CThread::CountBusyThreads(), 0) << "a routine is computing";
        // Cleanup stops the routines and waits, handling messages, for the
        // controller to end; only then are the pages freed.
        dlg.Cleanup();
        EXPECT_EQ(dlg.GetRunController(), nullptr);
        EXPECT_EQ(dlg.GetPageCount(), 0);
    }
    EXPECT_TRUE(PumpUntil([] { return CThread::CountBusyThreads() == 0; }));
    RemoveExtraRoutine(extra);
}

TEST_F(RunControllerTest, ATabRegisteredInTheTestsIsPlannedFromItsPagesRecord)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_NE(dlg.FindPage(kTestPageCaption), nullptr) << "the test tab's page takes its place in the tree";
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->routines.size(), 1u);
    EXPECT_EQ(plan->routines[0].routineClass.name, "CCalcTestRoutine");
    ASSERT_NE(plan->routines[0].settings, nullptr);
    // The plan holds a copy: the page changing afterwards changes nothing of it.
    auto* page = dynamic_cast<TestOptionsPage*>(dlg.FindPage(kTestPageCaption));
    ASSERT_NE(page, nullptr);
    page->option = false;
    EXPECT_TRUE(dynamic_cast<const TestSettings&>(*plan->routines[0].settings).option);
    ASSERT_TRUE(dlg.LoadParameters(folder / "none.param"));
    plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->routines.empty());
}

namespace {
// A page that counts its loads.
class CountingPage : public CPlaceholderPage {
public:
    CountingPage(unsigned id, const std::string& title, CMainDlg* owner) : CPlaceholderPage(id, title, owner) {}
    bool LoadParameters(const std::string&) override
    {
        ++loads;
        return true;
    }
    int loads = 0;
};
} // namespace

TEST_F(RunControllerTest, RegressionAndTravelDemandPagesLoadOnlyAfterADbasePrimaryFile)
{
    TestRoutineSetup setup;
    std::vector<CountingPage*> pages;
    for (const char* title : {"Regression I", "File Worksheet1", "Calibrate mode split:III"})
        CMainDlg::SetPageFactory(title, [&pages](CMainDlg* owner, unsigned id, const std::string& name) {
            auto page = std::make_unique<CountingPage>(id, name, owner);
            pages.push_back(page.get());
            return page;
        });
    CMainDlg dlg;
    ASSERT_EQ(pages.size(), 3u);
    // A delimited text file: those pages keep their settings.
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    for (CountingPage* page : pages)
        EXPECT_EQ(page->loads, 0) << page->GetTitle();
    // A dBase file: they are read.
    WriteFile(folder / "dbase.param", "[Primary File]\r\nfile=" + (folder / "points.csv") + "\r\ntype=1\r\n");
    ASSERT_TRUE(dlg.LoadParameters(folder / "dbase.param"));
    for (CountingPage* page : pages)
        EXPECT_EQ(page->loads, 1) << page->GetTitle();
    // A file that lists no primary file keeps the type of the earlier load.
    WriteFile(folder / "nofile.param", "[Options]\r\nDumpSimData=0\r\n");
    ASSERT_TRUE(dlg.LoadParameters(folder / "nofile.param"));
    for (CountingPage* page : pages)
        EXPECT_EQ(page->loads, 2) << page->GetTitle();
}

namespace {
// A routine that refuses its input at once: its page shows the error.
class CCalcRefusingRoutine : public CCalcThread {
public:
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Refusing";
        longName = "Refusing routine";
    }
    bool Validate() override
    {
        MessagePrintf("Error! The input cannot be used.");
        return false;
    }
};

// A routine class that joins every run while the scope lives.
class ExtraRoutineScope {
public:
    ExtraRoutineScope(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create)
    {
        m_extra = AddExtraRoutine(ExtraClass(name, std::move(create)));
    }
    ~ExtraRoutineScope() { RemoveExtraRoutine(m_extra); }

private:
    int m_extra = -1;
};

// The main dialog shown, with the parameter file loaded.
bool OpenMainDialog(CMainDlg& dlg, const std::string& parameters)
{
    if (!dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)))
        return false;
    dlg.GetWidget()->show();
    return dlg.LoadParameters(parameters);
}
} // namespace

// Quitting while a run computes (the Quit button, or the close box answered
// "Yes") stops the runs at once, as closing the results window does: the
// routines are asked to stop before the program shows that it is stopping.
// The runs made after the quit are counted, not timed.
TEST_F(RunControllerTest, QuittingStopsTheRunsAtOnce)
{
    TestRoutineSetup setup;
    ExtraRoutineScope endless("CCalcEndlessRoutine", [] { return std::make_unique<CCalcEndlessRoutine>(); });
    SlowWaitWindow host;
    ScopedHostServices scope(&host);
    for (const bool quitButton : {true, false}) {
        SCOPED_TRACE(quitButton ? "Quit" : "the close box, Yes");
        g_endlessStarted = 0;
        CMainDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->show();
        ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
        QTest::mouseClick(dlg.GetItem<QAbstractButton>(IDC_COMPUTE), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([] { return g_endlessStarted.load() == 1; }));
        ASSERT_TRUE(PumpUntil([] { return g_endlessRuns.load() > 5; }));
        const int before = g_endlessRuns.load();
        const int messages = static_cast<int>(Messages().size());
        if (quitButton) {
            QTest::mouseClick(dlg.GetItem<QAbstractButton>(IDC_QUIT), Qt::LeftButton);
        } else {
            dialogs.QueueMessageAnswer(IDYES);
            dlg.GetWidget()->close();
            ASSERT_EQ(static_cast<int>(Messages().size()), messages + 1);
            EXPECT_EQ(Messages().back(), "Exit program?");
        }
        // The quit waited for the run's end.
        EXPECT_EQ(dlg.GetRunController(), nullptr);
        EXPECT_EQ(host.Count("wait"), quitButton ? 1 : 2) << "the program said it was stopping";
        // The run under way when the quit came may end; no other starts.
        EXPECT_LE(g_endlessRuns.load() - before, 2);
    }
}

// The results window is a window of the main window's (a window manager
// keeps it in front of it), and while it is open the main window says a run
// is going on, with a button that brings the window forward. Closed while
// the run computes, the window asks first: "No" leaves both as they are,
// "Yes" stops the run. A finished run's window closes without a word.
TEST_F(RunControllerTest, TheResultsWindowStaysInFrontAndItsCloseAsksWhileTheRunComputes)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    QWidget* main = dlg.GetWidget();
    main->show();
    ASSERT_TRUE(dlg.LoadParameters(folder / "run.param"));
    EXPECT_EQ(dlg.GetRunStatusText(), "");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_SHOW_RESULTS)->isHidden());
    auto computeAndWait = [&](const std::function<bool()>& ready) {
        QTest::mouseClick(dlg.GetItem<QAbstractButton>(IDC_COMPUTE), Qt::LeftButton);
        CMainResultDlg* window = nullptr;
        EXPECT_TRUE(PumpUntil([&] {
            window = dlg.GetRunController() ? dlg.GetRunController()->GetResultWindow() : nullptr;
            return window && window->IsWindowVisible() && ready();
        }));
        return window;
    };
    {
        ExtraRoutineScope endless("CCalcEndlessRoutine", [] { return std::make_unique<CCalcEndlessRoutine>(); });
        g_endlessStarted = 0;
        CMainResultDlg* window = computeAndWait([] { return g_endlessStarted.load() == 1; });
        ASSERT_NE(window, nullptr);
        QWidget* results = window->GetWidget();
        ASSERT_TRUE(results->isWindow());
        EXPECT_EQ(results->parentWidget(), main);
        ASSERT_NE(results->windowHandle(), nullptr);
        EXPECT_EQ(results->windowHandle()->transientParent(), main->windowHandle());
        EXPECT_EQ(dlg.GetRunStatusText(), CMainDlg::kRunComputingText);
        EXPECT_FALSE(dlg.IsItemEnabled(IDC_COMPUTE));

        // The main window clicked, then Show Results: the results window is
        // the active one again.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        auto* show = dlg.GetItem<QAbstractButton>(IDC_SHOW_RESULTS);
        ASSERT_TRUE(show->isVisible());
        QTest::mouseClick(show, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitForWindowActive(results));

        // Close while the run computes: asked; "No" keeps the window and the run.
        const std::size_t asked = Messages().size();
        dialogs.QueueMessageAnswer(IDNO);
        QTest::mouseClick(window->GetItem<QAbstractButton>(IDC_RESULT_CLOSE), Qt::LeftButton);
        ASSERT_EQ(Messages().size(), asked + 1);
        EXPECT_EQ(Messages().back(), kCloseStopsRunQuestion);
        Pump(30);
        EXPECT_TRUE(results->isVisible());
        EXPECT_EQ(dlg.GetRunStatusText(), CMainDlg::kRunComputingText);
        for (CCalcThread* thread : dlg.GetRunController()->GetThreads())
            EXPECT_FALSE(thread->IsStopRequested());
        // The close box, "Yes": the run stops and Compute comes back.
        dialogs.QueueMessageAnswer(IDYES);
        results->close();
        ASSERT_EQ(Messages().size(), asked + 2);
        EXPECT_EQ(Messages().back(), kCloseStopsRunQuestion);
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
        EXPECT_EQ(dlg.GetRunStatusText(), "");
        EXPECT_TRUE(PumpUntil([&] { return dlg.GetRunController() == nullptr; }, 10000));
    }

    // A run whose computation has ended: the main window says its results
    // are in the window, which closes without a question.
    CMainResultDlg* window = computeAndWait([&] { return dlg.GetRunStatusText() == CMainDlg::kRunComputedText; });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetStatusLine(), "Finished");
    const std::size_t asked = Messages().size();
    QTest::mouseClick(window->GetItem<QAbstractButton>(IDC_RESULT_CLOSE), Qt::LeftButton);
    EXPECT_EQ(Messages().size(), asked);
    EXPECT_EQ(dlg.GetRunStatusText(), "");
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    dlg.Cleanup();
}

// Closing a run's results window gives Compute back at once: the run's
// threads end in their own time, and a Compute made meanwhile waits for them
// before it starts the next run. The sequence of a scripted session (a run
// that ends at once with an error page, its page saved, its window closed,
// the next parameter file loaded and Compute pressed) found Compute disabled
// whenever the ended run had not yet been collected.
TEST_F(RunControllerTest, ClosingTheResultsWindowGivesComputeBackAtOnce)
{
    TestRoutineSetup setup;
    ExtraRoutineScope refusing("CCalcRefusingRoutine", [] { return std::make_unique<CCalcRefusingRoutine>(); });
    CMainDlg dlg;
    ASSERT_TRUE(OpenMainDialog(dlg, folder / "none.param"));
    for (int i = 0; i < 300; ++i) {
        dlg.OnCompute();
        CMainThread* run = dlg.GetRunController();
        ASSERT_NE(run, nullptr) << i;
        EXPECT_FALSE(dlg.IsItemEnabled(IDC_COMPUTE)) << "a run's window is open";
        CMainResultDlg* window = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            window = run->GetResultWindow();
            return window && window->GetPageCount() == 1;
        })) << i;
        // The window's Close button, as the user presses it.
        window->CloseAll();
        ASSERT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE)) << "after closing run " << i;
    }
    // The last run ends and is collected without a further Compute.
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetRunController() == nullptr; }));
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    dlg.Cleanup();
}

TEST_F(RunControllerTest, ScriptedErrorRunsSavedAndClosedLeaveComputeUsable)
{
    TestRoutineSetup setup;
    ExtraRoutineScope refusing("CCalcRefusingRoutine", [] { return std::make_unique<CCalcRefusingRoutine>(); });
    TestFolder results;
    std::string script = "load " + (folder / "none.param") + "\n";
    for (int i = 0; i < 150; ++i)
        script += "compute\nwait 30\nsave-results " + results.Path() + "\nclose-results\nload "
            + (folder / "none.param") + "\n";
    script += "compute\nwait 30\nclose-results\nwait 30\nquit\n";
    std::string failure;
    ASSERT_TRUE(RunSessionOnMainDialog(script, failure));
    ASSERT_EQ(failure, "");
    EXPECT_NE(ReadFile(results / "Refusing.txt").find("Error! The input cannot be used."), std::string::npos);
}

namespace {
// A routine with simulation runs through the simulation engine: its
// statistic is the mean of the points, of the data and of every run of a
// uniformly drawn set; its report closes with the end time once every run
// has ended.
struct SimulatingSettings {
    int runs = 40;
};
struct SimulatingResult {
    double meanY = 0.0;
    int runs = 0;
};
SimulatingResult SimulatingStatistic(const CRoutineInputs& inputs, const SimulatingSettings&, CExecutor&, CProgress&)
{
    SimulatingResult result;
    for (int i = 0; i < inputs.data.GetCount(); ++i)
        result.meanY += inputs.data.GetPoint(i)->y / inputs.data.GetCount();
    // Each run takes a moment, so that the window is looked at mid-run.
    if (inputs.simulationRun > 0)
        SleepMs(2);
    return result;
}
std::unique_ptr<CPointSet> SimulatingNullModel(
    const CRoutineInputs& inputs, const SimulatingSettings&, int run, CRandomStream& stream, CSimulationRecord& record)
{
    return UniformRunSet(inputs.data, run, 0.0, {}, stream, record);
}
std::vector<double> SimulatingValues(const SimulatingResult& result)
{
    return {result.meanY};
}
void SimulatingSummary(const CRoutineInputs&, const SimulatingSettings&, SimulatingResult& result, CSimulationSummary summary)
{
    result.runs = summary.runs;
}
int SimulatingRuns(const SimulatingSettings& settings)
{
    return settings.runs;
}
CRoutineView SimulatingView(const CRoutineInputs&, const SimulatingSettings&, const SimulatingResult& result)
{
    CRoutineView view;
    CReportWriter report(view.report);
    report.Line("Simulating routine");
    report.Line("    Simulation runs done: %d", result.runs);
    view.recordsEndTime = true;
    return view;
}
const CRoutineDefinition<SimulatingSettings, SimulatingResult> kSimulating {.shortName = "Simulating",
    .longName = "Simulating routine",
    .statistic = &SimulatingStatistic,
    .view = &SimulatingView,
    .simulationRuns = &SimulatingRuns,
    .simulation = {.nullModel = &SimulatingNullModel, .values = &SimulatingValues, .summary = &SimulatingSummary}};
std::unique_ptr<CCalcThread> MakeSimulatingRoutine()
{
    return MakeRoutine(kSimulating, SimulatingSettings());
}

// The run's window says "Finished", its bar full, once every routine of
// the run has ended its computation; the reports then all hold their ends.
void ExpectFinishedAfterEveryRoutine(CMainDlg& dlg, const std::vector<std::string>& endLines)
{
    CMainThread* run = dlg.GetRunController();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return run->GetResultWindow() != nullptr; }));
    CMainResultDlg* window = run->GetResultWindow();
    ASSERT_TRUE(PumpUntil([&] { return window->GetProgress().IsRunClosed(); }, 30000)) << window->GetStatusLine();
    std::size_t routines = 0;
    for (CCalcThread* thread : run->GetThreads()) {
        if (dynamic_cast<CCalcCoreMatrix*>(thread))
            continue;
        ++routines;
        bool ended = false;
        for (const std::string& line : thread->GetOutputLines())
            for (const std::string& end : endLines)
                ended = ended || line.rfind(end, 0) == 0;
        for (const std::string& line : thread->GetMessageLines())
            ended = ended || line.rfind("Error!", 0) == 0;
        EXPECT_TRUE(ended) << thread->GetShortName() << " was still computing";
        // Its page's bar is full too, however its last step left it.
        auto* page = dynamic_cast<CResultDialog*>(thread->GetResultPage());
        ASSERT_NE(page, nullptr) << thread->GetShortName();
        EXPECT_TRUE(PumpUntil([&] { return page->ProgressGetPos(IDC_PROGRESS) == 100; }))
            << thread->GetShortName() << ": " << page->ProgressGetPos(IDC_PROGRESS);
        EXPECT_TRUE(page->GetDlgItem(IDC_PROGRESS)->isVisibleTo(page->GetWidget())) << thread->GetShortName();
    }
    EXPECT_EQ(routines, endLines.size());
    EXPECT_TRUE(PumpUntil([&] { return window->GetStatusLine() == "Finished"; })) << window->GetStatusLine();
    EXPECT_EQ(window->ProgressGetPos(IDC_PROGRESS), 100);
    EXPECT_EQ(window->GetProgress().GetStatusText(), "Finished");
    // The window stays open, and says so, until the user closes it.
    Pump(60);
    EXPECT_EQ(window->GetStatusLine(), "Finished");
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_COMPUTE));
    window->CloseAll();
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetRunController() == nullptr; }));
}
} // namespace

TEST_F(RunControllerTest, TheResultsWindowSaysFinishedOnceEveryRoutineHasEnded)
{
    TestRoutineSetup setup;
    CMainDlg dlg;
    ASSERT_TRUE(OpenMainDialog(dlg, folder / "run.param"));
    {
        // Without simulation: the test routine and a row routine on row workers.
        ExtraRoutineScope rows("CCalcTestRowRoutine", [] { return std::make_unique<CCalcTestRowRoutine>(); });
        dlg.OnCompute();
        ExpectFinishedAfterEveryRoutine(dlg, {"Mean Y:", "    End time"});
        // With simulation runs besides.
        ExtraRoutineScope simulating("CCalcSimulatingRoutine", &MakeSimulatingRoutine);
        dlg.OnCompute();
        ExpectFinishedAfterEveryRoutine(dlg, {"Mean Y:", "    End time", "    End time"});
    }
    dlg.Cleanup();
}

TEST_F(RunControllerTest, AnErrorRunSaysFinishedToo)
{
    TestRoutineSetup setup;
    ExtraRoutineScope refusing("CCalcRefusingRoutine", [] { return std::make_unique<CCalcRefusingRoutine>(); });
    CMainDlg dlg;
    ASSERT_TRUE(OpenMainDialog(dlg, folder / "none.param"));
    dlg.OnCompute();
    ExpectFinishedAfterEveryRoutine(dlg, {"Error!"});
    dlg.Cleanup();
}

// A scripted session's wait ends when no thread is busy: the run's window
// says "Finished" by then, so that the session's picture of it does.
TEST_F(RunControllerTest, ARunIsFinishedWhenNoThreadIsBusyAnyMore)
{
    TestRoutineSetup setup;
    ExtraRoutineScope simulating("CCalcSimulatingRoutine", &MakeSimulatingRoutine);
    CMainDlg dlg;
    ASSERT_TRUE(OpenMainDialog(dlg, folder / "run.param"));
    for (int i = 0; i < 10; ++i) {
        dlg.OnCompute();
        CMainThread* run = dlg.GetRunController();
        ASSERT_NE(run, nullptr);
        // As the session's wait looks: events handled, then the busy count.
        int quiet = 0;
        ASSERT_TRUE(PumpUntil(
            [&] {
                quiet = CThread::CountBusyThreads() == 0 ? quiet + 1 : 0;
                return quiet >= 4;
            },
            30000));
        CUiApplication::ProcessEvents();
        CMainResultDlg* window = run->GetResultWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetStatusLine(), "Finished") << i;
        EXPECT_EQ(window->ProgressGetPos(IDC_PROGRESS), 100) << i;
        window->CloseAll();
        ASSERT_TRUE(PumpUntil([&] { return dlg.GetRunController() == nullptr; }));
    }
    dlg.Cleanup();
}

namespace {
// The messages a run raises while it computes, each through the program's
// host services: a warning (posted: the routine goes on and ends), an error
// and a question (the routine waits for the answer), and the run's one
// message about missing output folders (raised when its routines have ended).
enum class RunMessage { Warning, Error, Question, MissingFolder };
std::atomic<RunMessage> g_runMessage{RunMessage::Warning};
std::atomic<bool> g_raiseRunMessage{false};
std::string g_missingOutput; // set before the run starts

class CCalcMessagingRoutine : public CCalcTestRoutine {
public:
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Messaging";
        longName = "Messaging routine";
    }
    bool Validate() override
    {
        // Once the results window has the focus, as it has when a user
        // watches the run.
        while (!g_raiseRunMessage && !IsStopRequested())
            SleepMs(1);
        switch (g_runMessage.load()) {
        case RunMessage::Warning: GetHostServices().Warning("A warning of the run."); break;
        case RunMessage::Error: GetHostServices().MessageBox("An error of the run.", "Zentrafel", MB_OK | MB_ICONERROR); break;
        case RunMessage::Question:
            GetHostServices().MessageBox("A question of the run?", "Zentrafel", MB_YESNO | MB_ICONQUESTION);
            break;
        case RunMessage::MissingFolder: NoteMissingOutputFolder(g_missingOutput); break;
        }
        return CCalcTestRoutine::Validate();
    }
};

// The message box open now (none: null).
QMessageBox* OpenMessageBox()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}
} // namespace

// The user presses the results window's Close while a message of the run is
// open (its nested event loop runs): the run ends inside that loop, and its
// window goes only after the box has ended, never under it (the box, a child
// of the window that had the focus, was freed on the stack). Each kind of
// run message, many times, with the program's own boxes.
TEST_F(RunControllerTest, ClosingTheResultsWindowWhileARunsMessageIsOpenFreesNothingUnderTheBox)
{
    TestRoutineSetup setup;
    ExtraRoutineScope messaging("CCalcMessagingRoutine", [] { return std::make_unique<CCalcMessagingRoutine>(); });
    QtCommonDialogs boxes;
    SetCommonDialogs(&boxes);
    QtHostServices host;
    ScopedHostServices hostScope(&host);
    g_missingOutput = folder / "gone/layer.shp";
    CMainDlg dlg;
    ASSERT_TRUE(OpenMainDialog(dlg, folder / "none.param"));
    const RunMessage kinds[] = {RunMessage::Warning, RunMessage::Error, RunMessage::Question, RunMessage::MissingFolder};
    for (RunMessage kind : kinds) {
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE("message kind " + std::to_string(static_cast<int>(kind)) + ", run " + std::to_string(i));
            g_runMessage = kind;
            g_raiseRunMessage = false;
            dlg.OnCompute();
            CMainThread* run = dlg.GetRunController();
            ASSERT_NE(run, nullptr);
            CMainResultDlg* window = nullptr;
            ASSERT_TRUE(PumpUntil([&] {
                window = run->GetResultWindow();
                return window && window->GetPageCount() == 1;
            }));
            QPointer<QWidget> results = window->GetWidget();
            results->activateWindow();
            ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == results; }));
            auto* close = qobject_cast<QAbstractButton*>(window->GetDlgItem(IDC_RESULT_CLOSE));
            ASSERT_NE(close, nullptr);
            // Inside the box's loop: Close is pressed; once what that
            // started has been handled (the run collected when the routine
            // does not wait for the box, and the calls it posted after
            // it), the box is answered.
            const bool waitsForAnswer = kind == RunMessage::Error || kind == RunMessage::Question;
            // Set by calls posted to this thread, which may run after a failed check.
            auto settled = std::make_shared<bool>(false);
            auto flushed = std::make_shared<bool>(false);
            bool flushPosted = false;
            bool pressed = false, answered = false, boxHadResultsParent = false, windowWholeUnderBox = false;
            QTimer steps;
            QObject::connect(&steps, &QTimer::timeout, [&] {
                QMessageBox* box = OpenMessageBox();
                if (!box || answered)
                    return;
                if (!pressed) {
                    boxHadResultsParent = box->parentWidget() == results;
                    pressed = true;
                    close->click();
                    if (waitsForAnswer)
                        RunOnUiThread([settled] { *settled = true; });
                    return;
                }
                if (!waitsForAnswer && !*settled && dlg.GetRunController() == nullptr) {
                    // The controller has ended: its window's end was posted
                    // before this.
                    RunOnUiThread([settled] { *settled = true; });
                    return;
                }
                if (!*settled)
                    return;
                if (!*flushed) {
                    // What the posted calls posted in turn (a window's
                    // deferred deletion) is handled before this; deletions
                    // waiting for this loop happen now, as the window
                    // system's events make them happen under a real display.
                    if (!flushPosted) {
                        flushPosted = true;
                        RunOnUiThread([flushed] {
                            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                            *flushed = true;
                        });
                    }
                    return;
                }
                windowWholeUnderBox = OpenMessageBox() == box && results;
                answered = true;
                box->buttons().front()->click();
            });
            // Close while the run computes asks first (inside the step above,
            // whose timer does not fire again until it returns): yes, it
            // stops the run.
            QTimer closeQuestion;
            QObject::connect(&closeQuestion, &QTimer::timeout, [&] {
                QMessageBox* box = OpenMessageBox();
                if (!box || box->text() != QString::fromUtf8(kCloseStopsRunQuestion))
                    return;
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) == QMessageBox::YesRole) {
                        button->click();
                        return;
                    }
                ADD_FAILURE() << "the question has no Yes";
                box->buttons().front()->click();
            });
            closeQuestion.start(1);
            steps.start(1);
            g_raiseRunMessage = true;
            ASSERT_TRUE(PumpUntil([&] { return answered && dlg.GetRunController() == nullptr; }, 30000));
            steps.stop();
            EXPECT_TRUE(boxHadResultsParent) << "the box belonged to another window";
            EXPECT_TRUE(windowWholeUnderBox) << "the results window was destroyed while the box was open";
            EXPECT_TRUE(PumpUntil([&] { return results.isNull(); })) << "the window stayed after the box";
            EXPECT_EQ(DeferredWindowCount(), 0);
            EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
        }
    }
    dlg.Cleanup();
    SetCommonDialogs(&dialogs);
}
