#pragma once
// Kernel density on the reference grid. The single estimate interpolates one
// file at every cell centre; the dual estimates two files at the same cells
// and combines them (ratio, log ratio, difference or sum). Each cell is one
// row of the grid-to-set distance matrix: the row workers compute one kernel
// estimate per row, and the finish then scales the estimates, which the
// outputs write as a grid. Both are row routines of the framework
// (app/calc/RowRoutine.h); the interpolated head-bang (CalcHeadbang.h) is the
// single estimate of the head-bang values.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/interpolation/Interpolation1Settings.h"

class CDistanceMatrix;
class CPointSet;

// The refusal of a run without a reference grid.
inline constexpr const char* kNoReferenceGrid = "This routine requires a reference file to be defined.";

// One estimate of a pass: the set it interpolates and how, and one value per
// cell (each row writes its own cell).
struct CKernelEstimate {
    const CPointSet* set = nullptr;
    double bandwidth = 1.0;
    bool useWeight = false;
    bool useIntensity = false;
    std::vector<double> values;
    std::shared_ptr<CDistanceMatrix> matrix; // none for the separable product
};

// What a kernel density pass works on.
struct CKernelState {
    KernelType kernel = KernelType::Normal;
    // A DensityCalculation, or the dual's DensityComparison.
    int calculation = 0;
    bool fixed = false;
    double minSample = 100.0;
    double divisor = 1.0;
    const CPointSet* grid = nullptr;
    // The single's estimate, or the dual's first and second.
    std::vector<CKernelEstimate> estimates;
    // The Normal kernel with a fixed bandwidth on a regular grid of projected
    // data with direct distances: the separable product, without rows.
    bool separable = false;
    // The set the estimate interpolates when the routine made it (the
    // interpolated head-bang's values).
    std::shared_ptr<const CPointSet> ownSet;
    // The workers of the main step (0 or less: the program's worker count).
    int workers = 0;
    int Workers() const { return workers; }
};

// The estimates of a run and what its report says of them.
struct CKernelDensityResult {
    KernelType kernel = KernelType::Normal;
    int calculation = 0;
    bool fixed = false;
    double bandwidth = 1.0;
    double secondBandwidth = 1.0;
    double divisor = 1.0;
    bool useWeight = false;
    bool useIntensity = false;
    bool separable = false;
    // The run's reference grid (its cells' centres), and the sets estimated
    // (the second for the dual; none when the routine made the set).
    const CPointSet* grid = nullptr;
    const CPointSet* set = nullptr;
    const CPointSet* secondSet = nullptr;
    int points = 0;
    int secondPoints = 0;
    // One value per cell: the scaled estimates (the dual's comparison).
    std::vector<double> estimates;
    // The second file's scaled estimates (the dual).
    std::vector<double> secondEstimates;
    // The sums of the raw estimates.
    double sum = 0.0;
    double secondSum = 0.0;
    // The note under the header when the estimates are 0 (empty otherwise).
    std::string note;
    // "Unable to compute relative density." when the cells' areas are not
    // known; empty otherwise.
    std::string densityWarning;
    // "Unknown calculation." (the estimates stay unscaled); empty otherwise.
    std::string message;
};

extern const CRowRoutineDefinition<CKernelDensitySettings, CKernelState, CKernelDensityResult> kKernelDensityRoutine;
extern const CRowRoutineDefinition<CKernelRatioSettings, CKernelState, CKernelDensityResult> kKernelRatioRoutine;

// The statistics.
CKernelDensityResult KernelDensity(
    const CRowRoutineInputs& inputs, const CKernelDensitySettings& settings, CExecutor& executor, CProgress& progress);
CKernelDensityResult KernelRatio(
    const CRowRoutineInputs& inputs, const CKernelRatioSettings& settings, CExecutor& executor, CProgress& progress);

// --- the steps the interpolated head-bang shares ---
// The single estimate of `set` (the file's data set when none), refused as
// the page's message when it cannot run.
CKernelState PrepareKernelDensity(
    const CRowRoutineInputs& inputs, const CKernelDensitySettings& settings, const CPointSet* set = nullptr);
std::vector<std::shared_ptr<CRowIterator>> KernelRowSources(const CKernelState& state);
void AddKernelRow(CKernelState& state, CDistanceRow& row, int source);
// The separable product, on the executor's workers, when the pass has no
// rows.
void ComputeSeparableKernel(CKernelState& state, CExecutor& executor);
CKernelDensityResult FinishKernelDensity(CKernelState& state);
// The grid output with the prefix in front of the file name.
void WriteKernelGrid(
    CRunOutputs& routine, const COutputSelection& output, const char* prefix, const CKernelDensityResult& result);
// The name of the kernel as the reports print it.
const char* KernelReportName(KernelType kernel);
// The view of an estimate's result: the header's lines, then (with a result)
// its messages, its rows and their head lines; a row is a cell's estimate,
// as `row` writes it.
CRowView KernelEstimateView(std::vector<std::string> header, const CKernelDensityResult* result,
    std::function<std::vector<std::string>(int first, int last)> windowHeader,
    std::string (*row)(const CKernelDensityResult&, int));

// Every estimate times W / sum, W the set's total weight for the flags (its
// count when unweighted). A sum of 0 leaves the estimates (all 0).
void ScaleToAbsolute(
    const CPointSet& set, std::vector<double>& estimates, double sum, bool useWeight, bool useIntensity);
// The smallest |second estimate| that still divides (ratio and log ratio).
double KernelRatioThreshold(const std::vector<double>& second);
