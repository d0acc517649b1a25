// A page may reach the thread (its results window).
#include "app/calc/CalcThread.h"

void ShowThing(const CCalcThread& thread);
