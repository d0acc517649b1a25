#pragma once
// What the Interpolation I page hands its two routines at Compute: the single
// kernel density estimate and the dual (comparison of two estimates).
#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CInterpolation1Settings : CRoutineSettings {
    // Single estimate.
    bool calcSingle = false;
    int singleFile = 0;      // 0 primary, 1 secondary
    int singleMethod = 0;    // kernel type
    int singleBandwidth = 0; // 0 adaptive, otherwise fixed
    double singleMinSample = 100.0;
    double singleInterval = 1.0;
    int singleUnit = 0; // output unit of the interval
    bool singleIntensity = false;
    bool singleWeight = false;
    int singleOutUnit = 0;   // area unit: points per square (output unit)
    int singleCalculate = 0; // 0 absolute, 1 relative, 2 probabilities
    COutputSelection singleOutput;

    // Dual estimate.
    bool calcRatio = false;
    int ratioFileOne = 0; // the first (numerator) file; the second is the other
    int ratioMethod = 0;
    int ratioBandwidth = 0; // 0 adaptive, 1 fixed (first interval for both), 2 variable
    double ratioMinSample = 100.0;
    double ratioIntervalOne = 1.0;
    double ratioIntervalTwo = 1.0;
    int ratioUnitOne = 0;
    int ratioUnitTwo = 0;
    bool ratioIntensity = false;
    bool ratioWeight = false;
    bool ratioIntensityTwo = false;
    bool ratioWeightTwo = false;
    int ratioOutUnit = 0;
    int ratioCalculate = 0; // 0 ratio .. 5 relative sum
    COutputSelection ratioOutput;

    // The Reference File page defines a grid.
    bool referenceDefined = false;

    // Not on the page: the single estimate always goes through the rows of
    // the grid-to-set distances (tests and benchmarks compare the two
    // ways), and the number of workers of the separable product (0: the
    // processors).
    bool rowsOnly = false;
    int threads = 0;

    bool UsesReferenceGrid() const override { return calcSingle || calcRatio; }
};

// The names of the calculation and comparison types; "Unknown" outside.
const char* KernelCalculationName(int code);
const char* KernelComparisonName(int code);
