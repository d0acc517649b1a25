// The standard deviational ellipse: axes and angle against an independent
// eigen-decomposition of the weighted second moments, the reference values of
// tools/verify/ellipse_reference.py, the defined special cases, the minimum
// and the progress.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "data/geometry/StdDevEllipse.h"
#include "platform/ProgressCtrl.h"
#include "tests/support/PointSources.h"

namespace {
// Unlike a list of bare coordinates, whole records let a test choose each point's weight and
// intensity.
std::unique_ptr<CPointSet> Set(const std::vector<TestRecord>& records, int coordinateCode = COORD_PROJECTED,
                               int dataUnit = DATA_METRES)
{
    TestSource source(records, coordinateCode, DISTANCE_DIRECT, dataUnit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

struct Axes {
    double angle, axis1, axis2, area;
};

// GetAxes computes the ellipse on first use, so the tests need not call Compute before it.
Axes GetAxes(CStdDevEllipse& e)
{
    Axes a{};
    e.GetAxes(a.angle, a.axis1, a.axis2, a.area);
    return a;
}

// Keeps every reported position in order, so that gaps, repeats and a second run all show up.
class RecordingProgress : public CProgressCtrl {
public:
    void SetPos(int position) override { positions.push_back(position); }
    std::vector<int> positions;
};

// The tolerance is relative for values above 1 and absolute below: at 1e-6, a wanted 5000 allows
// 0.005 and a wanted 0.02 allows 1e-6. Results near zero would otherwise have almost no room for
// rounding.
void ExpectRelative(double got, double want, double tolerance, const char* what)
{
    EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::fabs(want))) << what;
}
} // namespace

TEST(CStdDevEllipse, AxesAreTheEigenvaluesOfTheWeightedMoments)
{
    // The fixed seed lets a failing trial be repeated.
    std::mt19937 random(99);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0), factor(0.2, 3.0), stretch(0.1, 5.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Sizes run from 3 to 52 points. Small sets matter because their total weight can fall
        // below 2, the case handled separately below.
        const int n = 3 + trial % 50;
        const double sx = stretch(random), sy = stretch(random), turn = coordinate(random);
        std::vector<TestRecord> records;
        for (int k = 0; k < n; ++k) {
            const double u = coordinate(random) * sx, v = coordinate(random) * sy;
            // Stretching and then turning the cloud gives covariances of either sign. The shift by
            // 1000 keeps the mean away from the origin, so a forgotten subtraction of the mean
            // would show.
            records.push_back({u * std::cos(turn) - v * std::sin(turn) + 1000, u * std::sin(turn) + v * std::cos(turn),
                               factor(random), factor(random), 0.0});
        }
        auto set = Set(records);
        CStdDevEllipse e(*set, false);
        const Axes a = GetAxes(e);

        // Independent: the weighted moments and the 2 x 2 eigenvalues in closed form.
        double w = 0, mx = 0, my = 0;
        for (const TestRecord& r : records) {
            w += r.weight * r.intensity;
            mx += r.x * r.weight * r.intensity;
            my += r.y * r.weight * r.intensity;
        }
        mx /= w;
        my /= w;
        double sxx = 0, syy = 0, sxy = 0;
        for (const TestRecord& r : records) {
            const double m = r.weight * r.intensity;
            sxx += m * (r.x - mx) * (r.x - mx);
            syy += m * (r.y - my) * (r.y - my);
            sxy += m * (r.x - mx) * (r.y - my);
        }
        // The eigenvalues of the matrix (sxx, sxy; sxy, syy) are half - root and half + root. With
        // sxx 4, syy 1 and sxy 2, both terms are 2.5, giving 0 and 5: all the spread lies along
        // one line.
        const double half = (sxx + syy) / 2, root = std::sqrt((sxx - syy) * (sxx - syy) / 4 + sxy * sxy);
        // The divisor is the total weight less 2, not the number of points. A total of exactly 2
        // is replaced by 4, so that it divides by 2 instead of 0.
        const double freedom = (w == 2 ? 4 : w) - 2;
        const double small = std::sqrt(2 * (half - root) / freedom), large = std::sqrt(2 * (half + root) / freedom);
        // A total weight below 2 makes the divisor negative and the two roots above NaN; the
        // ellipse must report zero axes instead, and the remaining checks do not apply.
        if (freedom <= 0) {
            EXPECT_EQ(a.axis1, 0.0);
            EXPECT_EQ(a.axis2, 0.0);
            continue;
        }
        ExpectRelative(std::min(a.axis1, a.axis2), small, 1e-6, "minor axis");
        ExpectRelative(std::max(a.axis1, a.axis2), large, 1e-6, "major axis");
        // Axis 2 lies along (sin angle, cos angle): an eigenvector of its
        // eigenvalue (the angle is good to the program's quarter turn,
        // 1.5707954267946, about 1e-6 short of pi / 2).
        const double lambda2 = a.axis2 * a.axis2 / 2 * freedom;
        const double vx = std::sin(a.angle), vy = std::cos(a.angle);
        // The residual of matrix times vector less eigenvalue times vector, which is zero for an
        // exact eigenvector. Its limit scales with the larger eigenvalue because the moments grow
        // with the stretch.
        const double rx = sxx * vx + sxy * vy - lambda2 * vx, ry = sxy * vx + syy * vy - lambda2 * vy;
        EXPECT_LE(std::hypot(rx, ry), 1e-5 * (half + root)) << "eigenvector, trial " << trial;
        EXPECT_GE(a.angle, 0.0);
        EXPECT_LT(a.angle, 1.5707964);
        // The angle itself, from the eigenvector of the larger eigenvalue:
        // axis 2 is the major axis exactly when the covariance is positive.
        if (sxy != 0.0) {
            const double major = std::atan2(sxy, half + root - sxx); // clockwise from north of (sxy, lambda - sxx)
            // An axis has no front or back, so its direction repeats every half turn; adding a
            // full turn first keeps fmod from returning a negative value. A direction of -1.1416
            // becomes 2.0, which is past a quarter turn, so the reported angle is 0.4292 and axis
            // 1 is the major one.
            double expected = std::fmod(major + 2 * M_PI, M_PI);
            if (expected >= M_PI / 2)
                expected -= M_PI / 2;
            EXPECT_NEAR(a.angle, expected, 2e-6) << "trial " << trial;
            EXPECT_EQ(a.axis2 >= a.axis1, sxy > 0) << "trial " << trial;
        }
        // The rounded pi is needed here: M_PI differs from it by about 1.5e-8 of its value, far
        // more than the tolerance of 1e-12.
        ExpectRelative(a.area, a.axis1 * a.axis2 * 3.1415927, 1e-12, "area");
        double total, mean;
        e.GetSumSquares(total, mean);
        // The total is the weighted sum of squared distances from the mean centre. The mean below
        // divides it by the number of points, not by their weight.
        ExpectRelative(total, sxx + syy, 1e-9, "total");
        ExpectRelative(mean, (sxx + syy) / n, 1e-9, "mean");
    }
}

