#pragma once
// Runs the items 0..count-1 of a job on worker threads (the calling thread
// is one of them); each item runs exactly once and items are handed out in
// order. The first exception thrown by an item is rethrown once every worker
// has stopped.
#include <functional>

// Workers to use: the number set (at least 1), or one per processor when 0.
int ForecastWorkerCount(int requested);
void ForecastParallelFor(int count, int workers, const std::function<void(int item)>& body);
