#pragma once
// The run controller's side of row sources: the queue of sources its
// routines registered with, and the passes it starts, each cut into one block
// per processor with one row worker (CCalcCoreMatrix) per block.
//
// The run controller owns one CRowJobs, hands it to its routines as their row
// job host (CRunOwner::GetRowJobHost), starts the first pass of every queued
// source once its routines are all started (StartQueuedJobs), and lets go of
// the queue when the computation ends. Workers are started through the
// controller's own callback, so that they join its thread list and end as
// its routines do.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/calc/CalcCoreMatrix.h"
#include "data/distance/RowSource.h"

// The machine's processor count, clamped as ClampProcessorCount does.
int DefaultProcessorCount();

class CRowJobs : public CRowJobHost {
public:
    // Starts a worker as the run controller starts a routine: under the
    // controller's lock the worker joins its thread list, is initialised
    // (Init with the data sets and the controller) and gets a seed; then it
    // is resumed. The worker comes created (suspended) with its range set.
    // Returns true when it took the worker (moved from the argument); false
    // leaves it with the caller, which ends it.
    using StartWorker = std::function<bool(std::unique_ptr<CCalcCoreMatrix>& worker)>;

    CRowJobs(int processors, StartWorker startWorker);
    ~CRowJobs() override;
    CRowJobs(const CRowJobs&) = delete;
    CRowJobs& operator=(const CRowJobs&) = delete;

    // Keeps the source until ClearQueue (a source queued again is kept once).
    void QueueRowJob(std::shared_ptr<CRowIterator> source) override;
    // One worker per block of SplitRows; a worker whose block is done helps
    // with the rows of the others still waiting. A worker that cannot be created or
    // started ends the loop: its block and the blocks after it end at once
    // and the receivers are told "Irrecoverable error: Row workers could not
    // be started" (false). While not running nothing is started (false).
    // A source without rows gets a pass without blocks, which ends before
    // this returns (no worker is started).
    bool StartRowJobs(const std::shared_ptr<CRowIterator>& source, std::vector<CRowReceiver*> receivers) override;
    bool IsRunning() const override;

    // The run controller's state: running from its start until it ends.
    void SetRunning(bool running);
    // The first pass of every queued source that has had none yet, for all
    // its consumers, in queue order. Sources queued afterwards are only kept
    // (whoever queues them then starts their passes). False when a pass could
    // not start all its workers.
    bool StartQueuedJobs();
    std::vector<std::shared_ptr<CRowIterator>> GetQueued() const;
    // Lets go of every queued source (the end of the computation).
    void ClearQueue();

    int GetProcessorCount() const;
    // Passes started from now on are cut for this many processors (clamped).
    void SetProcessorCount(int processors);
    // The bar passes show their progress on; by default the results window's
    // (GetResultsProgress).
    void SetProgressBar(std::shared_ptr<CRowProgressBar> bar);

private:
    std::shared_ptr<CRowProgressBar> ProgressBar() const;

    int m_processors; // guarded by m_mutex
    StartWorker m_startWorker;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CRowIterator>> m_queue;
    bool m_running = true;
    bool m_ownBar = false;
    std::shared_ptr<CRowProgressBar> m_bar;
};
