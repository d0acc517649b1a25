#pragma once
// A statistic's progress given as percentages: the page's bar moves to each
// percentage given (one step at a time, never back).
#include "app/calc/Routine.h"

class CPercentProgress {
public:
    explicit CPercentProgress(CProgress& progress) : m_progress(progress) { }
    void To(int percent)
    {
        for (; m_at < percent && m_at < 100; ++m_at)
            m_progress.Step();
    }
    bool IsStopped() const { return m_progress.IsStopped(); }

private:
    CProgress& m_progress;
    int m_at = 0;
};
