/*
 * Fits exponential smoothing to each area's series and writes the fitted values back into the data
 * store's cells. SmoothSimple and SmoothHolt both start with BuildSeries, which fills the shared
 * series, levels and trends once; the parallel searches then only read these. WriteSimple or
 * WriteHolt reruns the recurrence at the chosen constants to fill the cells, and the constants and
 * errors go to the parameters through SetResults. ComputeTrackingSignal reads the reseasonalised
 * values from the cells, so a smoothing must come before it.
 */
#include "routines/hotspots/AreaForecaster.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Executor.h"
#include "routines/hotspots/ForecastData.h"
#include "routines/hotspots/ForecastParams.h"

namespace {
// Steps run from 1 to 100, so a constant of 0, which would ignore the data, is not a candidate.
constexpr int kSteps = 100;
// Gammas handled together by the Holt kernel: independent recurrences that
// keep the processor's arithmetic units busy.
constexpr int kBlock = 8;
// Rounded up: 100 steps in blocks of 8 give 13 blocks, or 104 lanes, of which the last 4 are
// spare.
constexpr int kGammaBlocks = (kSteps + kBlock - 1) / kBlock;

// Multiplying, not adding 0.01 repeatedly, gives a step the same double wherever it is used, so
// the cells are written with exactly the constant that was searched.
double Constant(int step)
{
    return step * 0.01;
}

typedef double Vec4 __attribute__((vector_size(32)));

// The AVX2 and plain clones are chosen by a resolver that runs while the
// program is loaded, before a thread sanitizer's runtime exists: an
// instrumented resolver crashes there, so that build keeps the plain code.
#if defined(__SANITIZE_THREAD__)
#define HOLT_CLONES
#else
#define HOLT_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Eight Holt recurrences at once. Every lane computes exactly what the
// scalar recurrence computes (the same operations in the same order, no
// fused multiply-add), whichever instruction set the clone uses.
HOLT_CLONES void HoltBlock(const double* d, int n, double level0, double trend0, double alpha, const double* gammas,
                           double* sse)
{
    // Two vectors of four lanes hold the eight gammas; alpha is the same in all lanes.
    Vec4 g[2], og[2], level[2], trend[2], sum[2];
    const double oneMinusAlpha = 1.0 - alpha;
    // The first value only updates the starting level and trend; it is not scored, so errors count
    // from the second value on.
    const double start = alpha * d[0] + oneMinusAlpha * (level0 + trend0);
    for (int h = 0; h < 2; ++h) {
        for (int j = 0; j < 4; ++j) {
            g[h][j] = gammas[h * 4 + j];
            og[h][j] = 1.0 - gammas[h * 4 + j];
            // Starting from the caller's sums, not from zero, lets one candidate's error run on
            // over several areas.
            sum[h][j] = sse[h * 4 + j];
        }
        level[h] = Vec4{start, start, start, start};
        const Vec4 l0 = Vec4{level0, level0, level0, level0};
        const Vec4 b0 = Vec4{trend0, trend0, trend0, trend0};
        trend[h] = g[h] * (level[h] - l0) + og[h] * b0;
    }
    for (int t = 1; t < n; ++t) {
        const double x = d[t];
        const Vec4 dx = Vec4{x, x, x, x};
        const Vec4 a = Vec4{alpha, alpha, alpha, alpha};
        const Vec4 oa = Vec4{oneMinusAlpha, oneMinusAlpha, oneMinusAlpha, oneMinusAlpha};
        for (int h = 0; h < 2; ++h) {
            const Vec4 forecast = level[h] + trend[h];
            const Vec4 error = dx - forecast;
            sum[h] = sum[h] + error * error;
            const Vec4 next = a * dx + oa * forecast;
            // The trend needs the level from before this value, so level[h] may be replaced only
            // afterwards.
            trend[h] = g[h] * (next - level[h]) + og[h] * trend[h];
            level[h] = next;
        }
    }
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j)
            sse[h * 4 + j] = sum[h][j];
}

