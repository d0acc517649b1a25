/*
 * Runs a loop on a short-lived executor with no more workers than tasks: 3 tasks with 8 workers
 * asked for get 3.
 */
#include "platform/ParallelFor.h"

#include <algorithm>

#include "platform/Executor.h"
#include "platform/System.h"

void ParallelFor(int tasks, int workers, const std::function<void(int)>& body)
{
    if (tasks <= 0)
        return;
    CExecutor executor(std::min(workers > 0 ? workers : GetProcessorCount(), tasks));
    executor.For(tasks, body);
}
