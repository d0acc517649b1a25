#include "routines/tab/CalcThing.h"

// A routine that names the thread object.
void WriteThing(CCalcThread& thread);