// The gammas of block b (the last block repeats gamma 1 beyond step 100).
void BlockGammas(int block, double* gammas)
{
    for (int j = 0; j < kBlock; ++j) {
        // Block 0 gives 0.01 to 0.08; block 12 covers steps 97 to 104, so its lanes hold 0.97 to
        // 1.00 and then 1.00 four more times. Callers must drop those repeated lanes.
        const int step = block * kBlock + j + 1;
        gammas[j] = Constant(step <= kSteps ? step : kSteps);
    }
}
} // namespace

// Only references are kept, so all three objects must outlive the forecaster. No series is built
// until the first smoothing call.
CAreaForecaster::CAreaForecaster(CForecastParams& params, CForecastData& data, CExecutor& executor)
    : m_params(params), m_data(data), m_executor(executor)
{
}

// Each value is compared with the level made from the values before it. For d = {10, 12, 11},
// level0 = 10 and alpha = 0.5 the level starts at 10, the errors are 2 and then 0 (the level has
// moved to 11), and the result is 4. It reads d[0] unconditionally, so n must be at least 1.
double CAreaForecaster::SimpleSse(const double* d, int n, double level0, double alpha)
{
    const double oneMinusAlpha = 1.0 - alpha;
    double level = alpha * d[0] + oneMinusAlpha * level0;
    double sse = 0.0;
    for (int t = 1; t < n; ++t) {
        const double error = d[t] - level;
        sse += error * error;
        level = alpha * d[t] + oneMinusAlpha * level;
    }
    return sse;
}

void CAreaForecaster::HoltSse(const double* d, int n, double level0, double trend0, double alpha, const double* gammas,
                              int count, double* sse)
{
    // Takes any number of gammas by padding the last block. With count = 10 the second block has
    // two real lanes; the other six repeat gammas[9], start at 0 and are not copied back.
    for (int start = 0; start < count; start += kBlock) {
        double g[kBlock], s[kBlock];
        const int take = count - start < kBlock ? count - start : kBlock;
        for (int j = 0; j < kBlock; ++j) {
            g[j] = gammas[start + (j < take ? j : take - 1)];
            s[j] = j < take ? sse[start + j] : 0.0;
        }
        HoltBlock(d, n, level0, trend0, alpha, g, s);
        for (int j = 0; j < take; ++j)
            sse[start + j] = s[j];
    }
}

double CAreaForecaster::Index(int area, int period) const
{
    // Level 0 uses the area's own indexes, any other level the set common to all areas. Where the
    // indexes are absent the factor is 1.0, which leaves counts unchanged in both directions.
    if (m_params.GetSettings().indexLevel == 0) {
        const auto* district = m_data.GetDistrictIndexes();
        return district && area < static_cast<int>(district->size()) ? (*district)[area][period - 1] : 1.0;
    }
    const auto* common = m_data.GetJurisdictionIndexes();
    return common ? (*common)[period - 1] : 1.0;
}

bool CAreaForecaster::BuildSeries()
{
    // The series is built once per object, and nothing here resets the flag: counts or indexes
    // changed later are not picked up by this forecaster.
    if (m_ready)
        return true;
    m_first = m_data.FirstSlot();
    m_n = m_data.ObservedLength();
    const int areas = m_data.GetAreaCount();
    // The starting trend reads d[5], so fewer than six observed slots cannot be fitted; this
    // refusal also returns false.
    if (m_n < 6 || areas <= 0)
        return false;
    try {
        m_d.assign(static_cast<std::size_t>(areas) * m_n, 0.0);
        m_level0.assign(static_cast<std::size_t>(areas), 0.0);
        m_trend0.assign(static_cast<std::size_t>(areas), 0.0);
    } catch (const std::bad_alloc&) {
        // The ready flag is still unset here, so a later call tries the allocation again.
        m_d.clear();
        return false;
    }
    for (int a = 0; a < areas; ++a) {
        double* d = &m_d[static_cast<std::size_t>(a) * m_n];
        for (int i = 0; i < m_n; ++i) {
            const int t = m_first + i;
            const double index = Index(a, m_data.SlotPeriod(t));
            // An index of zero or less gives 0 instead of a division by it; otherwise a count of
            // 12 with index 1.5 becomes 8.
            d[i] = index > 0.0 ? m_data.SlotCell(a, t).count / index : 0.0;
        }
        m_level0[a] = (d[0] + d[1] + d[2] + d[3]) / 4;
        // Values five slots apart, divided by 4.
        m_trend0[a] = (d[5] - d[0]) / 4;
    }
    m_ready = true;
    return true;
}

