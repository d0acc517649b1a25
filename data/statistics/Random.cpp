#include "data/statistics/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "data/SpatialException.h"
#include "data/statistics/QuickLog.h"
#include "data/statistics/Statistics.h"

namespace {

// ---------------------------------------------------------------- generator constants

using namespace random_detail;
constexpr int kTableSize = CRandomGenerator::kTableSize;
constexpr int kWarmUp = 8;

// Fills the shuffle table: kWarmUp discarded steps, then kTableSize steps that
// fill the table from its last entry down; the first entry becomes the last output.
void FillShuffleTable(long& state, long& last, long* table)
{
    for (int j = kTableSize + kWarmUp - 1; j >= 0; --j) {
        state = ParkMillerNext(state);
        if (j < kTableSize)
            table[j] = state;
    }
    last = table[0];
}

// The one stream shared by UniformDeviate, ExponentialDeviate and NormalDeviate.
// g_deviateLock guards every member and the caller's seed variable while a draw
// runs; NormalDeviate holds it across both uniform draws and the kept value.
std::mutex g_deviateLock;
long g_last = 0;  // 0 until the table is filled
long g_table[kTableSize] = {};
bool g_haveKept = false;
float g_kept = 0.0f;

double UniformDeviateLocked(long* seed)
{
    if (*seed <= 0 || g_last == 0) {
        // max(1, -seed), kept within the generator's range.
        long start = *seed < 0 ? -(*seed % kModulus) : 0;
        if (start < 1)
            start = 1;
        *seed = start;
        FillShuffleTable(*seed, g_last, g_table);
    }
    return ShuffledDraw(*seed, g_last, g_table, kTableSize);
}

}  // namespace

// ================================================================ random numbers

double UniformDeviate(long* seed)
{
    std::lock_guard<std::mutex> lock(g_deviateLock);
    return UniformDeviateLocked(seed);
}

double ExponentialDeviate(long* seed)
{
    std::lock_guard<std::mutex> lock(g_deviateLock);
    double u;
    do
        u = UniformDeviateLocked(seed);
    while (u == 0.0);
    return -std::log(u);
}

double NormalDeviate(long* seed)
{
    std::lock_guard<std::mutex> lock(g_deviateLock);
    if (*seed < 0)
        g_haveKept = false;
    if (g_haveKept) {
        g_haveKept = false;
        return g_kept;
    }
    float p, q, s;
    do {
        p = static_cast<float>(2.0 * UniformDeviateLocked(seed) - 1.0);
        q = static_cast<float>(2.0 * UniformDeviateLocked(seed) - 1.0);
        s = p * p + q * q;
    } while (s >= 1.0f || s == 0.0f);
    const double f = std::sqrt(-2.0 * std::log(static_cast<double>(s)) / s);
    g_kept = static_cast<float>(p * f);
    g_haveKept = true;
    return q * f;
}

void ResetDeviateState()
{
    std::lock_guard<std::mutex> lock(g_deviateLock);
    g_last = 0;
    std::fill(std::begin(g_table), std::end(g_table), 0L);
    g_haveKept = false;
    g_kept = 0.0f;
}

void CRandomGenerator::Seed(long seed)
{
    m_state = seed <= 0 ? 1 : seed;
    FillShuffleTable(m_state, m_last, m_table);
    m_metropolis = 0.0;
}