TEST(CStdDevEllipse, ReferenceValues)
{
    // tools/verify/ellipse_reference.py
    const std::vector<TestRecord> projected = {
        {12.0, 3.5, 1.0, 2.0, 0}, {15.5, 9.0, 2.0, 1.0, 0},  {9.25, 4.0, 0.5, 3.0, 0}, {20.0, 14.5, 1.5, 1.0, 0},
        {7.0, 1.0, 1.0, 1.0, 0},  {17.75, 6.25, 3.0, 0.5, 0}, {11.0, 8.0, 1.0, 1.5, 0}, {14.0, 12.0, 2.5, 1.0, 0},
    };
    const std::vector<TestRecord> spherical = {
        {-75.1652, 39.9526, 1.0, 1.0, 0}, {-75.1410, 39.9610, 2.0, 1.0, 0}, {-75.1890, 39.9420, 1.0, 2.0, 0},
        {-75.1500, 39.9801, 1.5, 1.0, 0}, {-75.1755, 39.9302, 1.0, 1.0, 0}, {-75.1301, 39.9455, 0.5, 4.0, 0},
    };
    struct Case {
        const std::vector<TestRecord>* records;
        int coordinateCode;
        int dataUnit;
        double angle, axis1, axis2, area, total, mean;
    };
    // The means follow from the totals: 404.942 over 8 points is 50.618, and 58538626.6 over 6
    // points is 9756437.8. The spherical records are given in degrees, but their lengths come out
    // in metres.
    const Case cases[] = {
        {&projected, COORD_PROJECTED, DATA_METRES, 0.71607639721725935, 3.0917620849797354, 7.8016488902243672,
         75.777860776817533, 404.94212962962968, 50.617766203703709},
        {&spherical, COORD_SPHERICAL, DATA_DEGREES, 0.91945548535284383, 2117.6743509812964, 3335.5293099479632,
         22190843.493138239, 58538626.628722467, 9756437.7714537438},
    };
    for (const Case& c : cases) {
        auto set = Set(*c.records, c.coordinateCode, c.dataUnit);
        CStdDevEllipse e(*set, false);
        const Axes a = GetAxes(e);
        ExpectRelative(a.angle, c.angle, 1e-6, "angle");
        ExpectRelative(a.axis1, c.axis1, 1e-7, "axis 1");
        ExpectRelative(a.axis2, c.axis2, 1e-7, "axis 2");
        ExpectRelative(a.area, c.area, 1e-7, "area");
        double total, mean;
        e.GetSumSquares(total, mean);
        // The sums do not depend on the angle, so they can be held to a far tighter limit than the
        // angle and axes.
        ExpectRelative(total, c.total, 1e-12, "total");
        ExpectRelative(mean, c.mean, 1e-12, "mean");
        Axes twice{};
        e.GetAxes2X(twice.angle, twice.axis1, twice.axis2, twice.area);
        EXPECT_EQ(twice.angle, a.angle);
        // Exact comparison is sound because multiplying by 2 or 4 only changes a double's
        // exponent.
        EXPECT_EQ(twice.axis1, 2 * a.axis1);
        EXPECT_EQ(twice.axis2, 2 * a.axis2);
        EXPECT_EQ(twice.area, 4 * a.area);
    }
}

