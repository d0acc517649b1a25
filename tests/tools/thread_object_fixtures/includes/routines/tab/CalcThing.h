#pragma once
// A routine header that includes the routine thread.
#include "app/calc/CalcThread.h"
#include "app/calc/Routine.h"
