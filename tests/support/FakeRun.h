#pragma once
// A run without a display: pages that keep what their routine hands them, a
// factory that makes them and a run controller that records what routines
// tell it. A fake page closes as a real one does: it asks its routine to stop
// and posts it the quit message.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/calc/CalcCoreMatrix.h"
#include "app/calc/CalcThread.h"
#include "app/calc/GraphData.h"
#include "app/calc/ResultPageLink.h"
#include "app/calc/RowJobs.h"
#include "app/calc/RunOwner.h"
#include "platform/TextFile.h"

// Waits until the condition holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A request to save the rows firstRow..lastRow to `target`, as a matrix page
// makes it: the file opened beside the target (none when it cannot be).
inline std::unique_ptr<CSaveRowsRequest> SaveRowsRequest(const std::string& target, int firstRow, int lastRow)
{
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    if (!request->file->Open(request->replacement.Add(target),
            CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText))
        return nullptr;
    request->firstRow = firstRow;
    request->lastRow = lastRow;
    return request;
}

class FakePage : public CResultPageLink {
public:
    enum Kind { TEXT, BUTTONS, MATRIX };
    explicit FakePage(Kind kind = TEXT) : kind(kind) {}

    void SetNames(const std::string& shortName, const std::string& longName) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_short = shortName;
        m_long = longName;
        m_title = longName;
    }
    std::string GetShortName() const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_short;
    }
    void SetServingThread(CCalcThread* thread) override
    {
        std::lock_guard<std::mutex> g(m_threadMutex);
        m_thread = thread;
    }
    void SetLines(std::vector<std::string> lines) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines = std::move(lines);
        ++m_setLinesCount;
    }
    void SetStatusText(const std::string& text, bool fromLongName) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const std::string base = fromLongName ? m_long : m_title;
        m_title = text.empty() ? base : base + " -- " + text;
    }
    std::string GetTitleLine() const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_title;
    }
    void Refresh() override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_refreshCount;
    }
    void SetProgress(int percent) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_progress = percent;
    }
    bool IsWindow() const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_window;
    }
    bool Close() override
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            ++m_closeCount;
            if (!m_window)
                return false;
            m_window = false;
        }
        CloseWindow();
        return true;
    }
    void ShowGraph(const CGraphData& graph) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_graphs.push_back(graph);
    }
    bool IsMatrixPage() const override { return kind == MATRIX; }
    void EnableSliders(bool rows, bool columns) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        rowSliderEnabled = rows;
        columnSliderEnabled = columns;
    }
    void PostSliderRanges(int rowMin, int rowMax, int columnMin, int columnMax) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        ranges = {rowMin, rowMax, columnMin, columnMax};
        m_firstRow = 1;
        m_firstColumn = 1;
        ++rangePosts;
    }
    void GetRowWindow(int& firstRow, int& firstColumn) const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        firstRow = m_firstRow;
        firstColumn = m_firstColumn;
    }
    // The user moves the row slider (and the column slider) and presses Go.
    void Go(int firstRow, int firstColumn = 1)
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_firstRow = firstRow;
            m_firstColumn = firstColumn;
        }
        std::lock_guard<std::mutex> g(m_threadMutex);
        if (m_thread)
            m_thread->PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(static_cast<CResultPageLink*>(this)));
    }
    std::array<int, 4> Ranges() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return ranges;
    }
    bool RowSliderEnabled() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return rowSliderEnabled && !columnSliderEnabled;
    }
    bool BothSlidersEnabled() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return rowSliderEnabled && columnSliderEnabled;
    }

    // The user closes the page: its routine is asked to stop and to quit.
    void CloseWindow()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_window = false;
        }
        std::lock_guard<std::mutex> g(m_threadMutex);
        if (m_thread) {
            m_thread->RequestStop();
            m_thread->PostThreadMsg(WM_QUIT);
            m_thread = nullptr;
        }
    }
    // A button of the page (graphs).
    bool Press(int button)
    {
        std::lock_guard<std::mutex> g(m_threadMutex);
        return m_thread && m_thread->PostThreadMsg(WM_CALC_SHOW_GRAPH, static_cast<WPARAM>(button));
    }
    CCalcThread* ServingThread() const
    {
        std::lock_guard<std::mutex> g(m_threadMutex);
        return m_thread;
    }
    void NoWindow()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_window = false;
    }

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    bool HasLine(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (const std::string& line : m_lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    int Progress() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_progress;
    }
    int CloseCount() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_closeCount;
    }
    int RefreshCount() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_refreshCount;
    }
    std::vector<CGraphData> Graphs() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_graphs;
    }
    std::string LongName() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_long;
    }

    const Kind kind;
    std::array<std::string, 4> captions;