TEST(CStdDevEllipse, DefinedSpecialCases)
{
    {
        // A horizontal line: no covariance, angle 0, no spread across it.
        auto set = Set({{0, 5, 1, 1, 0}, {2, 5, 1, 1, 0}, {4, 5, 1, 1, 0}, {10, 5, 1, 1, 0}});
        CStdDevEllipse e(*set, false);
        const Axes a = GetAxes(e);
        EXPECT_EQ(a.angle, 0.0);
        EXPECT_EQ(a.axis2, 0.0);
        // Sxx = 56 about the mean 4; W - 2 = 2.
        EXPECT_NEAR(a.axis1, std::sqrt(56.0 / 2) * 1.4142136, 1e-12);
    }
    {
        // Two points of weight 1: the divisor is 2, not 0.
        auto set = Set({{0, 0, 1, 1, 0}, {6, 8, 1, 1, 0}});
        CStdDevEllipse e(*set, false);
        const Axes a = GetAxes(e);
        EXPECT_TRUE(std::isfinite(a.axis1) && std::isfinite(a.axis2));
        // Each point lies 5 from the mean (3, 4), so the squares sum to 50. All of it falls along
        // the line through both points, leaving nothing for the other axis.
        EXPECT_NEAR(std::max(a.axis1, a.axis2), std::sqrt(50.0 / 2) * 1.4142136, 1e-6);
        EXPECT_NEAR(std::min(a.axis1, a.axis2), 0.0, 1e-6);
        double total, mean;
        e.GetSumSquares(total, mean);
        EXPECT_DOUBLE_EQ(total, 50.0);
        EXPECT_DOUBLE_EQ(mean, 25.0);
    }
    {
        // Directions (coordinate code 2) add nothing.
        auto set = Set({{0, 0, 1, 1, 0}, {90, 3, 1, 1, 0}, {180, 1, 1, 1, 0}}, COORD_DIRECTIONS, DATA_DEGREES);
        CStdDevEllipse e(*set, false);
        const Axes a = GetAxes(e);
        EXPECT_EQ(a.axis1, 0.0);
        EXPECT_EQ(a.axis2, 0.0);
        EXPECT_EQ(a.area, 0.0);
    }
    {
        // An empty set and a single point: axes 0, no number that is not one.
        for (const std::vector<TestRecord>& records : {std::vector<TestRecord>{}, std::vector<TestRecord>{{3, 4, 1, 1, 0}}}) {
            auto set = Set(records);
            CStdDevEllipse e(*set, false);
            const Axes a = GetAxes(e);
            EXPECT_EQ(a.axis1, 0.0);
            EXPECT_EQ(a.axis2, 0.0);
            double total, mean;
            e.GetSumSquares(total, mean);
            EXPECT_EQ(total, 0.0);
            EXPECT_EQ(mean, 0.0);
            // Minus zero compares equal to zero, so the equality checks above would let it
            // through; the sign is tested on its own.
            EXPECT_FALSE(std::signbit(a.axis1) || std::signbit(a.axis2));
        }
    }
}