// Repeats the recurrence of SimpleSse at the chosen alpha. The smoothed value stored is the level
// after the slot's own value has been taken in.
void CAreaForecaster::WriteSimple(int area, double alpha)
{
    const double* d = &m_d[static_cast<std::size_t>(area) * m_n];
    const double oneMinusAlpha = 1.0 - alpha;
    double level = m_level0[area];
    for (int i = 0; i < m_n; ++i) {
        const int t = m_first + i;
        const int period = m_data.SlotPeriod(t);
        // Must be computed before the level is updated, as it is the one-step error the search
        // scored. The first slot gets 0, and the errors stay on the deseasonalised scale.
        const double error = i == 0 ? 0.0 : (d[i] - level) * (d[i] - level);
        level = alpha * d[i] + oneMinusAlpha * level;
        ForecastCell& cell = m_data.SlotCell(area, t);
        cell.deseasonalised = d[i];
        cell.smoothed = level;
        cell.reseasonalised = level * Index(area, period);
        cell.squaredError = error;
        // Periods run from 1 to P, and the modulo wraps the year: with 12 periods, period 12 is
        // followed by 1 and period 3 by 4.
        cell.forecast = level * Index(area, period % m_data.GetPeriods() + 1);
    }
}

// Unlike WriteSimple, this stores the forecast, not the level, as the smoothed value and measures
// errors on counts. Its sum also includes the first slot, so it is not comparable with the sum the
// search minimised on the deseasonalised series.
double CAreaForecaster::WriteHolt(int area, double alpha, double gamma)
{
    const double* d = &m_d[static_cast<std::size_t>(area) * m_n];
    const double oneMinusAlpha = 1.0 - alpha;
    const double oneMinusGamma = 1.0 - gamma;
    const double level0 = m_level0[area];
    const double trend0 = m_trend0[area];
    double level = alpha * d[0] + oneMinusAlpha * (level0 + trend0);
    double trend = gamma * (level - level0) + oneMinusGamma * trend0;
    double forecast = level + trend0;
    double sse = 0.0;
    for (int i = 0; i < m_n; ++i) {
        if (i > 0) {
            forecast = level + trend;
            // The new level is held in a separate variable because the trend update still needs
            // the old one.
            const double next = alpha * d[i] + oneMinusAlpha * forecast;
            trend = gamma * (next - level) + oneMinusGamma * trend;
            level = next;
        }
        const int t = m_first + i;
        const int period = m_data.SlotPeriod(t);
        ForecastCell& cell = m_data.SlotCell(area, t);
        const double reseasonalised = forecast * Index(area, period);
        const double error = (cell.count - reseasonalised) * (cell.count - reseasonalised);
        sse += error;
        cell.deseasonalised = d[i];
        cell.smoothed = forecast;
        cell.reseasonalised = reseasonalised;
        cell.holtLevel = level;
        cell.holtTrend = trend;
        cell.squaredError = error;
        // The forecast of the next period: the level and trend just made,
        // with the next period's index.
        cell.forecast = (level + trend) * Index(area, period % m_data.GetPeriods() + 1);
    }
    return sse;
}

