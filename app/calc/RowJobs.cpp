#include "app/calc/RowJobs.h"
#include "platform/System.h"

#include <algorithm>
#include <thread>

#include "app/calc/SharedProgress.h"

namespace {
constexpr const char* kWorkersNotStarted = "Irrecoverable error: Row workers could not be started";
}

int DefaultProcessorCount()
{
    return ClampProcessorCount(GetProcessorCount());
}

CRowJobs::CRowJobs(int processors, StartWorker startWorker)
    : m_processors(ClampProcessorCount(processors)), m_startWorker(std::move(startWorker))
{
}

CRowJobs::~CRowJobs() = default;

void CRowJobs::QueueRowJob(std::shared_ptr<CRowIterator> source)
{
    if (!source)
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (std::find(m_queue.begin(), m_queue.end(), source) == m_queue.end())
        m_queue.push_back(std::move(source));
}

int CRowJobs::GetProcessorCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_processors;
}

void CRowJobs::SetProcessorCount(int processors)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_processors = ClampProcessorCount(processors);
}

bool CRowJobs::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
}

void CRowJobs::SetRunning(bool running)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_running = running;
}

void CRowJobs::SetProgressBar(std::shared_ptr<CRowProgressBar> bar)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bar = std::move(bar);
    m_ownBar = true;
}

std::shared_ptr<CRowProgressBar> CRowJobs::ProgressBar() const
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_ownBar)
            return m_bar;
    }
    return GetResultsProgress();
}

bool CRowJobs::StartRowJobs(const std::shared_ptr<CRowIterator>& source, std::vector<CRowReceiver*> receivers)
{
    if (!source || !IsRunning())
        return false;
    int rows = 0;
    try {
        rows = source->RowCount();
    } catch (...) {
        // OpenPass reports the failure to the receivers and cancels the pass.
    }
    // A source without rows (a simulation run counted without them) has
    // nothing for workers to do: its pass has no blocks and ends at once,
    // without starting a thread per processor for every run.
    const std::vector<CRowBlock> blocks = rows > 0 ? SplitRows(rows, GetProcessorCount()) : std::vector<CRowBlock>{};
    std::shared_ptr<CRowPass> pass = source->OpenPass(std::move(receivers), blocks, ProgressBar());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        auto worker = std::make_unique<CCalcCoreMatrix>();
        worker->SetRange(source, pass, blocks[k].from, blocks[k].to, static_cast<int>(k));
        const bool created = worker->CreateThread(true);
        if (created && m_startWorker && m_startWorker(worker))
            continue;
        if (worker && !worker->GiveUpBlock()) {
            // The worker ran its block after all: ending it waits for it.
            worker.reset();
            continue;
        }
        // This block and the ones after it will not be computed: they end
        // now, after the receivers are told why, so the pass still ends.
        source->ReportRowError(*pass, kWorkersNotStarted);
        worker.reset();
        for (std::size_t rest = k; rest < blocks.size(); ++rest)
            source->AbandonBlock(*pass);
        return false;
    }
    return true;
}

bool CRowJobs::StartQueuedJobs()
{
    bool all = true;
    for (const std::shared_ptr<CRowIterator>& source : GetQueued()) {
        if (source->HasStarted())
            continue;
        if (!source->StartWorkers(this))
            all = false;
    }
    return all;
}

std::vector<std::shared_ptr<CRowIterator>> CRowJobs::GetQueued() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_queue;
}

void CRowJobs::ClearQueue()
{
    std::vector<std::shared_ptr<CRowIterator>> queue;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        queue.swap(m_queue);
    }
    // The sources are freed outside the lock (their destructors may take
    // locks of their own).
    queue.clear();
}
