/*
 * Turns a congruential integer stream into uniform deviates, shapes those into normal, gamma,
 * Weibull, logistic, Burr and Poisson deviates, and writes simulated data sets. Raw advances the
 * state, Uniform draws through the shuffle table, and the other deviates reach the stream through
 * Uniform, so the number and order of calls decide what a seed yields. Simulate fills a row buffer
 * from Generate, writes it block by block and saves the header after the data.
 */
#include "mle/Random.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "mle/Distrib.h"

namespace MLE {

namespace {
constexpr double Pi = 3.141592653589793;

// Per-thread values shared by the generators of one thread.
thread_local bool SpareAvailable = false;
// Standard normal value left over from the last pair; Normal scales it by the mean and sd of the
// call that uses it, not of the call that made it.
thread_local double Spare = 0.0;
// The matrix whose factor the caller's L is taken to hold; when empty, the next MVNormal must
// factor.
thread_local std::optional<SMatrix> LastFactoredVC;

// Constants of GammaReal that depend on its argument alone. aa is the argument that s2, s and d
// belong to, aaa the one for q0, b, si and c; both start at 0, which matches no argument of 1 or
// more.
struct GammaMemory {
    double aa = 0.0, aaa = 0.0;
    double s2 = 0.0, s = 0.0, d = 0.0;
    double q0 = 0.0, b = 0.0, si = 0.0, c = 0.0;
};
thread_local GammaMemory GM;

// oldm is the mean the other fields belong to, and -1 matches no Poisson mean. Below a mean of 12,
// g holds e^-mean; from 12 on it holds a log term of the acceptance test.
struct PoissonMemory {
    float oldm = -1.0f;
    float g = 0.0f, sq = 0.0f, alxm = 0.0f;
};
thread_local PoissonMemory PM;

// The clock part of a seed of 0: the program's fixed-seed setting (the
// environment variable ZENTRAFEL_SEED holding a whole number) when it is set,
// otherwise the clock.
long long ClockSeed()
{
    if (const char* fixed = std::getenv("ZENTRAFEL_SEED")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(fixed, &end, 10);
        // strtoul must have used the whole text; an empty setting or one like 12x falls through to
        // the clock.
        if (end != fixed && *end == '\0')
            return static_cast<long long>(value % 2147483647UL);
    }
    return std::chrono::system_clock::now().time_since_epoch().count() % 2147483647LL;
}

bool SameMatrix(const SMatrix& a, const SMatrix& b)
{
    if (a.GetDim() != b.GetDim())
        return false;
    // Compares the n(n + 1) / 2 stored values of the triangle, 6 for dimension 3, by exact
    // equality.
    const size_t n = a.GetDim() * (a.GetDim() + 1) / 2;
    for (size_t i = 0; i < n; ++i)
        if (a.Data()[i] != b.Data()[i])
            return false;
    return true;
}
} // namespace

std::int32_t Random::Raw()
{
    // state = 16807 state mod (2^31 - 1) by Schrage's decomposition.
    const std::int32_t hi = state / 127773;
    // 2147483647 = 127773 * 16807 + 2836, so both products below fit in 32 bits where 16807 *
    // state might not. A state of 127773 gives hi 1, lo 0 and t = -2836, corrected to 2147480811,
    // which is 16807 * 127773.
    const std::int32_t lo = state % 127773;
    std::int32_t t = 16807 * lo - 2836 * hi;
    if (t < 0)
        t += 2147483647;
    state = t;
    return state;
}

Random::Random(int seed, int tableSize) : table(static_cast<size_t>(tableSize < 0 ? 0 : tableSize))
{
    long long s = seed;
    if (s == 0)
        s = ClockSeed();
    // Brings the seed into 1..2147483646: -5 becomes 2147483642, and a multiple of the modulus
    // becomes 1, since a state of 0 would reproduce itself for ever.
    s %= 2147483647LL;
    if (s < 0)
        s += 2147483647LL;
    if (s == 0)
        s = 1;
    state = static_cast<std::int32_t>(s);
    for (int i = 0; i < 10; ++i)
        Raw();
    for (size_t j = 1; j <= table.GetDim(); ++j)
        table.at(j) = Raw();
    last = Raw();
}

// The previous output picks a slot, the slot's value becomes the new output, and a raw value
// refills it. With 100 slots and last just above M / 2, j is 51. Raw stays within 1..M - 1, so the
// result lies strictly between 0 and 1.
double Random::Uniform()
{
    const double n = static_cast<double>(table.GetDim());
    size_t j = static_cast<size_t>(n * last / M + 1.0);
    if (j > table.GetDim())
        j = table.GetDim();
    last = table.at(j);
    table.at(j) = Raw();
    return last / M;
}

// For callers that take a logarithm or a negative power of the draw, which a 0 would make
// infinite.
double Random::NonZeroUniform()
{
    double u;
    do
        u = Uniform();
    while (u == 0.0);
    return u;
}

bool Random::Bernoulli(double p)
{
    return Uniform() < p;
}

// Polar method: a point drawn inside the unit circle yields two independent deviates, one returned
// and one stored for the next call, which then draws no uniforms.
double Random::Normal(double mean, double sd)
{
    if (SpareAvailable) {
        SpareAvailable = false;
        return mean + sd * Spare;
    }
    double w1, w2, rsq;
    do {
        // A w1 of 0 is redrawn, so rsq stays above 0 for the logarithm and the division below.
        do
            w1 = 2.0 * Uniform() - 1.0;
        while (w1 == 0.0);
        w2 = 2.0 * Uniform() - 1.0;
        rsq = w1 * w1 + w2 * w2;
    } while (rsq >= 1.0);
    const double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    Spare = w1 * fac;
    SpareAvailable = true;
    return mean + sd * w2 * fac;
}

// Ratio of uniforms: x is accepted when x * x <= -4 ln u. Two bounds without a logarithm are tried
// first; at u = 0.5 they are 2.43 and 3.47 around the exact 2.77, so the logarithm is needed only
// between them.
double Random::NormalRatio()
{
    for (;;) {
        double u;
        do
            u = Uniform();
        while (u == 0.0 || u == 1.0);
        const double v = Uniform();
        const double x = 1.715527769921414 * (v - 0.5) / u;
        const double xx = x * x;
        if (xx <= 5.0 - 5.136101666750966 * u)
            return x;
        if (xx >= 1.036961042583566 / u + 1.4)
            continue;
        if (xx <= -4.0 * std::log(u))
            return x;
    }
}

// Fills X with independent standard normals and multiplies it by the lower factor of VC, which
// gives X the covariance VC. When VC equals the matrix last factored on this thread, L is used as
// passed, so the caller must hand back the L filled then.
void Random::MVNormal(const SMatrix& VC, SMatrix& L, Vector& X)
{
    if (VC.GetDim() <= 1)
        throw RandomError("MVNormal: use univariate Normal()");
    if (VC.GetDim() != X.GetDim())
        throw RandomError("MVNormal: Random vector X does not conform with VC matrix.");
    for (size_t i = 1; i <= X.GetDim(); ++i)
        X.at(i) = Normal(0.0, 1.0);
    if (!LastFactoredVC || !SameMatrix(*LastFactoredVC, VC) || L.GetDim() != VC.GetDim()) {
        if (L.GetDim() != VC.GetDim())
            L.Resize(VC.GetDim());
        if (!VC.CholDecompPD(L)) {
            // The failed attempt may have changed L, so the old matrix is forgotten and a later
            // call with it factors again.
            LastFactoredVC.reset();
            throw RandomError("MVNormal: Desired CV matrix not Pos Definite");
        }
        LastFactoredVC = VC;
    }
    X = L.LowerTriProd(X);
}

// Up to order 5 this sums a unit exponentials, as one logarithm of a product. Above that,
// rejection from a Cauchy curve centred on a - 1 keeps the number of draws from growing with a.
double Random::Gamma(int a)
{
    if (a <= 0)
        throw RandomError("Gamma: order must be >= 1");
    if (a <= 5) {
        double prod = 1.0;
        for (int i = 0; i < a; ++i)
            prod *= Uniform();
        return -std::log(prod);
    }
    const double am = a - 1.0;
    const double s = std::sqrt(2.0 * am + 1.0);
    for (;;) {
        const double y = std::tan(Pi * Uniform());
        const double x = s * y + am;
        if (x <= 0.0)
            continue;
        const double e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
        if (Uniform() <= e)
            return x;
    }
}

// Below 1 this is rejection with exponentials. From 1 on it squares a shifted normal and accepts
// it at once or after costlier tests, with a double-exponential proposal as the fallback.
// Weibull(1.0, 1.0) serves as the unit exponential.
double Random::GammaReal(double a)
{
    static const double q1 = 0.04166669, q2 = 0.02083148, q3 = 0.00801191, q4 = 0.00144121, q5 = -7.388e-05,
                        q6 = 0.00024511, q7 = 0.0002424;
    static const double a1 = 0.3333333, a2 = -0.250003, a3 = 0.2000062, a4 = -0.1662921, a5 = 0.1423657,
                        a6 = -0.1367177, a7 = 0.1233795;
    static const double e1 = 1.0, e2 = 0.4999897, e3 = 0.166829, e4 = 0.0407753, e5 = 0.010293;
    static const double sqrt32 = 5.656854;
    GammaMemory& m = GM;
    if (a < 1.0) {
        m.aa = 0.0;
        const double b = 1.0 + 0.3678794 * a;
        for (;;) {
            const double p = b * Uniform();
            if (p < 1.0) {
                const double x = std::exp(std::log(p) / a);
                if (Weibull(1.0, 1.0) >= x)
                    return x;
            } else {
                const double x = -std::log((b - p) / a);
                if (Weibull(1.0, 1.0) >= (1.0 - a) * std::log(x))
                    return x;
            }
        }
    }
    if (a != m.aa) {
        m.aa = a;
        m.s2 = a - 0.5;
        m.s = std::sqrt(m.s2);
        m.d = sqrt32 - 12.0 * m.s;
    }
    double t = Normal(0.0, 1.0);
    double x = m.s + 0.5 * t;
    if (t >= 0.0)
        return x * x;
    const double u = Uniform();
    if (m.d * u <= t * t * t)
        return x * x;
    if (a != m.aaa) {
        m.aaa = a;
        const double r = 1.0 / a;
        m.q0 = ((((((q7 * r + q6) * r + q5) * r + q4) * r + q3) * r + q2) * r + q1) * r;
        if (a <= 3.686) {
            m.b = 0.463 + m.s + 0.178 * m.s2;
            m.si = 1.235;
            m.c = 0.195 / m.s - 0.079 + 0.16 * m.s;
        } else if (a <= 13.022) {
            m.b = 1.654 + 0.0076 * m.s2;
            m.si = 1.68 / m.s + 0.275;
            m.c = 0.062 / m.s + 0.024;
        } else {
            m.b = 1.77;
            m.si = 0.75;
            m.c = 0.1515 / m.s;
        }
    }
    // Near v = 0 a series replaces the closed form, whose larger terms would cancel and lose
    // digits.
    auto qOf = [&](double tt) {
        const double v = tt / (m.s + m.s);
        if (std::fabs(v) <= 0.25)
            return m.q0 + 0.5 * tt * tt * ((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) * v + a1) * v;
        return m.q0 - m.s * tt + 0.25 * tt * tt + (m.s2 + m.s2) * std::log(1.0 + v);
    };
    if (x > 0.0) {
        if (std::log(1.0 - u) <= qOf(t))
            return x * x;
    }
    for (;;) {
        const double e = Weibull(1.0, 1.0);
        double uu = Uniform();
        uu = uu + uu - 1.0;
        t = uu < 0.0 ? m.b - m.si * e : m.b + m.si * e;
        // The cut also keeps the logarithm in qOf defined: a >= 1 gives s >= 0.7071, hence 1 + v
        // >= 1 - 0.7187 / 1.4142 = 0.49.
        if (t < -0.7187449)
            continue;
        const double q = qOf(t);
        if (q <= 0.0)
            continue;
        double w;
        if (q > 0.5)
            w = std::exp(q) - 1.0;
        else
            w = ((((e5 * q + e4) * q + e3) * q + e2) * q + e1) * q;
        if (m.c * std::fabs(uu) > w * std::exp(e - 0.5 * t * t))
            continue;
        x = m.s + 0.5 * t;
        return x * x;
    }
}

// Rejection from an exponential of mean a, valid for a >= 1. With a = 1 the left side of the test
// is 0 and the first e1 is returned.
double Random::GammaFishman(double a)
{
    double e1, e2;
    do {
        e1 = -std::log(NonZeroUniform());
        e2 = -std::log(NonZeroUniform());
    } while ((a - 1.0) * (e1 - std::log(e1) - 1.0) > e2);
    return a * e1;
}

double Random::GammaRate(double rate, double shape)
{
    return GammaFishman(shape) / rate;
}

namespace {
void CheckWeibull(double Scale, double Shape)
{
    if (Shape <= 0.0)
        throw RandomError("Weibull: the shape parameter, must be > 0");
    if (Scale <= 0.0)
        throw RandomError("Weibull: the scale parameter, must be > 0");
}

// Zero is refused as well, since both heterogeneous draws divide by Theta.
void CheckTheta(double Theta)
{
    if (Theta <= 0.0)
        throw RandomError("Weibull: the heterogeneity parameter, must be >= 0");
}
} // namespace

// Inverts the survival function exp(-(Scale t)^Shape). Scale multiplies time, so doubling it
// halves the result.
double Random::Weibull(double Scale, double Shape)
{
    CheckWeibull(Scale, Shape);
    const double u = NonZeroUniform();
    return std::pow(-std::log(u), 1.0 / Shape) / Scale;
}

// Draws a duration known to exceed t0 by adding a fresh exponential to the hazard already used up:
// Scale 1, Shape 2, t0 = 3 and -ln u = 7 give sqrt(9 + 7) = 4.
double Random::WeibullFrom(double Scale, double Shape, double t0)
{
    CheckWeibull(Scale, Shape);
    const double u = NonZeroUniform();
    return std::pow(std::pow(Scale * t0, Shape) - std::log(u), 1.0 / Shape) / Scale;
}

// Inverts the survival function (1 + Theta (Scale t)^Shape)^(-1 / Theta). With the three
// parameters at 1, u = 0.5 gives (2 - 1) / 1 = 1.
double Random::WeibullHet(double Scale, double Shape, double Theta)
{
    CheckWeibull(Scale, Shape);
    CheckTheta(Theta);
    const double u = NonZeroUniform();
    return std::pow((std::pow(u, -Theta) - 1.0) / Theta, 1.0 / Shape) / Scale;
}

// The curve of WeibullHet given survival to t0, solved from S(t) = u S(t0). With the parameters
// and t0 at 1, u = 0.5 gives (2 * 2 - 1) / 1 = 3.
double Random::WeibullHetFrom(double Scale, double Shape, double Theta, double t0)
{
    CheckWeibull(Scale, Shape);
    CheckTheta(Theta);
    const double u = NonZeroUniform();
    return std::pow(((1.0 + Theta * std::pow(Scale * t0, Shape)) * std::pow(u, -Theta) - 1.0) / Theta, 1.0 / Shape) /
           Scale;
}

// Returns ln(u / (1 - u)); u = 0.75 gives d = 1/3 and ln 3 = 1.0986.
double Random::Logistic()
{
    const double u = NonZeroUniform();
    const double d = 1.0 / u - 1.0;
    if (d > 0.001)
        return -std::log(d);
    return -std::log(std::log(std::exp(1.0 / u) * 0.36787944117144233));
}

double Random::Burr(double Theta)
{
    if (Theta <= 0.0)
        throw RandomError("Burr: the parameter Theta must be > 0");
    double u;
    // A u of 1 would raise 0 to a negative power.
    do
        u = Uniform();
    while (u == 1.0);
    return std::log((std::pow(1.0 - u, -Theta) - 1.0) / Theta);
}

// Counts how many uniforms can be multiplied into e^mean before the product drops to 1 or below.
// Starting from 4, draws of 0.5 and 0.4 give 2 and then 0.8, so k is 1.
int Random::PoissonMult(double mean)
{
    int k = -1;
    if (mean > 700.0) {
        // e^mean would overflow: the same product kept as a logarithm.
        double a = mean;
        for (;;) {
            ++k;
            const double w = std::log(NonZeroUniform()) + a;
            if (w > 0.0)
                a = w;
            else
                return k;
        }
    }
    double a = std::exp(mean);
    for (;;) {
        ++k;
        const double w = Uniform() * a;
        if (w > 1.0)
            a = w;
        else
            return k;
    }
}

// Below a mean of 12 it multiplies uniforms until the product falls to e^-mean; from 12 on it uses
// rejection from a Cauchy curve centred on the mean.
float Random::PoissonDev(double mean)
{
    PoissonMemory& m = PM;
    const float fm = static_cast<float>(mean);
    if (mean < 12.0) {
        if (fm != m.oldm) {
            m.oldm = fm;
            m.g = static_cast<float>(std::exp(-mean));
        }
        int k = -1;
        double t = 1.0;
        do {
            ++k;
            t *= Uniform();
        } while (t > m.g);
        return static_cast<float>(k);
    }
    if (fm != m.oldm) {
        m.oldm = fm;
        m.sq = static_cast<float>(std::sqrt(2.0 * mean));
        m.alxm = static_cast<float>(std::log(mean));
        m.g = static_cast<float>(mean * m.alxm - LnGamma(mean + 1.0));
    }
    double k, t, y;
    do {
        do {
            y = std::tan(Pi * Uniform());
            k = m.sq * y + mean;
        } while (k < 0.0);
        k = std::floor(k);
        t = 0.9 * (1.0 + y * y) * std::exp(k * m.alxm - LnGamma(k + 1.0) - m.g);
    } while (Uniform() > t);
    return static_cast<float>(k);
}

// ---- SimData --------------------------------------------------------------

SimData::SimData(int seed, const std::string& baseName, const std::string& varNames, long NObs, size_t BufferRows,
                 int tableSize)
    : Gen(seed, tableSize), File(baseName, "wb", varNames, NObs),
      Obs(static_cast<size_t>(File.GetVars() > 0 ? File.GetVars() : 1))
{
    // ToASCIIfile refuses to run until a buffer is set. File precedes Obs in the class, so GetVars
    // is ready when Obs is sized.
    File.SetBuffer(BufferRows, static_cast<size_t>(File.GetVars() > 0 ? File.GetVars() : 1));
}

void SimData::Close()
{
    File.CloseFiles();
}

// N observations go out as N / B full blocks and a remainder: 1050 with 500 buffer rows gives two
// blocks and 50 rows. If Stop ends the run at observation 520, 20 rows of the second block are
// written and the header gets 520. B is a divisor, so the buffer needs at least one row.
void SimData::Simulate(const std::string& asciiName, long maxObs, int width, int precision)
{
    const long N = File.GetObs();
    const long B = static_cast<long>(File.GetBufferRows());
    bool stopped = false;
    long made = 0;
    // Generates up to rows observations into the buffer's rows 1, 2, ...;
    // on a stop request it stops at the row just filled, whose number it
    // returns.
    const auto fill = [&](long rows) {
        long j = 1;
        for (; j <= rows; ++j) {
            Generate(Obs);
            File.SetRow(Obs, static_cast<size_t>(j));
            ++made;
            if (Stop()) {
                stopped = true;
                break;
            }
        }
        // Used only after a stop; a full run leaves j at rows + 1.
        return j;
    };
    for (long block = 0; block < N / B && !stopped; ++block) {
        const long j = fill(B);
        if (stopped) {
            File.WriteToFile(static_cast<size_t>(j));
            File.SetObs(static_cast<int>(made));
        } else {
            File.WriteBuffer();
        }
    }
    if (!stopped) {
        const long rest = N % B;
        const long j = fill(rest);
        const long rows = stopped ? j : rest;
        if (rows > 0)
            File.WriteToFile(static_cast<size_t>(rows));
        File.SetObs(static_cast<int>(made));
    }
    // SetObs must come before this, since Save moves the data file into place and writes the count
    // into the header.
    File.Save(File.GetBaseName() + ".rhd");
    if (!asciiName.empty()) {
        File.ChangeMode("rb");
        File.ToASCIIfile(asciiName, maxObs, width, precision);
    }
}

} // namespace MLE