bool CAreaForecaster::SmoothSimple()
{
    if (!BuildSeries())
        return false;
    const int areas = m_data.GetAreaCount();
    // A copy of the stored results is changed and handed back at the end, so fields this method
    // does not set keep their earlier values.
    ForecastResults results = m_params.GetResults();
    const double observed = static_cast<double>(areas) * m_n;
    if (m_params.GetSettings().parameterLevel == 1) {
        // One alpha for all: every candidate's sum runs over the areas in order.
        std::vector<double> sse(kSteps, 0.0);
        // Each candidate writes only its own element of sse, so the workers need no lock.
        m_executor.For(kSteps, [&](int k) {
            const double alpha = Constant(k + 1);
            double sum = 0.0;
            for (int a = 0; a < areas; ++a) {
                const double* d = &m_d[static_cast<std::size_t>(a) * m_n];
                const double oneMinusAlpha = 1.0 - alpha;
                double level = alpha * d[0] + oneMinusAlpha * m_level0[a];
                for (int t = 1; t < m_n; ++t) {
                    const double error = d[t] - level;
                    sum += error * error;
                    level = alpha * d[t] + oneMinusAlpha * level;
                }
            }
            sse[k] = sum;
        });
        int best = 0;
        // Picked serially after the parallel part; the strict comparison keeps the earlier,
        // smaller alpha on a tie.
        for (int k = 1; k < kSteps; ++k)
            if (sse[k] < sse[best])
                best = k;
        for (int a = 0; a < areas; ++a)
            WriteSimple(a, Constant(best + 1));
        results.simpleAlpha = Constant(best + 1);
        results.sse = sse[best];
        results.mse = results.sse / observed;
    } else {
        auto alphas = std::make_shared<std::vector<double>>(static_cast<std::size_t>(areas), 0.0);
        auto areaSse = std::make_shared<std::vector<double>>(static_cast<std::size_t>(areas), 0.0);
        // Here the areas are shared out: each call reads its own series and writes only its own
        // entries and cells.
        m_executor.For(areas, [&](int a) {
            const double* d = &m_d[static_cast<std::size_t>(a) * m_n];
            int best = 0;
            double bestSse = 0.0;
            for (int k = 0; k < kSteps; ++k) {
                const double sse = SimpleSse(d, m_n, m_level0[a], Constant(k + 1));
                if (k == 0 || sse < bestSse) {
                    best = k;
                    bestSse = sse;
                }
            }
            (*alphas)[a] = Constant(best + 1);
            (*areaSse)[a] = bestSse;
            WriteSimple(a, Constant(best + 1));
        });
        // Added in area order after the workers finish, so the rounding of the total does not
        // depend on their timing.
        double total = 0.0;
        for (int a = 0; a < areas; ++a)
            total += (*areaSse)[a];
        results.areaSimpleAlphas = alphas;
        results.areaSse = areaSse;
        results.sse = total;
        results.mse = total / observed;
    }
    m_params.SetResults(results);
    return true;
}

