#pragma once
// The interpolation tab's routines as the run starts them: the routine rows
// of each page, with their classes made from the page's record and the
// conditions that read it.
#include <vector>

#include "app/calc/RunSettings.h"

// Rows 50 (CCalcKernelDensity) and 51 (CCalcKernelRatio) of Interpolation I.
std::vector<CRoutineRow> Interpolation1Rows();
// Rows 22 (CCalcJtc) and 29 of Journey-to-Crime; row 29 starts the
// travel-demand model's crime-trip drawing, whose class the tab passes in.
std::vector<CRoutineRow> JourneyToCrimeRows(CRoutineClass drawCrimeTrips);
// Rows 52 (CCalcHeadbangStat) and 53 (CCalcInterpolatedHeadbangStat) of
// Interpolation II; the two exclude each other.
std::vector<CRoutineRow> Interpolation2Rows();
// Rows 27 (CCalcBayJtc) and 28 (CCalcBayJtcLikelyOrigin) of the Bayesian
// journey-to-crime page.
std::vector<CRoutineRow> BayesianJtcRows();