private:
    mutable std::mutex m_mutex;
    mutable std::mutex m_threadMutex;
    CCalcThread* m_thread = nullptr;
    std::string m_short, m_long, m_title;
    std::vector<std::string> m_lines;
    std::vector<CGraphData> m_graphs;
    int m_setLinesCount = 0;
    int m_refreshCount = 0;
    int m_progress = -1;
    int m_closeCount = 0;
    bool m_window = true;
    int m_firstRow = 1;
    int m_firstColumn = 1;
    std::array<int, 4> ranges{};
    int rangePosts = 0;
    bool rowSliderEnabled = false;
    bool columnSliderEnabled = true;
};

class FakeRun : public CRunOwner, public CResultPageFactory {
public:
    // Row workers run on `processors` blocks; they are started as the run
    // controller starts them and ended with the run.
    explicit FakeRun(int processors = 4)
        : rowJobs(processors, [this](std::unique_ptr<CCalcCoreMatrix>& worker) { return AdoptWorker(worker); })
    {
    }
    ~FakeRun() override
    {
        // Workers end with their blocks; they are freed before the queue.
        std::vector<std::unique_ptr<CCalcCoreMatrix>> list;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            list.swap(workers);
        }
        list.clear();
        rowJobs.ClearQueue();
    }

    // --- factory: remembers every page it made (the routine owns it) ---
    CResultPagePtr CreateTextPage() override { return Make(FakePage::TEXT); }
    CResultPagePtr CreateButtonsPage(const std::array<std::string, 4>& captions) override
    {
        CResultPagePtr page = Make(FakePage::BUTTONS);
        static_cast<FakePage*>(page.get())->captions = captions;
        return page;
    }
    CResultPagePtr CreateMatrixPage() override { return Make(FakePage::MATRIX); }

    // --- owner ---
    CResultPageFactory* GetResultPageFactory() override { return withPages ? this : nullptr; }
    void AddResultPage(CResultPageLink* page) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        added.push_back(page);
    }
    void PostEnded(CCalcThread* routine) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        ended.push_back(routine);
        m_changed.notify_all();
    }
    void RoutineFinished(CCalcThread* routine, std::time_t endTime) override
    {
        std::vector<std::string> lines = routine ? routine->GetOutputLines() : std::vector<std::string>();
        std::lock_guard<std::mutex> g(m_mutex);
        linesAtFinish.emplace_back(routine, std::move(lines));
        finished.emplace_back(routine, endTime);
        m_changed.notify_all();
    }
    void StopAll() override
    {
        std::vector<CCalcThread*> list;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            list = routines;
        }
        for (CCalcThread* routine : list)
            routine->Stop();
    }
    void GetStudyAreaSetting(double& area, int& areaUnit) const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        area = studyArea;
        areaUnit = studyAreaUnit;
    }
    void GetSimulationDumpSetting(bool& dump, std::string& folder) const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        dump = dumpSimulations;
        folder = dumpFolder;
    }
    CRowJobHost* GetRowJobHost() override { return withRowJobs ? &rowJobs : nullptr; }
    const CPointSet* GetReferenceGrid() const override { return referenceGrid; }

    // As the run controller starts a row worker: listed, initialised, seeded, resumed.
    bool AdoptWorker(std::unique_ptr<CCalcCoreMatrix>& worker)
    {
        if (refuseWorkers.load())
            return false;
        CCalcCoreMatrix* raw = worker.get();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            workers.push_back(std::move(worker));
        }
        raw->Init(nullptr, nullptr, this);
        raw->SetSeed(11);
        raw->ResumeThread();
        return true;
    }
    int WorkerCount() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return static_cast<int>(workers.size());
    }
    // Every worker started so far has ended.
    bool WaitWorkersEnded(int timeoutMs = 10000)
    {
        return WaitFor(
            [&] {
                std::lock_guard<std::mutex> g(m_mutex);
                for (const auto& w : workers)
                    if (!w->HasEnded())
                        return false;
                return true;
            },
            timeoutMs);
    }

    // Initialises the routine as the run controller does and starts it.
    void Start(CCalcThread& routine, CPointSet* data = nullptr, CPointSet* second = nullptr)
    {
        routine.CreateThread(true);
        routine.Init(data, second, this);
        routine.SetSeed(7);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            routines.push_back(&routine);
        }
        routine.ResumeThread();
    }

    // Waits for the routine's "ended" notice, then for its thread to end:
    // the notice comes from the routine's own thread, which still runs (and
    // calls the routine's virtual functions) for a moment afterwards, so a
    // test may destroy the routine only once it has been joined.
    bool WaitEnded(CCalcThread* routine, int timeoutMs = 5000)
    {
        {
            std::unique_lock<std::mutex> g(m_mutex);
            const bool noticed = m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
                for (CCalcThread* r : ended)
                    if (r == routine)
                        return true;
                return false;
            });
            if (!noticed)
                return false;
        }
        return routine->Join(static_cast<unsigned>(timeoutMs));
    }
    // The end time the routine last told the run of (none before it ended
    // its computation): what a test reads instead of the routine's own
    // member, which the routine's thread writes.
    std::optional<std::time_t> FinishedAt(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::optional<std::time_t> at;
        for (const auto& [r, time] : finished)
            if (r == routine)
                at = time;
        return at;
    }
    // The routine's report lines when it last told the run that it finished.
    std::vector<std::string> LinesAtFinish(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> lines;
        for (const auto& [r, at] : linesAtFinish)
            if (r == routine)
                lines = at;
        return lines;
    }
    // How often the routine told the run that it finished.
    int FinishedCount(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (const auto& entry : finished)
            n += entry.first == routine ? 1 : 0;
        return n;
    }
    bool WaitFinished(const CCalcThread* routine, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& entry : finished)
                if (entry.first == routine)
                    return true;
            return false;
        });
    }
    int EndedCount(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (CCalcThread* r : ended)
            n += r == routine ? 1 : 0;
        return n;
    }
    std::vector<CResultPageLink*> Added() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return added;
    }
    FakePage* LastPage() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return pages.empty() ? nullptr : pages.back();
    }

    bool withPages = true;
    bool withRowJobs = true;
    double studyArea = 0.0;
    int studyAreaUnit = 0;
    bool dumpSimulations = false;
    std::string dumpFolder;
    std::atomic<bool> refuseWorkers{false};
    // The run's reference grid (none: no grid defined).
    const CPointSet* referenceGrid = nullptr;
    CRowJobs rowJobs;

