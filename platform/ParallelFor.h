#pragma once
// Runs body(task) for every task in [0, tasks) on up to `workers` threads (0
// or less: the program's worker count, GetProcessorCount), the calling
// thread one of them. Tasks are handed out one at a time in their order;
// which thread takes which is not fixed, so a body must write only what its
// task owns. Returns when every task is done; the first exception a body
// throws is thrown again here once the threads have ended (tasks not yet
// taken are then skipped). A one-off CExecutor (platform/Executor.h) of
// that many workers runs it.
#include <functional>

void ParallelFor(int tasks, int workers, const std::function<void(int)>& body);