TEST(CStdDevEllipse, MinimumInMiles)
{
    // Data in feet: points at +-a along x and +-b along y (weight 1, W - 2 = 2)
    // give axes a and b up to the program's square root of 2.
    const double mile = 5280.0;
    // The pair at +-a adds 2a² to the sum; divided by 2 and multiplied by the root of 2, the axis
    // is 1.4142136 a. Dividing by that factor here makes the axes exactly 0.7 and 0.2 mile, or
    // 3696 and 1056 feet.
    const double a = 0.7 * mile / 1.4142136, b = 0.2 * mile / 1.4142136;
    auto set = Set({{a, 0, 1, 1, 0}, {-a, 0, 1, 1, 0}, {0, b, 1, 1, 0}, {0, -b, 1, 1, 0}}, COORD_PROJECTED, DATA_FEET);
    CStdDevEllipse e(*set, false);
    Axes plain = GetAxes(e);
    EXPECT_NEAR(plain.axis1, 0.7 * mile, 1e-6);
    EXPECT_NEAR(plain.axis2, 0.2 * mile, 1e-6);
    // The first argument is a threshold and the second the value put in place of a shorter axis,
    // both in miles. 0.7 mile reaches 0.5 and stays; 0.2 mile does not and becomes 0.1 mile, or
    // 528 feet. The limit takes effect although the axes were already computed.
    e.SetMinimum(0.5, 0.1);
    const Axes limited = GetAxes(e);
    EXPECT_EQ(limited.axis1, plain.axis1);
    EXPECT_DOUBLE_EQ(limited.axis2, 0.1 * mile);
    EXPECT_DOUBLE_EQ(limited.area, plain.axis1 * 0.1 * mile * 3.1415927);
    Axes twice{};
    // The doubled figures start from the limited axis: twice 0.1 mile.
    e.GetAxes2X(twice.angle, twice.axis1, twice.axis2, twice.area);
    EXPECT_DOUBLE_EQ(twice.axis2, 0.2 * mile);
}

TEST(CStdDevEllipse, ProgressAndComputingOnce)
{
    std::vector<TestRecord> records;
    for (int k = 0; k < 250; ++k)
        records.push_back({static_cast<double>(k % 17), static_cast<double>(k % 11), 1, 1, 0});
    auto set = Set(records);
    CStdDevEllipse e(*set, false);
    EXPECT_FALSE(e.IsComputed());
    RecordingProgress progress;
    e.Compute(&progress);
    EXPECT_TRUE(e.IsComputed());
    // Progress goes by percent, not by point: 250 points still give the positions 0 to 100, once
    // each. The size is asserted first because the loop indexes up to 100.
    ASSERT_EQ(progress.positions.size(), 101u);
    for (int k = 0; k <= 100; ++k)
        EXPECT_EQ(progress.positions[static_cast<std::size_t>(k)], k);
    RecordingProgress again;
    // A finished ellipse is not computed again, so the second control receives no position at all.
    e.Compute(&again);
    EXPECT_TRUE(again.positions.empty());
}

TEST(CStdDevEllipse, ThreadsSeeOneResult)
{
    std::vector<TestRecord> records;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0, 100);
    for (int k = 0; k < 20000; ++k)
        records.push_back({u(random), u(random) * 0.3 + u(random), 1, 1, 0});
    auto set = Set(records);
    // Nothing is computed before the threads start, so their first GetAxes calls compete to do it.
    CStdDevEllipse shared(*set, false);
    std::vector<Axes> results(8);
    std::vector<std::thread> threads;
    // Each thread fills its own element of a vector sized beforehand, so the results need no lock.
    // The index is captured by value because the loop goes on changing it.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = GetAxes(shared); });
    for (auto& th : threads)
        th.join();
    for (const Axes& r : results) {
        EXPECT_EQ(r.angle, results[0].angle);
        EXPECT_EQ(r.axis1, results[0].axis1);
        EXPECT_EQ(r.axis2, results[0].axis2);
    }
    // Without this check, eight equal results of zero would pass.
    EXPECT_GT(results[0].axis1, 0.0);
}

TEST(CStdDevEllipse, OwnedHandleDescribesThePointsAddedToIt)
{
    auto model = Set({{0, 0, 1, 1, 0}});
    // With true, the ellipse describes only the points added to it. The model's own point (0, 0)
    // must not count: it would move the mean and give axis 2 some spread.
    CStdDevEllipse e(*model, true);
    e.AddPoint(0, 5, 1, 1);
    e.AddPoint(2, 5, 1, 1);
    e.AddPoint(4, 5, 1, 1);
    e.AddPoint(10, 5, 1, 1);
    // Reading the axes computes the ellipse and so closes it to further points.
    const Axes a = GetAxes(e);
    EXPECT_NEAR(a.axis1, std::sqrt(56.0 / 2) * 1.4142136, 1e-12);
    EXPECT_EQ(a.axis2, 0.0);
    EXPECT_THROW(e.AddPoint(1, 1, 1, 1), CSpatialException); // finished once computed
}
