#pragma once
// The interpolation tab's routines as the run starts them: the routine rows
// of each page, whose conditions read the page's record, and the classes made
// from the records.
#include <vector>

#include "app/calc/RunSettings.h"

// Rows 50 (CCalcKernelDensity) and 51 (CCalcKernelRatio) of Interpolation I.
std::vector<CRoutineRow> Interpolation1Rows();
// Row 22 (CCalcJtc) of Journey-to-Crime.
std::vector<CRoutineRow> JourneyToCrimeRows();
// Rows 52 (CCalcHeadbangStat) and 53 (CCalcInterpolatedHeadbangStat) of
// Interpolation II; the two exclude each other.
std::vector<CRoutineRow> Interpolation2Rows();
// Rows 27 (CCalcBayJtc) and 28 (CCalcBayJtcLikelyOrigin) of the Bayesian
// journey-to-crime page.
std::vector<CRoutineRow> BayesianJtcRows();
// The classes of those rows, each made with its record.
std::vector<CRoutineClass> InterpolationClasses();
