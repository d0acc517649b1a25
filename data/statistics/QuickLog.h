#pragma once
// A natural logarithm quicker than the library's, with a proven bound on its
// distance from the exact one, for tests that need the library's value only
// when they are close to their edge.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

// ln x for a finite x > 0 that is not subnormal (anything else gives NaN),
// from x = 2^e m (m in [1, 2)), a table of 1 / c_i for the 128 centres c_i of
// m's leading seven bits and of ln c_i = -ln(1 / c_i), and ln(1 + r) = r -
// r^2/2 + r^3/3 - r^4/4 for r = m / c_i - 1 (|r| <= 2^-8 (1 + 2^-52)). Its
// distance from the exact logarithm is at most Bound(value): 2^-41 + 2^-49
// (|value| + 1), from the series' remainder |r|^5 / 4 <= 2^-42, each table
// entry within an ulp of ln c_i (< 2^-52), e ln 2 within 2^-53 |e ln 2| + |e|
// 2^-60, the rounding of r (m times the stored 1 / c_i, itself within 2^-53
// of 1 / c_i, with one rounding) and the series' and the sum's few
// operations, each within 2^-53 of its result.
class CQuickLog {
public:
    CQuickLog()
    {
        for (int i = 0; i < kEntries; ++i) {
            const double centre = 1.0 + (i + 0.5) / kEntries;
            m_inverse[i] = 1.0 / centre;
            m_log[i] = -std::log(m_inverse[i]);
        }
    }

    double operator()(double x) const
    {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const std::uint64_t biased = bits >> 52; // the sign is 0 for x > 0
        if (biased == 0 || biased >= 2047)
            return std::numeric_limits<double>::quiet_NaN(); // 0, subnormal, negative, infinite or NaN
        const int i = static_cast<int>((bits >> (52 - kBits)) & (kEntries - 1));
        const std::uint64_t mantissaBits = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1023) << 52);
        double m;
        std::memcpy(&m, &mantissaBits, sizeof m);
        const double r = std::fma(m, m_inverse[i], -1.0);
        const double series = r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 - r * 0.25)));
        return (static_cast<int>(biased) - 1023) * std::numbers::ln2 + m_log[i] + series;
    }

    // The bound on the distance of (*this)(x) from ln x, given that value.
    static double Bound(double value) { return 0x1p-41 + 0x1p-49 * (std::fabs(value) + 1.0); }

private:
    static constexpr int kBits = 7;
    static constexpr int kEntries = 1 << kBits;
    double m_inverse[kEntries];
    double m_log[kEntries];
};

inline const CQuickLog g_quickLog;

// Whether u <= L for u > 0, where L is the library's exp or pow, or the
// product of both, of the exact value e^t* (within 2^-50 of it, relatively:
// each within an ulp, the product rounded once), and t is within tError of
// t*: decided by u's quick logarithm where t - ln u lies beyond the bounds on
// both and 2^-49 of t and ln u (then its sign is what L gives), nothing
// where only L itself can tell (in practice a few in 10^11 for differences
// spread over a unit) or the quick logarithm does not take u.
inline std::optional<bool> QuickAtMostExp(double u, double t, double tError)
{
    const double logU = g_quickLog(u);
    const double d = t - logU;
    const double bound = tError + CQuickLog::Bound(logU) + 0x1p-49 * (std::fabs(t) + std::fabs(logU) + 1.0);
    if (d > bound)
        return true;
    if (d < -bound)
        return false;
    return std::nullopt; // NaN too
}

// The acceptance test of the Gamma deviates' ratio of uniforms: whether
// u <= y^power e^(-2y/3) as the library's pow and exp give it (y, u > 0),
// by the quick logarithms where they decide. t = power ln y - 2y/3 is within
// |power| Bound(ln y) of the quick logarithm's (the exponent the library's exp
// takes is the same 2y/3) and two roundings.
inline bool RatioOfUniformsAccepts(double y, double power, double u)
{
    const double logY = g_quickLog(y);
    const double twoThirdsY = 2.0 * y / 3.0;
    const double t = power * logY - twoThirdsY;
    const double tError = std::fabs(power) * (CQuickLog::Bound(logY) + 0x1p-52 * std::fabs(logY)) + 0x1p-52 * std::fabs(t);
    if (const std::optional<bool> quick = QuickAtMostExp(u, t, tError))
        return *quick;
    return std::pow(y, power) * std::exp(-2.0 * y / 3.0) >= u;
}
