// The gravity model's coefficients against tools/verify/gravity_reference.py
// (closed forms and Furness balancing in numpy, partner totals weighted by
// their exponents).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Executor.h"
#include "routines/traveldemand/Gravity.h"

namespace {

// A gravity case laid out by hand: O and D hold the origin and destination totals, alpha and beta
// their exponents, and d the raw distances, with a row per origin and a column per destination.
// The impedance of a distance x is c * exp(e * x), so a negative e makes it fall with distance.
// The cases below fill the struct by position, so the members must keep this order.
struct GravityFixture {
    std::vector<double> O, D;
    double alpha, beta, c, e, intra;
    bool external;
    double externalLength;
    std::vector<std::vector<double>> d;
};

// Both sides add up to 60; with unequal sums the origin and destination margins could not hold
// together. Three distances are 0: two on the diagonal and one between zones 1 and 2.
const GravityFixture kThree {{10, 20, 30}, {25, 15, 20}, 1.0, 1.0, 1.0, -0.5, 0.25, false, 0.0,
                             {{0, 2, 3}, {2, 0, 0}, {3, 1.5, 1}}};
// Four origins face three destinations, so a mix-up of rows and columns shows, and both sides add
// up to 40. Origin 1 has no trips. The 9s of the last row are there to be replaced by the external
// length 6.
const GravityFixture kFour {{12, 0, 18, 10}, {15, 10, 15}, 0.8, 1.2, 2.0, -0.3, 0.5, true, 6.0,
                            {{0, 1, 2.5}, {1, 0, 1.5}, {2.5, 1.5, 0}, {9, 9, 9}}};

// The impedance rows as the row step makes them.
std::vector<std::vector<double>> Impedance(const GravityFixture& g)
{
    std::vector<std::vector<double>> f;
    for (std::size_t i = 0; i < g.d.size(); ++i) {
        std::vector<double> row = g.d[i];
        // This must come before the exponential, which would otherwise turn a distance of 0 into
        // the full c. The last row counts as external only where the fixture says so; kThree's
        // last row is an ordinary one.
        PrepareImpedanceRow(row.data(), static_cast<int>(row.size()), g.intra, g.external && i + 1 == g.d.size(), false,
                            g.externalLength);
        for (double& x : row)
            x = g.c * std::exp(g.e * x);
        f.push_back(row);
    }
    return f;
}

// The object comes back with its impedances filled in and no balancing done, so the caller picks
// the cap, the tolerance and the executor. The copy writes one value per destination through
// Row(i).
CGravityBalance Balanced(const GravityFixture& g)
{
    CGravityBalance balance(g.O, g.D, g.alpha, g.beta);
    const auto f = Impedance(g);
    for (int i = 0; i < balance.OriginCount(); ++i)
        std::copy(f[static_cast<std::size_t>(i)].begin(), f[static_cast<std::size_t>(i)].end(), balance.Row(i));
    return balance;
}

// The tolerance is relative above 1 and absolute below: at 1e-12 an expected 200 may be off by
// 2e-10, an expected 0.03 by 1e-12. The size check ends the helper before the loop could index
// past the shorter vector.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double relative)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], relative * std::max(1.0, std::fabs(expected[k]))) << k;
}

} // namespace

TEST(GravityRows, ZeroDistancesTakeTheIntraZonalLengthAndTheExternalRowItsLength)
{
    // The same row goes through the three calls, each working on what the one before left. The
    // first call does not take 1e-300 for a zero distance; the fifth argument makes the second
    // call replace it by 9 and leave 0.25 and 2 alone; the fourth makes the third overwrite the
    // whole row.
    std::vector<double> row {0.0, 2.0, 0.0, 1e-300};
    PrepareImpedanceRow(row.data(), 4, 0.25, false, false, 9.0);
    EXPECT_EQ(row, (std::vector<double> {0.25, 2.0, 0.25, 1e-300}));
    PrepareImpedanceRow(row.data(), 4, 0.25, false, true, 9.0);
    EXPECT_EQ(row, (std::vector<double> {0.25, 2.0, 0.25, 9.0}));
    PrepareImpedanceRow(row.data(), 4, 0.25, true, false, 7.0);
    EXPECT_EQ(row, (std::vector<double> {7.0, 7.0, 7.0, 7.0}));
    const auto f = Impedance(kThree);
    EXPECT_DOUBLE_EQ(f[1][2], 0.88249690258459534); // two zones at one place
    // The external length gives 2 * exp(-0.3 * 6) = 0.3306; the raw 9 would have given 0.1344.
    EXPECT_DOUBLE_EQ(Impedance(kFour)[3][1], 0.33059777644317312);
}