private:
    CResultPagePtr Make(FakePage::Kind kind)
    {
        auto* page = new FakePage(kind);
        std::lock_guard<std::mutex> g(m_mutex);
        pages.push_back(page);
        return CResultPagePtr(page);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FakePage*> pages; // owned by their routines
    std::vector<CResultPageLink*> added;
    std::vector<CCalcThread*> ended;
    std::vector<std::pair<CCalcThread*, std::time_t>> finished;
    // The routine's report lines when it told the run it finished.
    std::vector<std::pair<CCalcThread*, std::vector<std::string>>> linesAtFinish;
    std::vector<CCalcThread*> routines;
    std::vector<std::unique_ptr<CCalcCoreMatrix>> workers;
};

// A routine that ends its thread when the test is done with it: a routine
// still running is asked to stop and to quit.
template <class Routine>
class Threaded : public Routine {
public:
    using Routine::Routine;
    ~Threaded() override
    {
        if (this->IsStarted() && !this->HasEnded()) {
            this->RequestStop();
            this->PostThreadMsg(WM_QUIT);
            this->ResumeThread();
        }
        this->Join();
    }
};

// Declared after the routines: every row worker of the run has ended before
// they go.
struct WorkersEnd {
    FakeRun& run;
    ~WorkersEnd() { run.WaitWorkersEnded(); }
};
