#include "app/calc/Routine.h"

#include "data/distance/RowSource.h"
#include "platform/ParallelFor.h"
#include "platform/System.h"

std::string ErrorBanner(const std::exception* exception, bool unknown)
{
    // The row workers' banner is the same text: one function makes both.
    if (!exception && !unknown)
        return std::string();
    return RowErrorText(exception);
}

CParallelExecutor::CParallelExecutor(int workers) : m_workers(workers)
{
}

int CParallelExecutor::WorkerCount() const
{
    return m_workers > 0 ? m_workers : GetProcessorCount();
}

void CParallelExecutor::ForEach(int tasks, const std::function<void(int)>& body)
{
    ParallelFor(tasks, WorkerCount(), body);
}
