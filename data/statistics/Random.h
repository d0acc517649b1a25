#pragma once
// Random deviates: the shared stream of UniformDeviate / ExponentialDeviate /
// NormalDeviate (guarded by one lock) and the independent CRandomGenerator.
#include <cstdint>
#include <optional>
#include <vector>

// ---------------------------------------------------------------- random numbers

namespace random_detail {
constexpr long kMultiplier = 16807;
constexpr long kModulus = 2147483647; // 2^31 - 1
constexpr long kSchrageQ = 127773;    // kModulus / kMultiplier
constexpr long kSchrageR = 2836;      // kModulus % kMultiplier
constexpr double kScale = 4.656612875245797e-10; // 1 / (2^31 - 1)
constexpr double kMaxUniform = 1.0 - 1.2e-7;
} // namespace random_detail

// One step of the Park-Miller minimal standard recurrence
// state' = 16807 state mod (2^31 - 1), computed with Schrage's method.
// state must lie in 1 .. 2^31 - 2; so does the result.
inline long ParkMillerNext(long state)
{
    using namespace random_detail;
    // Bring a state from outside the generator's range into 1 .. kModulus - 1.
    if (state < 1 || state >= kModulus) [[unlikely]] {
        state %= kModulus;
        if (state < 0)
            state += kModulus;
        if (state == 0)
            state = 1;
    }
    const long k = state / kSchrageQ;
    state = kMultiplier * (state - k * kSchrageQ) - kSchrageR * k;
    if (state < 0)
        state += kModulus;
    return state;
}

// One draw through a shuffle table of `size` entries: the next state goes
// into the entry the last output picks, whose value is the output.
inline double ShuffledDraw(long& state, long& last, long* table, int size)
{
    using namespace random_detail;
    state = ParkMillerNext(state);
    const long j = last / (1 + (kModulus - 1) / size);
    last = table[j];
    table[j] = state;
    const double value = kScale * static_cast<double>(last);
    return value > kMaxUniform ? kMaxUniform : value;
}

// Uniform deviate in (0, 1 - 1.2e-7] from the minimal standard generator with
// a Bays-Durham shuffle table of 32 entries. A seed that is not positive (or
// any seed on the very first call) restarts the stream from max(1, -seed).
// The shuffle table is shared by every caller; each draw advances *seed.
double UniformDeviate(long* seed);

// Exponential deviate of mean 1: -ln of a UniformDeviate draw.
double ExponentialDeviate(long* seed);

// Standard normal deviate by the polar method on UniformDeviate: every other
// call returns the value kept from the previous pair. A negative seed drops the
// kept value (and restarts the uniform stream).
double NormalDeviate(long* seed);

// Returns the shared stream of the three functions above to its state before
// the first draw (no shuffle table, no kept normal value).
void ResetDeviateState();

// An independent random stream with its own shuffle table, for the Markov chain
// routines. Each object is used by one thread at a time.
class CRandomGenerator {
public:
    static constexpr int kTableSize = 32;

    explicit CRandomGenerator(long seed = 1) { Seed(seed); }

    // A seed of 0 or less becomes 1; 40 warm-up steps, the last 32 filling the
    // table from its last entry down; the Metropolis state is cleared.
    void Seed(long seed);

    // Uniform deviate in (0, 1 - 1.2e-7] (inline: the chains draw millions).
    double Uniform() { return ShuffledDraw(m_state, m_last, m_table, kTableSize); }

    // Gamma deviate of shape a and rate b (mean a / b, variance a / b^2);
    // 0 when a <= 0 or b <= 0.
    double Gamma(double a, double b);

    // One step of a Metropolis random walk on the exponential density:
    // proposes |state + 2u - 1|, accepts it with probability
    // min(1, exp(state - proposal)) and returns the (new) state.
    double MetropolisStep();

    // The current state of the Metropolis walk.
    double MetropolisState() const { return m_metropolis; }

private:
    // The ratio-of-uniforms constants of one shape in (1, 10] (see Gamma):
    // they depend on the shape alone, and the chains draw many deviates of
    // few shapes (each record's count plus the dispersion, which changes
    // once a sweep), so the last shapes' constants are kept, each in the slot
    // its bits pick. The slots are many enough that the counts of a sweep
    // seldom share one (with 16 slots most draws made their constants anew:
    // three powers and two exponentials each); they are made on the first
    // draw of such a shape.
    struct CGammaShape {
        double a = 0.0; // 0: the slot is empty
        double c1 = 0.0, s = 0.0, k = 0.0, v1 = 0.0, v2 = 0.0;
        double power = 0.0; // 2 c1 / 3, the acceptance test's exponent
    };
    static constexpr int kGammaShapeBits = 8;
    const CGammaShape& GammaShape(double a);

    long m_last = 0;
    long m_table[kTableSize] = {};
    long m_state = 1;
    double m_metropolis = 0.0;
    std::vector<CGammaShape> m_gammaShapes;
};
