/*
 * Settles the worker count; negative requests count as 0, and the result is never below 1.
 */
#include "routines/hotspots/ForecastWorkers.h"

#include <algorithm>

#include "platform/System.h"

int ForecastWorkerCount(int requested)
{
    if (requested > 0)
        return requested;
    return std::max(1, GetProcessorCount());
}