const CRandomGenerator::CGammaShape& CRandomGenerator::GammaShape(double a)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    if (m_gammaShapes.empty())
        m_gammaShapes.resize(std::size_t(1) << kGammaShapeBits);
    CGammaShape& shape = m_gammaShapes[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kGammaShapeBits)];
    if (shape.a == a)
        return shape;
    const double e = std::numbers::e;
    shape.a = a;
    shape.c1 = a - 1.0;
    shape.s = a < 2.0 ? 0.0 : 2.0 - a;
    shape.k = std::pow(shape.c1 / e, 2.0 * shape.c1 / 3.0);
    const double m = (shape.s + a) / 2.0 + 1.0;
    const double d = std::sqrt(m * m - 3.0 * shape.s);
    double r1 = m - d;
    if (r1 - shape.s > -1e-12 && r1 - shape.s < 0.0)
        r1 = shape.s;
    const double r2 = m + d;
    const double s = shape.s, c1 = shape.c1;
    const auto bound = [&](double r) { return r * std::pow(r - s, c1 / 3.0) * std::exp(-(r - s) / 3.0); };
    shape.v1 = bound(r1);
    shape.v2 = bound(r2);
    shape.power = 2.0 * c1 / 3.0;
    return shape;
}

double CRandomGenerator::Gamma(double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0))
        return 0.0;
    const double e = std::numbers::e;
    double x = 0.0;
    if (a < 1.0) {
        // Ahrens and Dieter (GS).
        for (;;) {
            const double u1 = Uniform();
            const double u2 = Uniform();
            // Each acceptance test by quick logarithms where they decide (see
            // QuickAtMostExp), with the library's exp or pow otherwise.
            if (u1 <= e / (e + a)) {
                x = std::pow((e + a) * u1 / e, 1.0 / a);
                const std::optional<bool> quick = QuickAtMostExp(u2, -x, 0.0);
                if (quick ? *quick : u2 <= std::exp(-x))
                    break;
            } else {
                x = -std::log(std::max((1.0 - u1) * (e + a) / (e * a), 1e-10));
                const double power = a - 1.0, logX = g_quickLog(x), t = power * logX;
                const std::optional<bool> quick =
                    QuickAtMostExp(u2, t, std::fabs(power) * CQuickLog::Bound(logX) + 0x1p-52 * std::fabs(t));
                if (quick ? *quick : u2 <= std::pow(x, a - 1.0))
                    break;
            }
        }
    } else if (a <= 10.0) {
        // Generalised ratio of uniforms (exponent 1/2) on the shifted variable
        // x = y + s: (u, v) uniform on [0, K] x [V1, V2], x = v / sqrt(u),
        // accepted when u <= f(x - s)^(2/3) with f(y) = y^c1 exp(-y).
        const CGammaShape& shape = GammaShape(a);
        const double s = shape.s;
        const double k = shape.k;
        const double v1 = shape.v1;
        const double v2 = shape.v2;
        for (;;) {
            const double u = Uniform() * k;
            const double v = v1 + Uniform() * (v2 - v1);
            const double candidate = v / std::sqrt(u);
            if (candidate <= s)
                continue;
            const double y = candidate - s;
            if (RatioOfUniformsAccepts(y, shape.power, u)) {
                x = y;
                break;
            }
        }
    } else {
        // Cheng and Feast (GKM3; with a > 10 always the parallelogram form).
        const double c1 = a - 1.0;
        const double c2 = (a - 1.0 / (6.0 * a)) / c1;
        const double c3 = 2.0 / c1;
        const double c4 = c3 + 2.0;
        const double c5 = 1.0 / std::sqrt(a);
        for (;;) {
            double u1, u2;
            do {
                u1 = Uniform();
                u2 = Uniform();
                u1 = u2 + c5 * (1.0 - 1.86 * u1);
            } while (!(u1 > 0.0 && u1 < 1.0));
            const double w = c2 * u2 / u1;
            if (c3 * u1 + w + 1.0 / w <= c4
                || c3 * std::log(std::max(u1, 1e-10)) - std::log(std::max(w, 1e-10)) + w < 1.0) {
                x = c1 * w;
                break;
            }
        }
    }
    return x / b;
}

double CRandomGenerator::MetropolisStep()
{
    const double proposal = std::fabs(m_metropolis + 2.0 * Uniform() - 1.0);
    const double ratio = std::exp(-(proposal - m_metropolis));
    if (ratio >= 1.0 || Uniform() < ratio)
        m_metropolis = proposal;
    return m_metropolis;
}
