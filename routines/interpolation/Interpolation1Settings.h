#pragma once
// What the Interpolation I page holds and hands its two routines at Compute:
// the single kernel density estimate and the dual (comparison of two
// estimates), with the page's controls beside them.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/InputFile.h"
#include "routines/common/KernelParams.h"

// The page's template and controls.
enum : int {
    IDD_INTERPOLATION1 = 152,
    IDC_KERNEL_SINGLE = 1301,
    IDC_KERNEL_RATIO = 1302,
    IDC_SINGLE_FILE = 1303,
    IDC_RATIO_FILE_ONE = 1304,
    IDC_RATIO_FILE_TWO = 1305,
    IDC_SINGLE_METHOD = 1306,
    IDC_RATIO_METHOD = 1307,
    IDC_SINGLE_BANDWIDTH = 1308,
    IDC_RATIO_BANDWIDTH = 1309,
    IDC_SINGLE_MIN_SAMPLE = 1310,
    IDC_RATIO_MIN_SAMPLE = 1311,
    IDC_SINGLE_INTERVAL = 1312,
    IDC_RATIO_INTERVAL_ONE = 1313,
    IDC_RATIO_INTERVAL_TWO = 1314,
    IDC_SINGLE_UNIT = 1315,
    IDC_RATIO_UNIT_ONE = 1316,
    IDC_RATIO_UNIT_TWO = 1317,
    IDC_SINGLE_INTENSITY = 1318,
    IDC_RATIO_INTENSITY = 1319,
    IDC_RATIO_INTENSITY_TWO = 1320,
    IDC_SINGLE_WEIGHT = 1321,
    IDC_RATIO_WEIGHT = 1322,
    IDC_RATIO_WEIGHT_TWO = 1323,
    IDC_SINGLE_OUT_UNIT = 1324,
    IDC_RATIO_OUT_UNIT = 1325,
    IDC_SINGLE_CALCULATE = 1326,
    IDC_RATIO_CALCULATE = 1327,
    IDC_SINGLE_SAVE = 1328,
    IDC_RATIO_SAVE = 1329,
};

// How the dual estimate combines its two densities.
enum class DensityComparison : int {
    Ratio = 0,
    LogRatio = 1,
    AbsoluteDifference = 2,
    RelativeDifference = 3,
    AbsoluteSum = 4,
    RelativeSum = 5,
};
// Its values, first to last.
constexpr std::pair<DensityComparison, DensityComparison> ChoicesOf(DensityComparison)
{
    return {DensityComparison::Ratio, DensityComparison::RelativeSum};
}

// One kernel density estimate on the reference grid: the single estimate,
// and the interpolated head-bang (Interpolation2Settings.h).
struct CKernelDensitySettings {
    InputFile file = InputFile::Primary;
    CKernelSettings kernel;
    bool useIntensity = false;
    bool useWeight = false;
    DensityCalculation calculation = DensityCalculation::Absolute;
    COutputSelection output;
    // Set at Compute: the Reference File page defines a grid.
    bool referenceDefined = false;
    // Not on the page: the estimate always goes through the rows of the
    // grid-to-set distances (tests and benchmarks compare the two ways), and
    // the number of workers of the separable product (0: the processors).
    bool rowsOnly = false;
    int threads = 0;
};

// The dual estimate: the first file's density over the second's. A fixed
// bandwidth is the first interval for both files; a variable one gives each
// file its own.
struct CKernelRatioSettings {
    InputFile fileOne = InputFile::Primary; // the second file is the other
    CKernelSettings kernel;
    double intervalTwo = 1.0;
    MeasureUnit unitTwo = MeasureUnit::Miles;
    bool useIntensity = false;
    bool useWeight = false;
    bool useIntensityTwo = false;
    bool useWeightTwo = false;
    DensityComparison comparison = DensityComparison::Ratio;
    COutputSelection output;
    bool referenceDefined = false;
};

struct CInterpolation1Settings : CRoutineSettings {
    bool calcSingle = false;
    CKernelDensitySettings single;
    bool calcRatio = false;
    CKernelRatioSettings ratio;
    // Saved with the page: whether the primary and the secondary file have X
    // and Y, the single's file list open to both, and the second file's name.
    bool hasPrimaryFile = false;
    bool hasSecondaryFile = false;
    bool singleFileEnabled = false;
    std::string secondFileText = "Secondary";

    bool UsesReferenceGrid() const override { return calcSingle || calcRatio; }
    // The key prefixes of the page's output selectors: the dual (ratio) and the
    // single kernel density.
    static constexpr const char* kRatioOutputPrefix = "ratioout_";
    static constexpr const char* kSingleOutputPrefix = "singleout_";

    // Every option, in the order of the parameter files (after the two
    // output selectors).
    static const CFieldTable<CInterpolation1Settings>& Fields();
};

// The names of the comparison types and a null pointer; one of them,
// "Unknown" outside.
const char* const* GetDensityComparisonNames();
const char* KernelComparisonName(DensityComparison comparison);
