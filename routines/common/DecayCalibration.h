#pragma once
// Calibration of an empirical distance-decay curve from origin-destination
// pairs: the pairs' distances are smoothed by a one-dimensional kernel
// density estimate at evenly spaced distance bins, optionally normalised,
// and written as a calibration file (DecayFunction.h). The work runs on a
// worker thread of its own (no routine of a run), which reports to an owner
// (the progress dialog) under its lock while the owner is attached, and ends
// with its work or when stopped between bins.
//
// No Qt here.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/calc/SettingsFields.h"
#include "data/formats/InputFileSet.h"
#include "platform/SyncObjects.h"
#include "routines/common/KernelParams.h"

class CExecutor;
class CPointSet;

// The kernel parameters dialog of a calibration: its template and controls.
enum : int {
    IDD_KERNEL_PARAMS = 165,
    IDC_KP_NUM_BINS = 1216,
    IDC_KP_METHOD = 1255,
    IDC_KP_BANDWIDTH = 1256,
    IDC_KP_MIN_SAMPLE = 1257,
    IDC_KP_INTERVAL = 1258,
    IDC_KP_INTERVAL_UNIT = 1259,
    IDC_KP_OUT_UNIT = 1260,
    IDC_KP_CALCULATE = 1261,
    IDC_KP_BIN_DISTANCE = 1262,
    IDC_KP_BIN_DISTANCE_UNIT = 1263,
    IDC_KP_BINS_BY = 1264,
};

// How the distance bins are given.
enum class BinsBy : int { Count = 0, Distance = 1 };
// Its values, first to last.
constexpr std::pair<BinsBy, BinsBy> ChoicesOf(BinsBy)
{
    return {BinsBy::Count, BinsBy::Distance};
}

// The kernel and the bins of a calibration (the kernel parameters dialog;
// the interpolated head-bang takes its kernel and calculation too).
struct CKernelParams {
    // A fixed bandwidth of a quarter mile by default.
    CKernelSettings kernel{KernelType::Normal, Bandwidth::Fixed, 100.0, 0.25, MeasureUnit::Miles, MeasureUnit::Miles};
    DensityCalculation calculation = DensityCalculation::Relative;
    BinsBy binsBy = BinsBy::Count;
    int binCount = 100;
    double binDistance = 0.25;
    MeasureUnit binDistanceUnit = MeasureUnit::Miles;
    // Workers over the bins of the calibration thread's executor (0: the
    // processors); not on the dialog.
    int threads = 0;

    // Every value with its key (after the owner's prefix) and control, in
    // the order the keys are written.
    static const CFieldTable<CKernelParams>& Fields();
};

// What a calibration reads: the pairs' files with origin X, origin Y,
// destination X and destination Y in variable slots 0..3, the coordinate
// system as the select dialog's radio index (0 spherical, 1 projected,
// 2 directions) and the data unit as its radio index (0 degrees .. 5
// nautical miles); the kernel; the output file and type (1 text, 128 dBase).
struct CCalibrationInputs {
    CInputFileSet files;
    int coordinateIndex = 0;
    int distanceType = 0;
    int dataUnit = 0;
    CKernelParams kernel;
    std::string outputFile;
    int outputType = 0;
};

// What the worker tells its owner (called on the worker thread, under the
// worker's lock, only while the owner is attached).
class CCalibrationOwner {
public:
    virtual ~CCalibrationOwner() = default;
    virtual void SetProgress(int percent) = 0;
    virtual void StepProgress() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // The end: an empty text for success, else the reason.
    virtual void Finished(const std::string& error) = 0;
};

// Reports of the calibration steps (the worker forwards them to its owner).
class CCalibrationProgress {
public:
    virtual ~CCalibrationProgress() = default;
    virtual void Progress(int percent) = 0;
    virtual void Step() = 0;
    virtual void Status(const std::string& text) = 0;
    // True once the calibration is to stop (read between bins).
    virtual bool Stopping() const = 0;
};

// The adaptive width of one bin: the first multiple of step (the largest
// |difference| / (2 x bins), accumulated) within which at least k = trunc(k)
// (at most n) absolute differences lie; 1.0 for a width of 0.
double CalibrationAdaptiveWidth(const std::vector<double>& differences, double k, unsigned bins);

// The calibration of the pairs' point set (origins as x, y, destinations as
// weight and intensity): distances, bins, densities, normalisation and the
// file. An empty text on success, else the reason (nothing is written then,
// and nothing either when stopped). The bins are shared out among the
// executor's workers (64 at most).
std::string CalibrateDecay(const CPointSet& pairs, const CKernelParams& params, const std::string& outputFile,
    int outputType, CExecutor& executor, CCalibrationProgress& progress);

// The pairs of the inputs as a point set (none without records); the
// reading's exceptions pass to the caller.
std::unique_ptr<CPointSet> ReadCalibrationPairs(const CCalibrationInputs& inputs);

class CJtcCalibrationThread : public std::enable_shared_from_this<CJtcCalibrationThread> {
public:
    CJtcCalibrationThread();
    ~CJtcCalibrationThread();

    // Under the lock.
    void SetOwner(CCalibrationOwner* owner);
    void SetInputs(std::shared_ptr<const CCalibrationInputs> inputs);
    // Detaches the owner, then asks the work to stop between bins.
    void Stop();
    // Starts the work on a thread of its own, which keeps the worker alive
    // until it ends; false when the thread cannot be made.
    bool Start();
    bool IsStopping() const { return m_stop.load(); }
    // The work has ended (tests).
    bool HasEnded() const { return m_ended.load(); }

private:
    void Run();

    CCalibrationOwner* m_owner = nullptr;
    std::shared_ptr<const CCalibrationInputs> m_inputs;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::unique_ptr<CMutex> m_lock; // "CJtcCalibrationThreadMutex"
};

// The tick of the likelihood graph for a range r of distances (output units):
// r > 50: ceil(r / 10), 0 decimals; 15 < r <= 50: 5; 3 < r <= 15: 1;
// otherwise a power of ten p with p r > 1 (for r <= 1), tick ceil(p r) /
// (10 p) with one more decimal than the powers taken.
void GraphTick(double range, double& tick, int& decimals);