TEST(GravitySingleConstraint, ClosedFormsMatchTheReference)
{
    struct Case {
        const GravityFixture* g;
        std::vector<double> A, B;
    };
    const Case cases[] = {
        {&kThree, {0.031207852444407685, 0.024947374996970556, 0.040331743937568311},
         {0.043713051931875101, 0.028169229086634641, 0.026262463234845993}},
        {&kFour, {0.017824266274390915, 0, 0.020040729014077104, 0.071115174728875394},
         {0.024049278361907997, 0.024475204260356223, 0.02206754461004384}},
    };
    for (const Case& c : cases) {
        const auto f = Impedance(*c.g);
        const int nO = static_cast<int>(c.g->O.size()), nD = static_cast<int>(c.g->D.size());
        std::vector<double> A, B, Oa, Db;
        for (double o : c.g->O)
            Oa.push_back(std::pow(o, c.g->alpha));
        for (double d : c.g->D)
            Db.push_back(std::pow(d, c.g->beta));
        // For origin 0 of kThree the weighted sum is 25 * 0.8825 + 15 * 0.3679 + 20 * 0.2231 =
        // 32.04, and the coefficient is 10 / (10 * 32.04) = 0.0312. Origin 1 of kFour, with a
        // total of 0, is expected to get 0.
        for (int i = 0; i < nO; ++i)
            A.push_back(SingleConstraintCoefficient(c.g->O[static_cast<std::size_t>(i)], c.g->alpha,
                                                    f[static_cast<std::size_t>(i)].data(), Db.data(), nD));
        for (int j = 0; j < nD; ++j) {
            // Constraint 1 reads the rows of the destination set to the origins.
            std::vector<double> column;
            // The impedances are stored by origin, so the values of one destination lie in
            // different rows and have to be gathered before a pointer to them can be passed.
            for (int i = 0; i < nO; ++i)
                column.push_back(f[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
            B.push_back(SingleConstraintCoefficient(c.g->D[static_cast<std::size_t>(j)], c.g->beta, column.data(),
                                                    Oa.data(), nO));
        }
        ExpectNear(A, c.A, 1e-12);
        ExpectNear(B, c.B, 1e-12);
        // The constrained totals come back whatever the exponents.
        for (int i = 0; i < nO; ++i) {
            // The coefficient is the total divided by the same weighted sum that is rebuilt here,
            // so the sum cancels and the total remains. This holds for kFour too, whose exponents
            // are 0.8 and 1.2.
            double sum = 0.0;
            for (int j = 0; j < nD; ++j)
                sum += A[static_cast<std::size_t>(i)] * Oa[static_cast<std::size_t>(i)] * Db[static_cast<std::size_t>(j)] *
                       f[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            EXPECT_NEAR(sum, c.g->O[static_cast<std::size_t>(i)], 1e-9);
        }
    }
    // A zero sum keeps the coefficient 1.
    const double zeros[2] = {0.0, 0.0}, totals[2] = {3.0, 4.0};
    EXPECT_EQ(SingleConstraintCoefficient(5.0, 1.0, zeros, totals, 2), 1.0);
}

TEST(GravityBalancing, FurnessCoefficientsCallsAndMarginsOnAnyThreadCount)
{
    struct Case {
        const GravityFixture* g;
        std::vector<double> A, B;
        int calls;
    };
    const Case cases[] = {
        {&kThree, {0.02507603141958822, 0.026075074458392414, 0.042463713874526771},
         {1.4339118585690556, 0.86638133580279597, 0.77589031358768989}, 3},
        {&kFour, {0.017584643896252722, 0, 0.020242714570829812, 0.070999702360069555},
         {1.0348962647039652, 1.0534027943153426, 0.93652801768013827}, 2},
    };
    for (const Case& c : cases) {
        std::vector<double> firstA;
        double firstChange = 0.0;
        // One thread has to come first: its coefficients and change are the yardstick for the runs
        // with 2 and 8. Those are compared for exact equality, so the order in which numbers are
        // added must not depend on the thread count.
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            CGravityBalance balance = Balanced(*c.g);
            CExecutor executor(threads);
            // The cap of 15 is well above the expected 3 and 2 calls, so it is the tolerance that
            // ends these runs.
            EXPECT_EQ(balance.Run(15, 1e-6, executor), c.calls);
            EXPECT_TRUE(balance.Converged());
            ExpectNear(balance.A(), c.A, 1e-12);
            ExpectNear(balance.B(), c.B, 1e-12);
            // The destination margins hold exactly after the last sweep; the
            // origins' within the change.
            for (int j = 0; j < balance.DestinationCount(); ++j) {
                double sum = 0.0;
                for (int i = 0; i < balance.OriginCount(); ++i)
                    sum += balance.Trips(i, j);
                EXPECT_NEAR(sum, c.g->D[static_cast<std::size_t>(j)], 1e-9);
            }
            for (int i = 0; i < balance.OriginCount(); ++i) {
                double sum = 0.0;
                for (int j = 0; j < balance.DestinationCount(); ++j)
                    sum += balance.Trips(i, j);
                // The destinations are fitted last, which shifts the origin sums again; hence 1e-3
                // here against 1e-9 above.
                EXPECT_NEAR(sum, c.g->O[static_cast<std::size_t>(i)], 1e-3);
            }
            if (threads == 1) {
                firstA = balance.A();
                firstChange = balance.LastChange();
            } else {
                EXPECT_EQ(balance.A(), firstA);
                EXPECT_EQ(balance.LastChange(), firstChange);
            }
        }
    }
}

TEST(GravityBalancing, TheCallsStopAtTheCapWithTheChangeAboveTheTolerance)
{
    CGravityBalance balance = Balanced(kThree);
    CExecutor executor(1);
    // The same case needs 3 calls to reach 1e-6, so a cap of 2 stops it one call short.
    EXPECT_EQ(balance.Run(2, 1e-6, executor), 2);
    EXPECT_FALSE(balance.Converged());
    EXPECT_GT(balance.LastChange(), 1e-6);
}

TEST(GravityBalancing, RowBlocksGiveTheSameNumbersOnAnyThreadCount)
{
    // 300 origins and 200 destinations: several blocks of rows and columns.
    const int nO = 300, nD = 200;
    std::vector<double> O, D;
    unsigned long long s = 7;
    auto draw = [&s] {
        // A fixed generator keeps the data the same on any platform. The state stays below 2^31,
        // so the product fits 64 bits and the result lies in [0, 1). From 7 the first state is
        // 1282168116, a draw of about 0.597.
        s = (1103515245ULL * s + 12345ULL) % 2147483648ULL;
        return static_cast<double>(s) / 2147483648.0;
    };
    // Origins 0, 17, 34 and so on get no trips and use up no draw.
    for (int i = 0; i < nO; ++i)
        O.push_back(i % 17 == 0 ? 0.0 : 1.0 + 50.0 * draw());
    double total = 0.0;
    for (double o : O)
        total += o;
    // The origins' sum is spread evenly, so both sides agree up to rounding and the balancing can
    // converge.
    for (int j = 0; j < nD; ++j)
        D.push_back(total / nD);
    std::vector<double> F(static_cast<std::size_t>(nO) * nD);
    for (double& f : F)
        f = std::exp(-3.0 * draw());
    std::vector<double> A1, B1;
    double change1 = 0.0;
    int calls1 = 0;
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        CGravityBalance balance(O, D, 0.8, 1.2);
        for (int i = 0; i < nO; ++i)
            std::copy(F.begin() + static_cast<long>(i) * nD, F.begin() + static_cast<long>(i + 1) * nD, balance.Row(i));
        CExecutor executor(threads);
        const int calls = balance.Run(15, 1e-6, executor);
        if (threads == 1) {
            A1 = balance.A();
            B1 = balance.B();
            change1 = balance.LastChange();
            calls1 = calls;
            // Origin 17 has a total of 0, and its coefficient must become 0 instead of staying at
            // the starting 1.
            EXPECT_EQ(balance.A()[17], 0.0);
        } else {
            EXPECT_EQ(calls, calls1);
            EXPECT_EQ(balance.A(), A1);
            EXPECT_EQ(balance.B(), B1);
            EXPECT_EQ(balance.LastChange(), change1);
        }
    }
}

// The balancing as plain sweeps, one sum after another in zone order: the
// origins' sums along each row, the destinations' down each column, the
// change row by row, the rows' changes added in row order.
struct PlainBalance {
    // O and D must stay declared ahead of nO and nD: members are initialised in declaration order,
    // and the counts are read from the vectors after the arguments have been moved into them.
    std::vector<double> O, D, Oa, Db, F, A, B;
    int nO, nD;
    double change = 0.0;
    PlainBalance(std::vector<double> o, std::vector<double> d, double alpha, double beta, std::vector<double> f)
        : O(std::move(o)), D(std::move(d)), F(std::move(f)), nO(static_cast<int>(O.size())),
          nD(static_cast<int>(D.size()))
    {
        for (double x : O)
            Oa.push_back(std::pow(x, alpha));
        for (double x : D)
            Db.push_back(std::pow(x, beta));
        // The first origin sweep reads B before any destination sweep has set it, so the starting
        // 1s enter the result. Scaling A up and B down by one factor leaves the trips unchanged,
        // so another start could give other coefficients for the same trips.
        A.assign(O.size(), 1.0);
        B.assign(D.size(), 1.0);
    }
    double f(int i, int j) const { return F[static_cast<std::size_t>(i) * nD + j]; }
    // Sets A[i] to the origin's total over its weighted impedance sum, with B as it stands. A
    // total of 0 gives 0, while a sum of 0, as with no destinations, keeps the previous A[i]. The
    // grouping f * (B * Db), with Oa applied after the sum, decides the rounding and so must not
    // be rearranged.
    void Origins()
    {
        for (int i = 0; i < nO; ++i) {
            if (O[i] == 0.0) {
                A[i] = 0.0;
                continue;
            }
            double sum = 0.0;
            for (int j = 0; j < nD; ++j)
                sum += f(i, j) * (B[j] * Db[j]);
            sum *= Oa[i];
            if (sum != 0.0)
                A[i] = O[i] / sum;
        }
    }
    // The mirror image of Origins, reading the A just computed; running the two in the other order
    // would give different coefficients. With no origins the sum is 0, so a destination with trips
    // keeps its 1 and one without gets 0.
    void Destinations()
    {
        for (int j = 0; j < nD; ++j) {
            double sum = 0.0;
            for (int i = 0; i < nO; ++i)
                sum += f(i, j) * (A[i] * Oa[i]);
            if (D[j] == 0.0) {
                B[j] = 0.0;
                continue;
            }
            sum *= Db[j];
            if (sum != 0.0)
                B[j] = D[j] / sum;
        }
    }
    // One call is two full rounds of sweeps, and the change is the sum of squared differences
    // between the trips after the first round and after the second. The first round's coefficients
    // are copied because the second overwrites them.
    double Call()
    {
        Origins();
        Destinations();
        const std::vector<double> a1 = A, b1 = B;
        Origins();
        Destinations();
        change = 0.0;
        for (int i = 0; i < nO; ++i) {
            const double x1 = a1[i] * Oa[i], x2 = A[i] * Oa[i];
            // Each row gets its own subtotal before it joins the change. Adding the squares
            // straight into the total would round differently and break the exact comparison.
            double row = 0.0;
            for (int j = 0; j < nD; ++j) {
                const double t1 = x1 * b1[j] * Db[j] * f(i, j);
                const double t2 = x2 * B[j] * Db[j] * f(i, j);
                row += (t2 - t1) * (t2 - t1);
            }
            change += row;
        }
        return change;
    }
};

// Sizes that cut the rows and columns into uneven steps, tiles and blocks
// (and none at all), totals of 0 on both sides, calls stopped by the
// tolerance or the cap: on every worker count, with the vector kernels and
// without, the coefficients, the change and the calls are those of the plain
// sweeps bit for bit.
TEST(GravityBalancing, PassesGiveThePlainSweepsNumbersBitForBit)
{
    struct Case {
        // The change is a sum of squares, so a tolerance of -1 lets these runs go on to the cap,
        // while 0 stops them when two rounds agree exactly. With no origins or no destinations the
        // change is 0 at once and one call is made, although the cap is 2.
        int nO, nD;
        double alpha, beta, tolerance;
        int maxCalls;
    };
    const Case cases[] = {
        {1, 1, 1.0, 1.0, 0.0, 3},
        {5, 3, 0.8, 1.2, 0.0, 4},
        {37, 70, 1.0, 1.0, -1.0, 5},
        {130, 200, 0.8, 1.2, 1e-3, 9},
        {301, 259, 1.0, 0.5, -1.0, 4},
        {64, 515, 1.3, 1.0, 1e-9, 6},
        {299, 64, 1.0, 1.0, 1e-6, 12},
        {0, 0, 1.0, 1.0, 0.0, 2}, {0, 130, 1.0, 1.0, 0.0, 2}, {700, 1100, 0.9, 1.1, -1.0, 3},
        {3, 0, 1.0, 1.0, 0.0, 2},
        // Steps of two tiles and one (120 = 3 x 32 + 24 rows), blocks of 80
        // columns and a last one of 43 (whole and part vectors).
        {120, 603, 1.1, 0.9, -1.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nO << " x " << c.nD);
        unsigned long long s = 11 + static_cast<unsigned long long>(c.nO) * 7 + static_cast<unsigned long long>(c.nD);
        auto draw = [&s] {
            s = (1103515245ULL * s + 12345ULL) % 2147483648ULL;
            return static_cast<double>(s) / 2147483648.0;
        };
        std::vector<double> O, D, F(static_cast<std::size_t>(c.nO) * c.nD);
        // Zero totals fall on origins 5, 18, 31 and destinations 7, 18, 29, so the 5 x 3 case has
        // none. The two sides are drawn independently and need not add up to the same number;
        // equality with the plain sweeps is tested here, not the margins.
        for (int i = 0; i < c.nO; ++i)
            O.push_back(i % 13 == 5 ? 0.0 : 1.0 + 99.0 * draw());
        for (int j = 0; j < c.nD; ++j)
            D.push_back(j % 11 == 7 ? 0.0 : 1.0 + 99.0 * draw());
        for (double& f : F)
            f = std::exp(-4.0 * draw());
        PlainBalance plain(O, D, c.alpha, c.beta, F);
        int plainCalls = 1;
        double change = plain.Call();
        // Run must follow this stopping rule for the counts to agree: the first call is
        // unconditional, and another follows only while the change exceeds the tolerance and the
        // cap is not reached.
        while (change > c.tolerance && plainCalls < c.maxCalls) {
            change = plain.Call();
            ++plainCalls;
        }
        for (bool vector : {true, false}) {
            CGravityBalance::UseVectorKernels(vector);
            for (int workers : {1, 2, 3, 4, 8}) {
                SCOPED_TRACE(testing::Message() << workers << " workers, vector " << vector);
                CGravityBalance balance(O, D, c.alpha, c.beta);
                for (int i = 0; i < c.nO; ++i)
                    std::copy_n(F.begin() + static_cast<long>(i) * c.nD, c.nD, balance.Row(i));
                CExecutor executor(workers);
                // The comparisons below are exact on purpose. A sum split differently between
                // workers or vector lanes would differ in its last bits and fail here.
                EXPECT_EQ(balance.Run(c.maxCalls, c.tolerance, executor), plainCalls);
                EXPECT_EQ(balance.A(), plain.A);
                EXPECT_EQ(balance.B(), plain.B);
                EXPECT_EQ(balance.LastChange(), plain.change);
            }
        }
        // The switch is static and outlives the objects, so it is put back for the tests that run
        // later in this process.
        CGravityBalance::UseVectorKernels(true);
    }
}

// A worker that fails, or a worker thread that cannot start, comes back to
// the caller of the balancing as an exception (the routine's error banner).
TEST(GravityBalancing, AWorkerFailureComesBackToTheCaller)
{
    const int n = 300;
    std::vector<double> O(n, 2.0), D(n, 2.0);
    for (int kind = 0; kind < 2; ++kind) {
        CGravityBalance balance(O, D, 1.0, 1.0);
        for (int i = 0; i < n; ++i)
            std::fill(balance.Row(i), balance.Row(i) + n, 0.5);
        CExecutor executor(3);
        // The first pass makes a task fail, the second the start of a thread; both have to surface
        // as the same exception type.
        if (kind == 0)
            CExecutor::FailTasksAfter(1);
        else
            CExecutor::FailThreadStartsAfter(0);
        EXPECT_THROW(balance.Balance(executor), CExecutorError) << kind;
        // Both settings are static and would make later tests fail as well. EXPECT_THROW does not
        // leave the function when it fails, so these resets are still reached.
        CExecutor::FailTasksAfter(-1);
        CExecutor::FailThreadStartsAfter(-1);
    }
}
