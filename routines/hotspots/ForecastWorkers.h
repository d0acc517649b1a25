#pragma once
// The number of workers of the hot-spot routines' parallel steps (which run
// on ParallelFor, platform/ParallelFor.h).

// Workers to use: the number set (at least 1), or one per processor when 0.
int ForecastWorkerCount(int requested);
