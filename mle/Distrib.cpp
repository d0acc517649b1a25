/*
 * Evaluates densities, cumulative probabilities and log factorials for single observations. The
 * normal functions rest on ErrFunc and ErrFuncC, which hand over to each other by the size of the
 * argument; the bivariate ones build on CdfNor, and large factorials on LnGamma. Where a plain
 * formula would lose a small tail or overflow, another form is used. The functions keep no state
 * between calls except the table behind LnFact, which is filled once and then only read.
 */
#include "mle/Distrib.h"

#include <array>
#include <cmath>
#include <mutex>

#include "mle/Errors.h"

namespace MLE {

namespace {
constexpr double macheps = 2.220446049250313e-16;
}

double PdfNor(double x)
{
    return std::exp(-x * x / 2.0) * 0.3989422804014328;
}

// Sums a series whose terms are all positive for x > 0, so no digits cancel; x = 1 gives 1, 2/3,
// 4/15 and so on. The stopping test relies on that sign, so x must not be negative.
double ErrFunc(double x)
{
    if (x == 0.0)
        return 0.0;
    // No endless mutual calls can arise: ErrFuncC returns here only below 2, and this branch is
    // taken only above 4.
    if (x > 4.0)
        return 1.0 - ErrFuncC(x);
    double term = x;
    double sum = x;
    const double x2 = 2.0 * x * x;
    for (int m = 1; m < 1000; ++m) {
        term = term * x2 / (2.0 * m + 1.0);
        sum += term;
        if (term < sum * macheps)
            break;
    }
    return 1.1283791670955126 * std::exp(-x * x) * sum;
}

double ErrFuncC(double x)
{
    if (x < 2.0)
        return 1.0 - ErrFunc(x);
    // The continued fraction erfc(x) = e^(-x^2) / (x sqrt(pi) d) with
    // d = 1 + c/(1 + 2c/(1 + 3c/(...))), c = 1/(2x^2): 13 levels from 4 on,
    // 80 between 2 and 4, where 1 - erf(x) would lose the tail's digits.
    const double c = 0.5 / (x * x);
    const int levels = x >= 4.0 ? 13 : 80;
    double d = levels * c + 1.0;
    // The fraction is evaluated from its innermost level outwards, since each level needs the one
    // inside it.
    for (int n = levels - 1; n >= 1; --n)
        d = n * c / d + 1.0;
    return std::exp(-x * x) / (x * d * 1.772453850905516);
}

double CdfNor(double x)
{
    // 12 times 0.7071 is 8.485: from 12 on either side the result is held at its value there.
    if (x <= -12.0)
        return 0.5 * ErrFuncC(8.485281374238571);
    if (x >= 12.0)
        return 0.5 * (1.0 + ErrFunc(8.485281374238571));
    if (x >= 0.0)
        return 0.5 * (1.0 + ErrFunc(0.7071067811865476 * x));
    // The lower tail is taken from ErrFuncC directly; from x = -2.83 down its argument reaches 2
    // and the fraction keeps the digits of tiny probabilities.
    return 0.5 * ErrFuncC(-0.7071067811865476 * x);
}

// The upper tail, CdfNor mirrored: computing it as 1 - CdfNor(x) would round small tails away.
double CdfNorU(double x)
{
    if (x <= -12.0)
        return 0.5 * (1.0 + ErrFunc(8.485281374238571));
    if (x >= 12.0)
        return 0.5 * ErrFuncC(8.485281374238571);
    if (x >= 0.0)
        return 0.5 * ErrFuncC(0.7071067811865476 * x);
    return 0.5 * (1.0 + ErrFunc(-0.7071067811865476 * x));
}

// Needs r strictly between -1 and 1, because rr is a divisor and its root is taken.
double PdfBiNor(double a, double b, double r)
{
    const double rr = 1.0 - r * r;
    return std::exp(-(a * a + b * b - 2.0 * r * a * b) / (2.0 * rr)) * 0.15915494309189535 / std::sqrt(rr);
}

// Probability that both variables exceed their limits h and k at correlation r. gh and gk are half
// the single upper tails, so 4 * gh * gk is the product of the tails when r is 0.
double CdfBiNorU(double h, double k, double r)
{
    constexpr double twopi = 6.283185307179587;
    constexpr double con = 3.1415926535897937e-15;
    const double gh = CdfNor(-h) / 2.0;
    const double gk = CdfNor(-k) / 2.0;
    double b = 0.0;
    auto clamp = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
    if (r == 0.0)
        return clamp(4.0 * gh * gk);
    const double rr = 1.0 - r * r;
    if (rr < 0.0)
        throw DistribError("CdfBiNorU: variance passed is > 1");
    if (rr == 0.0) {
        // At r = -1 the second variable is minus the first, leaving the stretch from h to -k,
        // which is empty when h + k >= 0. At r = 1 the higher limit decides.
        if (r < 0.0)
            b = (h + k >= 0.0) ? 0.0 : 2.0 * (gh + gk) - 1.0;
        else
            b = h < k ? 2.0 * gk : 2.0 * gh;
        return clamp(b);
    }
    const double sqr = std::sqrt(rr);
    // Both limits 0 have a closed form: r = 0.5 gives 1/12 + 1/4 = 1/3. Returning here also means
    // that h and k are not both 0 in the divisions further down.
    if (h == 0.0 && k == 0.0)
        return clamp(std::atan(r / sqr) / twopi + 0.25);
    // Subtracts Owen's T function of wh and wk from b; gw must be CdfNor(wh).
    auto pass = [&](double wh, double wk, double gw) {
        if (wk == 0.0)
            return;
        double sgn = -1.0;
        double t;
        if (std::fabs(wk) == 1.0) {
            t = wk * gw * (1.0 - gw) / 2.0;
        } else {
            // A slope above 1 in size is replaced by its reciprocal, so the powers of wk in the
            // series shrink. The identity used flips the sign of the term and adds the normal
            // probabilities to b.
            if (std::fabs(wk) > 1.0) {
                sgn = 1.0;
                wh = wh * wk;
                const double g2 = CdfNor(wh);
                wk = 1.0 / wk;
                if (wk < 0.0)
                    b += 0.5;
                b = b - (gw + g2) / 2.0 + gw * g2;
            }
            const double h4 = wh * wh / 2.0;
            const double ex = std::exp(-h4);
            double w2 = h4 * ex;
            double ap = 1.0, s2 = 1.0 - ex, sp = 1.0, sn = 0.0, s1 = 0.0;
            const double conex = std::fabs(con / wk);
            for (int it = 0; it < 100000; ++it) {
                const double cn = ap * s2 / (sn + sp);
                s1 += cn;
                if (std::fabs(cn) <= conex)
                    break;
                sn = sp;
                sp += 1.0;
                s2 -= w2;
                w2 = w2 * h4 / sp;
                ap = -ap * wk * wk;
            }
            t = (std::atan(wk) - wk * s1) / twopi;
        }
        b += sgn * t;
    };
    if (h == 0.0) {
        b = gk;
        pass(-k, (h / k - r) / sqr, 2.0 * gk);
    } else {
        b = gh;
        if (h * k < 0.0)
            b -= 0.5;
        if (h * k != 0.0)
            b += gk;
        pass(-h, (k / h - r) / sqr, 2.0 * gh);
        if (k != 0.0)
            pass(-k, (h / k - r) / sqr, 2.0 * gk);
    }
    return clamp(b);
}

// Lower tails of a pair are upper tails of the negated pair, whose correlation is the same.
double CdfBiNor(double a, double b, double r)
{
    return CdfBiNorU(-a, -b, r);
}

// Scale multiplies x rather than dividing it, here and in CdfWeib and SurvWeib, so a larger Scale
// means shorter durations.
double PdfWeib(double x, double Scale, double Shape)
{
    if (Scale <= 0.0)
        throw DistribError("PdfWeib: Scale <= 0");
    if (Shape <= 0.0)
        throw DistribError("PdfWeib: Shape <= 0");
    const double lx = Scale * x;
    return Scale * Shape * std::pow(lx, Shape - 1.0) * std::exp(-std::pow(lx, Shape));
}

double CdfWeib(double x, double Scale, double Shape)
{
    if (Scale <= 0.0)
        throw DistribError("CdfWeib: Scale <= 0");
    if (Shape <= 0.0)
        throw DistribError("CdfWeib: Shape <= 0");
    // -expm1 keeps the small values that 1 - exp loses.
    return -std::expm1(-std::pow(Scale * x, Shape));
}

double SurvWeib(double x, double Scale, double Shape)
{
    if (Scale <= 0.0)
        throw DistribError("CdfWeib: Scale <= 0");
    if (Shape <= 0.0)
        throw DistribError("CdfWeib: Shape <= 0");
    return std::exp(-std::pow(Scale * x, Shape));
}

double PdfLogist(double x)
{
    const double e = std::exp(-x);
    // For very negative x the exponential overflows, and infinity over infinity would give NaN
    // instead of the limit 0.
    if (std::isinf(e))
        return 0.0;
    return e / ((1.0 + e) * (1.0 + e));
}

double CdfLogist(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

double CdfLogistU(double x)
{
    const double e = std::exp(-x);
    // The same overflow as in PdfLogist, but the upper tail tends to 1.
    if (std::isinf(e))
        return 1.0;
    return e / (1.0 + e);
}

double Poisson(int k, double mean)
{
    if (mean <= 0.0)
        throw DistribError("Poisson: The mean must be > 0.");
    if (k < 0)
        throw DistribError("Poisson: Counts cannot be negative.");
    if (k == 0)
        return std::exp(-mean);
    // 170! is the largest factorial a double holds, so larger counts are computed in logarithms.
    if (k > 170)
        return std::exp(k * std::log(mean) - mean - LnGamma(k + 1.0));
    double fact = 1.0;
    for (int i = 2; i <= k; ++i)
        fact *= i;
    return std::pow(mean, k) * std::exp(-mean) / fact;
}

double CdfPoisson(int k, double mean)
{
    if (mean <= 0.0)
        throw DistribError("Poisson: The mean must be > 0.");
    if (k < 0)
        throw DistribError("Poisson: Counts cannot be negative.");
    double sum = 0.0;
    for (int i = 0; i <= k; ++i)
        sum += Poisson(i, mean);
    return sum;
}

// The Lanczos approximation, kept in logarithms so that large arguments do not overflow. LnGamma(n
// + 1) is ln n!.
double LnGamma(double x)
{
    if (x <= 0.0)
        throw DistribError("LnGamma: argument must be positive");
    static const double c[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                                -1.231739572450155,    0.001208650973866179,  -5.395239384953e-06};
    const double tmp = (x + 5.5) - (x + 0.5) * std::log(x + 5.5);
    double ser = 1.000000000190015;
    for (int j = 0; j < 6; ++j)
        ser += c[j] / (x + j + 1.0);
    return std::log(2.5066282746310007 * ser / x) - tmp;
}

namespace {
// ln n! for 2 <= n <= 100, filled once for every thread.
const std::array<double, 101>& FactTable()
{
    static std::array<double, 101> table{};
    static std::once_flag filled;
    // The first caller fills the table while other threads wait; afterwards it is only read, so no
    // lock is needed. Entries 0 and 1 stay 0, which is ln 1.
    std::call_once(filled, [] {
        for (int n = 2; n <= 100; ++n)
            table[static_cast<size_t>(n)] = LnGamma(n + 1.0);
    });
    return table;
}
} // namespace

double LnFact(int n)
{
    if (n < 0)
        throw DistribError("LnFact: argument must not be negative");
    if (n <= 1)
        return 0.0;
    if (n > 100)
        return LnGamma(n + 1.0);
    return FactTable()[static_cast<size_t>(n)];
}

} // namespace MLE
