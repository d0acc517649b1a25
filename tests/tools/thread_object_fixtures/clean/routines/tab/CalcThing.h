#pragma once
// A routine: a statistic over its inputs, run by the adapters of app/calc
// (the routine thread, CCalcThread, stays theirs; a comment may name it).
#include "app/calc/Routine.h"
#include "app/calc/CalcThreadRow.h"

struct CThingResult {
    int sampleSize = 0;
};
