/*
 * Turns origin-destination pairs into an empirical distance-decay curve and saves it as a
 * calibration file, on a detached thread that outlives its dialog if need be. The caller attaches
 * an owner and inputs, then starts the worker, whose run reads the pairs, hands them to the
 * calibration with an executor and reports the outcome. One mutex covers the owner pointer and the
 * inputs, and it is held during each call to the owner, so detaching cannot cross a report. The
 * stop flag is atomic and read without the lock. Separate helpers choose adaptive kernel widths
 * and the tick spacing of a graph.
 */
#include "routines/common/DecayCalibration.h"
#include "platform/Executor.h"
#include "platform/System.h"

#include <algorithm>
#include <cmath>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SyncFactories.h"
#include "platform/HostServices.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/KernelFunctions.h"

// With absolute differences 1, 2, 3 and 4, k = 2.7 and 2 bins, K is 2, the wanted reach is 2 and
// the step is 4 / (2 x 2) = 1, so w goes 0, 1, 2 and the result is 2.
double CalibrationAdaptiveWidth(const std::vector<double>& differences, double k, unsigned bins)
{
    const std::size_t n = differences.size();
    const double truncated = std::trunc(k);
    const std::size_t K = truncated <= 0.0 ? 0 : std::min(n, static_cast<std::size_t>(truncated));
    if (K == 0 || n == 0)
        return 1.0;
    // At least K differences lie within w once w reaches the K-th smallest
    // |difference|: selected, not sorted; the width is still accumulated
    // step by step, so it is the same number.
    thread_local std::vector<double> a;
    // The buffer belongs to the thread and keeps its memory from bin to bin; every element is
    // overwritten before it is read, so nothing carries over from the last bin.
    a.resize(n);
    for (std::size_t j = 0; j < n; ++j)
        a[j] = std::fabs(differences[j]);
    const double largest = *std::max_element(a.begin(), a.end());
    // K is at least 1 and at most n here, so index K - 1 exists and holds the K-th smallest value
    // after the partial ordering.
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(K - 1), a.end());
    const double wanted = a[K - 1];
    const double step = largest / (2.0 * bins);
    // The limit lies well above the 2 x bins steps needed, because rounding in the accumulated sum
    // can leave w just short of the largest difference and call for one more step.
    double w = 0.0;
    // About 2 x bins steps reach the largest difference.
    for (std::size_t guard = 0; guard < 4u * bins + 16u && w < wanted; ++guard)
        w += step;
    // w stays 0 when the K nearest differences are all 0; 1.0 then stands in, so the estimate is
    // not given a width of zero.
    return w == 0.0 ? 1.0 : w;
}

const CFieldTable<CKernelParams>& CKernelParams::Fields()
{
    using P = CKernelParams;
    // Built once, on first use. The kernel's own rows are woven between those of this dialog
    // because the table's order is the order of the saved keys; moving a row changes the saved
    // layout.
    static const CFieldTable<P> table = [] {
        const CKernelRows<P> kernel = KernelRows(&P::kernel, CKernelKeys {"Kernel", false, ""},
            CKernelControls {IDC_KP_INTERVAL, IDC_KP_MIN_SAMPLE, IDC_KP_BANDWIDTH, IDC_KP_METHOD, IDC_KP_OUT_UNIT,
                IDC_KP_INTERVAL_UNIT});
        return CFieldTable<P> {
            Field("IntervalDistance", IDC_KP_BIN_DISTANCE, &P::binDistance),
            kernel[KernelRow::Interval],
            kernel[KernelRow::MinSample],
            Field("IntervalChoice", IDC_KP_BINS_BY, &P::binsBy),
            Field("IntervalDistUnit", IDC_KP_BIN_DISTANCE_UNIT, &P::binDistanceUnit),
            kernel[KernelRow::Bandwidth],
            Field("KernelCalculate", IDC_KP_CALCULATE, &P::calculation),
            kernel[KernelRow::Method],
            Field("KernelNumInterval", IDC_KP_NUM_BINS, &P::binCount),
            kernel[KernelRow::OutUnit],
            kernel[KernelRow::Unit],
        };
    }();
    return table;
}

