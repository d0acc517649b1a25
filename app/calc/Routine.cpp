#include "app/calc/Routine.h"

#include <cstdio>

#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "platform/ParallelFor.h"
#include "platform/System.h"

std::string ErrorBanner(const std::exception* exception, bool unknown)
{
    if (exception) {
        char buffer[1024];
        if (const auto* spatial = dynamic_cast<const CSpatialException*>(exception))
            spatial->GetErrorMessage(buffer, sizeof buffer);
        else
            std::snprintf(buffer, sizeof buffer, "%s", exception->what());
        return Format("Irrecoverable error: %s", buffer);
    }
    return unknown ? "Irrecoverable error!" : std::string();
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