bool CAreaForecaster::SmoothHolt()
{
    if (!BuildSeries())
        return false;
    const int areas = m_data.GetAreaCount();
    ForecastResults results = m_params.GetResults();
    const double observed = static_cast<double>(areas) * m_n;
    if (m_params.GetSettings().parameterLevel == 1) {
        // One pair for all: the candidates (alpha rows, gamma blocks) are
        // shared out; each sums its errors over the areas in order.
        std::vector<double> sse(static_cast<std::size_t>(kSteps) * kSteps, 0.0);
        // There are 100 x 13 = 1300 work items. Item 27 is alpha row 2 (0.03) and gamma block 1
        // (0.09 to 0.16).
        m_executor.For(kSteps * kGammaBlocks, [&](int item) {
            const int k = item / kGammaBlocks;
            const int block = item % kGammaBlocks;
            double gammas[kBlock], sums[kBlock] = {};
            BlockGammas(block, gammas);
            for (int a = 0; a < areas; ++a)
                HoltBlock(&m_d[static_cast<std::size_t>(a) * m_n], m_n, m_level0[a], m_trend0[a], Constant(k + 1),
                          gammas, sums);
            // The second condition drops the padding lanes: block 12 stores only j = 0 to 3,
            // columns 96 to 99. Without it they would spill into the next alpha's row.
            for (int j = 0; j < kBlock && block * kBlock + j < kSteps; ++j)
                sse[static_cast<std::size_t>(k) * kSteps + block * kBlock + j] = sums[j];
        });
        std::size_t best = 0;
        for (std::size_t c = 1; c < sse.size(); ++c)
            if (sse[c] < sse[best])
                best = c;
        // Candidates lie row by row: index 1234 is row 12 and column 34, so alpha is 0.13 and
        // gamma 0.35. Scanning in this order makes ties go to the smaller alpha first, then the
        // smaller gamma.
        results.holtAlpha = Constant(static_cast<int>(best / kSteps) + 1);
        results.holtGamma = Constant(static_cast<int>(best % kSteps) + 1);
        for (int a = 0; a < areas; ++a)
            WriteHolt(a, results.holtAlpha, results.holtGamma);
    } else {
        auto alphas = std::make_shared<std::vector<double>>(static_cast<std::size_t>(areas), 0.0);
        auto gammas = std::make_shared<std::vector<double>>(static_cast<std::size_t>(areas), 0.0);
        auto areaSse = std::make_shared<std::vector<double>>(static_cast<std::size_t>(areas), 0.0);
        m_executor.For(areas, [&](int a) {
            const double* d = &m_d[static_cast<std::size_t>(a) * m_n];
            int bestK = 0, bestM = 0;
            double bestSse = 0.0;
            bool first = true;
            for (int k = 0; k < kSteps; ++k)
                for (int block = 0; block < kGammaBlocks; ++block) {
                    // The sums start at zero for every block, since each area is scored by itself
                    // here.
                    double g[kBlock], sums[kBlock] = {};
                    BlockGammas(block, g);
                    HoltBlock(d, m_n, m_level0[a], m_trend0[a], Constant(k + 1), g, sums);
                    // Visits alphas, then gammas, in rising order and skips the padding lanes, so
                    // ties resolve as in the shared search.
                    for (int j = 0; j < kBlock && block * kBlock + j < kSteps; ++j)
                        if (first || sums[j] < bestSse) {
                            first = false;
                            bestSse = sums[j];
                            bestK = k;
                            bestM = block * kBlock + j;
                        }
                }
            (*alphas)[a] = Constant(bestK + 1);
            (*gammas)[a] = Constant(bestM + 1);
            (*areaSse)[a] = WriteHolt(a, Constant(bestK + 1), Constant(bestM + 1));
        });
        results.areaHoltAlphas = alphas;
        results.areaHoltGammas = gammas;
        results.areaSse = areaSse;
    }
    // The reported error is measured on counts, over every area and slot.
    double total = 0.0;
    // Read back from the cells, so WriteHolt must have run for every area, whichever branch was
    // taken.
    for (int a = 0; a < areas; ++a)
        for (int i = 0; i < m_n; ++i)
            total += m_data.SlotCell(a, m_first + i).squaredError;
    results.sse = total;
    results.mse = total / observed;
    m_params.SetResults(results);
    return true;
}

// Smooths the signed and the absolute error separately and compares them: errors of one sign push
// the ratio towards 1, while alternating ones cancel. With both constants 0.1, errors 2 and then
// -4 give 1.4 and 2.2, a ratio of about 0.64; a threshold of 0.5 then trips with 1.
bool CAreaForecaster::ComputeTrackingSignal(double alphaT, double betaT, double threshold)
{
    const int first = m_data.FirstSlot();
    const int last = m_data.LastSlot();
    for (int a = 0; a < m_data.GetAreaCount(); ++a) {
        double smoothedError = 0.0, smoothedAbsolute = 0.0;
        for (int t = first; t <= last; ++t) {
            ForecastCell& cell = m_data.SlotCell(a, t);
            const double error = cell.count - cell.reseasonalised;
            // The first slot seeds both averages with its own error, so each area starts afresh.
            if (t == first) {
                smoothedError = error;
                smoothedAbsolute = std::fabs(error);
            } else {
                smoothedError = alphaT * error + (1.0 - alphaT) * smoothedError;
                smoothedAbsolute = betaT * std::fabs(error) + (1.0 - betaT) * smoothedAbsolute;
            }
            // Avoids dividing 0 by 0 after a perfect fit; the small value also carries into the
            // next slot's average.
            if (smoothedAbsolute == 0.0)
                smoothedAbsolute = 0.001;
            cell.trigg = std::fabs(smoothedError / smoothedAbsolute);
            // A ratio equal to the threshold does not trip. Otherwise the sign tells the
            // direction: 1 when counts run above the fitted values, -1 when below.
            cell.signalTrip = cell.trigg <= threshold ? 0 : smoothedError < 0.0 ? -1 : 1;
        }
    }
    return true;
}