std::string CalibrateDecay(const CPointSet& pairs, const CKernelParams& params, const std::string& outputFile,
    int outputType, CExecutor& executor, CCalibrationProgress& progress)
{
    const CKernelSettings& kernel = params.kernel;
    const int n = pairs.GetCount();
    if (n <= 0)
        return "No origin/destination pairs found!";
    // The output is checked before any distance is worked out, so a bad file name or type costs no
    // computation.
    if (outputFile.empty() || (outputType != 1 && outputType != 128))
        return "Unable to create output file!";
    progress.Status("Calculating distances, please wait...");
    std::vector<double> distances(static_cast<std::size_t>(n));
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
        const CDataPoint* p = pairs.GetPoint(j);
        // The destination travels in the point's weight and intensity, so the two are coordinates
        // here and not quantities.
        distances[static_cast<std::size_t>(j)] = pairs.Distance(p->x, p->y, p->weight, p->intensity);
        largest = std::max(largest, distances[static_cast<std::size_t>(j)]);
    }
    progress.Progress(15);
    double bandwidth = 0.0, outputFactor = 1.0, metres = 1.0, binWidth = 0.0;
    unsigned bins = 0;
    // An unknown unit may make the factor lookup throw; the text then becomes the result, like the
    // other refusals here.
    try {
        bandwidth = kernel.interval * pairs.GetUnitFactor(static_cast<int>(kernel.intervalUnit));
        outputFactor = pairs.GetUnitFactor(static_cast<int>(kernel.outUnit));
        metres = pairs.GetUnitFactor(OUT_METRES);
        if (params.binsBy == BinsBy::Count) {
            if (params.binCount < 1)
                return "The number of bins must be at least 1.";
            bins = static_cast<unsigned>(params.binCount);
            // Bins start at 0 and the last lies one width short of the largest distance: 10 with 5
            // bins gives a width of 2 and bins at 0, 2, 4, 6 and 8.
            binWidth = largest / bins;
        } else {
            binWidth = params.binDistance * pairs.GetUnitFactor(static_cast<int>(params.binDistanceUnit));
            // Written as a negated comparison so that a width that is not a number is refused too.
            if (!(binWidth > 0.0) || !std::isfinite(binWidth))
                return "The distance between bins must be greater than 0.";
            // A largest distance of 10 with a width of 3 gives trunc(3.33) = 3 bins, at 0, 3 and
            // 6. Counts from 4e9 up become 0, since they may not fit in unsigned, and are refused
            // below.
            const double count = std::trunc(largest / binWidth);
            bins = count >= 4e9 ? 0u : static_cast<unsigned>(count);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    // Only a fixed bandwidth uses this value; an adaptive one gets its width bin by bin from the
    // minimum sample.
    if (kernel.IsFixed() && !(bandwidth > 0.0 && std::isfinite(bandwidth)))
        return "The interval of a fixed bandwidth must be greater than 0.";
    if (bins == 0)
        return "No bins: the distance between bins is larger than the largest distance.";
    progress.Status("Performing kernel density interpolation, please wait...");
    std::vector<double> binDistances(bins), densities(bins);
    for (unsigned i = 0; i < bins; ++i)
        binDistances[i] = i * binWidth;
    // Safe to run for several bins at once only because each worker brings its own differences
    // buffer and writes no density but that of its bin.
    auto densityOf = [&](unsigned i, std::vector<double>& differences) {
        for (int j = 0; j < n; ++j)
            differences[static_cast<std::size_t>(j)] = distances[static_cast<std::size_t>(j)] - binDistances[i];
        const double h = !kernel.IsFixed() ? CalibrationAdaptiveWidth(differences, kernel.minSample, bins) : bandwidth;
        densities[i] = KernelEstimate(static_cast<int>(kernel.kernel), n, differences.data(), nullptr, h, outputFactor);
    };
    // Bins in groups: the workers share a group's bins; between groups the
    // progress moves and a stop is seen.
    const unsigned workers = std::max(1u, std::min(static_cast<unsigned>(executor.Workers()), 64u));
    // At least four bins per worker, and more than a tenth of all bins, so there are at most ten
    // groups: 100 bins and 4 workers give groups of 16.
    const unsigned group = std::max(4u * workers, bins / 10u + 1u);
    int stepped = 0;
    for (unsigned first = 0; first < bins; first += group) {
        if (progress.Stopping())
            return std::string();
        // The bins cover the 75 steps from 15 to 90. With 100 bins, the group starting at bin 16
        // brings the count to floor(12.0) = 12; the call for 90 below makes up what the last group
        // leaves.
        const int wanted = static_cast<int>(std::floor(75.0 * first / bins));
        for (; stepped < wanted; ++stepped)
            progress.Step();
        const unsigned last = std::min(bins, first + group);
        // Workers claim bins from a shared counter, so a slow bin does not hold up the others. The
        // counter and the lambda live only for this group, so For must not return before its calls
        // have ended.
        std::atomic<unsigned> next{first};
        auto work = [&] {
            std::vector<double> differences(static_cast<std::size_t>(n));
            for (unsigned i = next.fetch_add(1); i < last && !progress.Stopping(); i = next.fetch_add(1))
                densityOf(i, differences);
        };
        const unsigned count = std::min(workers, last - first);
        executor.For(static_cast<int>(count), [&](int) { work(); });
    }
    // A stop gives the same empty text as success; the worker tells them apart by its stop flag
    // and then reports no end to the owner.
    if (progress.Stopping())
        return std::string();
    progress.Progress(90);
    progress.Status("Normalize results, please wait...");
    double sum = 0.0;
    for (double d : densities)
        sum += d;
    // Densities 1 and 3 from 8 pairs become 2 and 6 as absolute values (sum 8), or 0.25 and 0.75
    // as probabilities (sum 1). Any other choice keeps them as they are, and a sum of 0 is not
    // divided by.
    if (sum != 0.0) {
        if (params.calculation == DensityCalculation::Absolute)
            for (double& d : densities)
                d = d * n / sum;
        else if (params.calculation == DensityCalculation::Probabilities)
            for (double& d : densities)
                d /= sum;
    }
    progress.Progress(95);
    progress.Status("Saving results, please wait...");
    std::string error;
    if (!WriteCalibrationFile(outputFile, outputType, binDistances.data(), densities.data(), static_cast<int>(bins), n,
            largest, outputFactor, metres, static_cast<int>(kernel.outUnit), &error)) {
        // The function is not there: a scripted session ends with status 3.
        NoteWriteFailure();
        return error.empty() ? std::string("Unable to create output file!") : "Unable to create output file! " + error;
    }
    progress.Progress(100);
    progress.Status("Done!");
    return std::string();
}

std::unique_ptr<CPointSet> ReadCalibrationPairs(const CCalibrationInputs& inputs)
{
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    // The radio index picks the coordinate code; an index outside the table passes 3 instead of
    // reading past its end.
    const int code = inputs.coordinateIndex >= 0 && inputs.coordinateIndex < 3 ? kCodes[inputs.coordinateIndex] : 3;
    CMultiFileSource source(inputs.files, code, inputs.distanceType, inputs.dataUnit, TIME_DAYS);
    auto set = std::make_unique<CPointSet>(source);
    if (set->GetCount() == 0)
        return nullptr;
    return set;
}

// --- the worker ------------------------------------------------------------------------

CJtcCalibrationThread::CJtcCalibrationThread() : m_lock(CreateNamedMutex("CJtcCalibrationThreadMutex", this)) {}

CJtcCalibrationThread::~CJtcCalibrationThread() = default;

// Since reports hold the same lock, once another thread's call with null returns, no report is
// running and none will follow, and the owner can be destroyed.
void CJtcCalibrationThread::SetOwner(CCalibrationOwner* owner)
{
    CSingleLock lock(m_lock.get(), true);
    m_owner = owner;
}

// Has to come before Start: the run takes its copy of the pointer once, and later inputs do not
// reach it.
void CJtcCalibrationThread::SetInputs(std::shared_ptr<const CCalibrationInputs> inputs)
{
    CSingleLock lock(m_lock.get(), true);
    m_inputs = std::move(inputs);
}

void CJtcCalibrationThread::Stop()
{
    SetOwner(nullptr);
    // Nothing sets the flag back, so a stopped worker stays stopped; a new calibration needs a new
    // object.
    m_stop.store(true);
}

bool CJtcCalibrationThread::Start()
{
    try {
        // The captured pointer keeps the object alive after its creator lets go. The object must
        // already be held by a shared_ptr, or shared_from_this throws and Start returns false.
        CExecutor::Detach([self = shared_from_this()] { self->Run(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Forwards the steps to the owner while one is attached.
class OwnerProgress : public CCalibrationProgress {
public:
    // Holds a reference to the worker's owner pointer, not a copy, so a detachment in the middle
    // of a run is seen at the next report.
    OwnerProgress(CMutex& lock, CCalibrationOwner*& owner, const std::atomic<bool>& stop)
        : m_lock(lock), m_owner(owner), m_stop(stop)
    {
    }
    void Progress(int percent) override
    {
        CSingleLock lock(&m_lock, true);
        if (m_owner)
            m_owner->SetProgress(percent);
    }
    void Step() override
    {
        CSingleLock lock(&m_lock, true);
        if (m_owner)
            m_owner->StepProgress();
    }
    void Status(const std::string& text) override
    {
        CSingleLock lock(&m_lock, true);
        if (m_owner)
            m_owner->SetStatusText(text);
    }
    bool Stopping() const override { return m_stop.load(); }

private:
    CMutex& m_lock;
    CCalibrationOwner*& m_owner;
    const std::atomic<bool>& m_stop;
};
} // namespace

void CJtcCalibrationThread::Run()
{
    OwnerProgress progress(*m_lock, m_owner, m_stop);
    progress.Progress(0);
    progress.Status("Reading data, please wait...");
    std::shared_ptr<const CCalibrationInputs> inputs;
    {
        // The copied pointer keeps these inputs alive and unchanged for the run without holding
        // the lock while files are read.
        CSingleLock lock(m_lock.get(), true);
        inputs = m_inputs;
    }
    std::string error;
    if (!inputs) {
        error = "Insufficient data! Please try again.";
    } else {
        std::unique_ptr<CPointSet> pairs;
        try {
            pairs = ReadCalibrationPairs(*inputs);
        } catch (const std::exception& e) {
            // The reason, never a silent success.
            error = std::string("Unable to read the origin/destination pairs: ") + e.what();
        }
        if (error.empty()) {
            if (!pairs) {
                error = "No origin/destination pairs found!";
            } else {
                progress.Progress(5);
                try {
                    // The calibration's workers: this thread and the kernel's count.
                    CExecutor executor(inputs->kernel.threads);
                    error = CalibrateDecay(
                        *pairs, inputs->kernel, inputs->outputFile, inputs->outputType, executor, progress);
                } catch (const std::exception& e) {
                    error = e.what(); // a worker's failure, never a silent success
                }
            }
        }
    }
    {
        CSingleLock lock(m_lock.get(), true);
        // Tested under the lock, so an owner detached or a stop already requested gets no Finished
        // call.
        if (m_owner && !m_stop.load())
            m_owner->Finished(error);
    }
    // Set last, after the owner has been told, so whoever sees it knows that no further report
    // will come.
    m_ended.store(true);
}

// A range of 72 gives ceil(7.2) = 8 with no decimals; 0.3 takes one power of ten and gives ceil(3)
// / 100 = 0.03 with 2 decimals; 2 takes none and gives 0.2 with 1 decimal.
void GraphTick(double range, double& tick, int& decimals)
{
    if (range > 50.0) {
        tick = std::ceil(range * 0.1);
        decimals = 0;
    } else if (range > 15.0) {
        tick = 5.0;
        decimals = 0;
    } else if (range > 3.0) {
        tick = 1.0;
        decimals = 0;
    } else {
        double p = 1.0;
        int k = 0;
        while (range > 0.0 && range <= 1.0 && p * range <= 1.0) {
            p *= 10.0;
            ++k;
        }
        tick = std::ceil(p * range) / (10.0 * p);
        decimals = k + 1;
    }
}
