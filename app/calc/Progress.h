#pragma once
#include <string>

// What a statistic tells about its progress and asks about a stop.
class CProgress {
public:
    virtual ~CProgress() = default;
    // One step of a hundred.
    virtual void Step() { }
    // A new phase of the computation: the page's title line says what it is
    // (empty: the title alone) and the bar starts again from 0.
    virtual void Phase(const std::string&) { }
    // True once the run was asked to stop: the statistic may return early
    // (its result is then not written).
    virtual bool IsStopped() const { return false; }
    // A statistic that makes its own simulation runs says when each begins:
    // run `run` (from 1) of `runs`. The page's title line names the run and
    // its bar, and the results window's, show the share of the runs done.
    virtual void SimulationRun(int /*run*/, int /*runs*/) { }
};

// What the statistic of a simulated set sees of the progress on a worker:
// the stop alone (its steps would move the bars that count the runs).
class CRunProgress : public CProgress {
public:
    explicit CRunProgress(const CProgress& progress) : m_progress(progress) { }
    bool IsStopped() const override { return m_progress.IsStopped(); }

private:
    const CProgress& m_progress;
};
