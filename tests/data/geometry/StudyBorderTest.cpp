// Study-area borders (circle and rectangle) and Ripley's edge-correction
// weights. Reference weights: tools/verify/edge_weights_reference.py, which
// measures the share of each circle inside the border by sampling it at 4
// million angles (good to about 1e-5 in the weight).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "data/geometry/StudyBorder.h"
#include "tests/support/PointSources.h"

namespace {
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = 0,
                                   double studyArea = 0.0)
{
    TestSource source(records, coordinateCode);
    auto set = std::make_unique<CPointSet>(source);
    set->SetStudyArea(studyArea);
    return set;
}

CDataPoint At(double x, double y, DistanceFunc func = EuclideanDistance)
{
    return CDataPoint(func, x, y, 1.0, 1.0, 0.0);
}

// Records whose bounds are the box and whose weighted mean centre is (cx, cy).
std::vector<TestRecord> Box(double x0, double y0, double x1, double y1)
{
    return {{x0, y0, 1, 1, 0}, {x1, y0, 1, 1, 0}, {x0, y1, 1, 1, 0}, {x1, y1, 1, 1, 0}};
}
} // namespace

// ---------------------------------------------------------------------------
// Circle

TEST(CircularBorder, RadiusFromTheBoundsOrTheStudyArea)
{
    auto set = MakeSet(Box(0, 0, 10, 10));
    CCircularBorder circle(*set);
    EXPECT_NEAR(circle.GetRadius(), std::sqrt(100 / 3.1415927), 1e-7);
    EXPECT_NEAR(circle.GetRadius(), 5.64, 0.01);
    double cx, cy;
    circle.GetCentre(cx, cy);
    EXPECT_EQ(cx, 5.0);
    EXPECT_EQ(cy, 5.0);

    auto withArea = MakeSet(Box(0, 0, 10, 10), COORD_PROJECTED, 314.15927);
    EXPECT_NEAR(CCircularBorder(*withArea).GetRadius(), 10.0, 1e-6);
}

TEST(CircularBorder, CentreIsTheMeanWeightedByWeight)
{
    // Weights 3 and 1: the centre lies a quarter of the way.
    auto set = MakeSet({{0, 0, 3.0, 100.0, 0}, {8, 4, 1.0, 1.0, 0}});
    CCircularBorder circle(*set);
    double cx, cy;
    circle.GetCentre(cx, cy);
    EXPECT_DOUBLE_EQ(cx, 2.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
}

TEST(CircularBorder, DistancesAndInside)
{
    auto set = MakeSet(Box(-10, -10, 10, 10), COORD_PROJECTED, 3.14159270 * 100); // radius 10 about (0, 0)
    CCircularBorder circle(*set);
    struct Case {
        double x, y, distance;
        bool inside;
    } cases[] = {{0, 0, 10, true}, {6, 8, 0, true}, {3, 4, 5, true}, {0, -12, -2, false}, {-9, 0, 1, true}};
    for (const Case& c : cases) {
        const CDataPoint p = At(c.x, c.y);
        EXPECT_NEAR(circle.DistanceToBorder(p), c.distance, 1e-6) << c.x << "," << c.y;
        double a, b;
        circle.GetDistances(p, a, b);
        EXPECT_EQ(a, circle.DistanceToBorder(p));
        EXPECT_EQ(b, a);
        if (std::fabs(c.distance) > 1e-3) {
            EXPECT_EQ(circle.IsInside(p), c.inside) << c.x << "," << c.y;
        }
    }
}

TEST(CircularBorder, SphericalAreaAndDistancesInMetres)
{
    // One degree square on the equator, no study area: the area is
    // cos(mean latitude) x 1 x 1 x 111120^2 square metres.
    auto set = MakeSet(Box(10, -0.5, 11, 0.5), COORD_SPHERICAL);
    CCircularBorder circle(*set);
    const double area = std::cos(0.0) * 1.23476544e10;
    EXPECT_NEAR(circle.GetRadius(), std::sqrt(area * 0.31830988148145367), 1e-6);
    const CDataPoint centre = At(10.5, 0.0, GreatCircleDistance);
    EXPECT_NEAR(circle.DistanceToBorder(centre), circle.GetRadius(), 1e-6);
    const CDataPoint east = At(10.6, 0.0, GreatCircleDistance);
    EXPECT_NEAR(circle.DistanceToBorder(east), circle.GetRadius() - GreatCircleDistance(10.6, 0, 10.5, 0), 1e-6);
}

// ---------------------------------------------------------------------------
// Rectangle

TEST(RectangularBorder, BoundsScaledToTheStudyArea)
{
    struct Case {
        double studyArea;
        double minX, minY, maxX, maxY;
    } cases[] = {
        {0.0, 0, 0, 10, 5},          // no study area: the bounds
        {-3.0, 0, 0, 10, 5},         // none given
        {50.0, 0, 0, 10, 5},         // the bounds' area
        {200.0, -5, -2.5, 15, 7.5},  // four times: twice as wide and high about the centre
        {450.0, -10, -5, 20, 10},    // nine times: three times as wide and high
        {12.5, 2.5, 1.25, 7.5, 3.75}, // a quarter: half as wide and high
        {0.5, 4.5, 2.25, 5.5, 2.75},  // a hundredth: still a rectangle about the centre
    };
    for (const Case& c : cases) {
        auto set = MakeSet(Box(0, 0, 10, 5), COORD_PROJECTED, c.studyArea);
        CRectangularBorder rect(*set);
        double minX, minY, maxX, maxY;
        rect.GetBorder(minX, minY, maxX, maxY);
        SCOPED_TRACE(c.studyArea);
        EXPECT_NEAR(minX, c.minX, 1e-12);
        EXPECT_NEAR(minY, c.minY, 1e-12);
        EXPECT_NEAR(maxX, c.maxX, 1e-12);
        EXPECT_NEAR(maxY, c.maxY, 1e-12);
        const double area = c.studyArea > 0 ? c.studyArea : 50.0;
        EXPECT_NEAR((maxX - minX) * (maxY - minY) / area, 1.0, 1e-12) << "the border has the study area's size";
    }
}

TEST(RectangularBorder, RecordsOnALineAreWidenedToTheStudyArea)
{
    struct Case {
        std::vector<TestRecord> records;
        double studyArea;
        double minX, minY, maxX, maxY;
    } cases[] = {
        {{{0, 2, 1, 1, 0}, {10, 2, 1, 1, 0}}, 40.0, 0, 0, 10, 4},   // a horizontal line: the height follows
        {{{3, 0, 1, 1, 0}, {3, 8, 1, 1, 0}}, 16.0, 2, 0, 4, 8},     // a vertical line: the width follows
        {{{5, 5, 1, 1, 0}, {5, 5, 1, 1, 0}}, 36.0, 2, 2, 8, 8},     // one spot: a square
        {{{0, 2, 1, 1, 0}, {10, 2, 1, 1, 0}}, 0.0, 0, 2, 10, 2},    // no study area: the bounds
    };
    for (const Case& c : cases) {
        auto set = MakeSet(c.records, COORD_PROJECTED, c.studyArea);
        CRectangularBorder rect(*set);
        double minX, minY, maxX, maxY;
        rect.GetBorder(minX, minY, maxX, maxY);
        EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({c.minX, c.minY, c.maxX, c.maxY}))
            << c.studyArea;
        for (const CDataPoint& p : set->Points())
            EXPECT_TRUE(rect.IsInside(p));
    }
}

TEST(RectangularBorder, SignedSideDistances)
{
    auto set = MakeSet(Box(0, 0, 100, 50));
    CRectangularBorder rect(*set);
    struct Case {
        double x, y, horizontal, vertical;
        bool inside;
    } cases[] = {
        {0, 25, 0, 25, true},        // on the left side
        {-2, 25, -2, 25, false},     // left of it
        {3, 4, 3, 4, true},          {97, 45, 3, 5, true},
        {50, 55, 50, -5, false},     // above the top
        {103, -1, -3, -1, false},    // beyond a corner
        {100, 50, 0, 0, true},       // the corner itself
    };
    for (const Case& c : cases) {
        const CDataPoint p = At(c.x, c.y);
        double h, v;
        rect.GetDistances(p, h, v);
        EXPECT_EQ(h, c.horizontal) << c.x << "," << c.y;
        EXPECT_EQ(v, c.vertical) << c.x << "," << c.y;
        EXPECT_EQ(rect.DistanceToBorder(p), std::min(c.horizontal, c.vertical));
        EXPECT_EQ(rect.IsInside(p), c.inside);
    }
}

TEST(RectangularBorder, SphericalDistancesAlongTheParallelAndTheMeridian)
{
    auto set = MakeSet(Box(-88.0, 41.5, -87.5, 42.0), COORD_SPHERICAL);
    CRectangularBorder rect(*set);
    const CDataPoint p = At(-87.9, 41.9, GreatCircleDistance);
    double h, v;
    rect.GetDistances(p, h, v);
    EXPECT_DOUBLE_EQ(h, GreatCircleDistance(-87.9, 41.9, -88.0, 41.9));
    EXPECT_DOUBLE_EQ(v, GreatCircleDistance(-87.9, 41.9, -87.9, 42.0));
    EXPECT_GT(h, 8000.0); // metres, not degrees
    EXPECT_LT(h, 8400.0);
}

TEST(RectangularBorder, SphericalStudyAreaAndPoles)
{
    // Bounds of 1 x 1 degree at the equator; the study area of four such boxes
    // makes a border of 2 x 2 degrees.
    auto set = MakeSet(Box(10, -0.5, 11, 0.5), COORD_SPHERICAL, 4 * 1.23476544e10);
    CRectangularBorder rect(*set);
    double minX, minY, maxX, maxY;
    rect.GetBorder(minX, minY, maxX, maxY);
    EXPECT_NEAR(minX, 9.5, 1e-9);
    EXPECT_NEAR(maxX, 11.5, 1e-9);
    EXPECT_NEAR(minY, -1.0, 1e-9);
    EXPECT_NEAR(maxY, 1.0, 1e-9);

    // Near a pole the widened border stops at the pole, so distances stay defined.
    auto polar = MakeSet(Box(0, 85, 10, 89), COORD_SPHERICAL, 0.0);
    polar->SetStudyArea(polar->GetBoundsArea() * 9.0); // three times as high: 81 to 93
    CRectangularBorder polarRect(*polar);
    polarRect.GetBorder(minX, minY, maxX, maxY);
    EXPECT_EQ(maxY, 90.0);
    const CDataPoint p = At(5, 87, GreatCircleDistance);
    EXPECT_NO_THROW(polarRect.DistanceToBorder(p));
    EXPECT_TRUE(polarRect.IsInside(p));
}

// ---------------------------------------------------------------------------
// Ripley weights

TEST(RipleyCircleWeights, AgreesWithTheMeasuredShareInside)
{
    // Radius 10 about (0, 0).
    auto set = MakeSet(Box(-10, -10, 10, 10), COORD_PROJECTED, 3.1415927 * 100);
    CRipleyCircleWeights weights(*set);
    ASSERT_NEAR(weights.GetBorder().GetRadius(), 10.0, 1e-7);
    struct Case {
        double x, y, t, expected;
    } cases[] = {
        {4, 0, 7.0, 1.398795078},  {0, 9, 2.0, 1.570346827}, {6, 6, 5.0, 1.955965352},
        {-3, 4, 12.0, 3.278664338}, {9.5, 0, 0.75, 1.383062737},
        {4, 0, 6.0, 1.0},           {0, 0, 9.9, 1.0},          {3, 4, 4.99, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(weights.Weight(At(c.x, c.y), c.t), c.expected, 1e-5) << c.x << "," << c.y << " t " << c.t;
}

TEST(RipleyCircleWeights, PointsOutsideAndCirclesEnclosingTheStudyArea)
{
    auto set = MakeSet(Box(-10, -10, 10, 10), COORD_PROJECTED, 3.1415927 * 100);
    CRipleyCircleWeights weights(*set);
    struct Case {
        double x, y, t;
    } cases[] = {
        {0, 11, 1.0},  {20, 0, 0.0},   // outside the circle
        {0, 0, 10.5},  {0, 0, 1e6},    // at the centre, t beyond the radius
        {5, 0, 15.5},  {5, 0, 40.0},   // t beyond R + d: the circle about the point encloses the study circle
    };
    for (const Case& c : cases) {
        const double w = weights.Weight(At(c.x, c.y), c.t);
        EXPECT_EQ(w, 2.3834) << c.x << "," << c.y << " t " << c.t;
    }
    // Just short of enclosing, the weight is large but finite.
    const double near = weights.Weight(At(5, 0), 14.99);
    EXPECT_TRUE(std::isfinite(near));
    EXPECT_GT(near, 10.0);
    // A location the distance function refuses is outside.
    auto nanPoint = At(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(weights.Weight(nanPoint, 1.0), 2.3834);
}

TEST(RipleyRectangleWeights, AgreesWithTheMeasuredShareInside)
{
    auto set = MakeSet(Box(0, 0, 100, 50));
    CRipleyRectangleWeights weights(*set);
    struct Case {
        double x, y, t, expected;
    } cases[] = {
        {3, 25, 5.0, 1.418775795},  // one side
        {3, 4, 4.5, 1.721758639},   // both sides, short of the corner
        {3, 4, 6.0, 2.224827743},   // both sides, past the corner
        {10, 2, 8.0, 1.722859154},  // one side (the bottom)
        {5, 5, 7.0, 1.974345356},   // both sides, just short of the corner
        {5, 5, 7.1, 2.005191441},   // just past it
        {50, 25, 20.0, 1.0},        {3, 4, 3.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(weights.Weight(At(c.x, c.y), c.t), c.expected, 1e-5) << c.x << "," << c.y << " t " << c.t;
    // 3 inside the left side, far from the others, t = 5: one side only.
    EXPECT_DOUBLE_EQ(weights.Weight(At(3, 25), 5.0), 3.14159265 / (3.14159265 - std::acos(0.6)));
    // At the corner distance both forms give 2: the weight is continuous.
    EXPECT_NEAR(weights.Weight(At(3, 4), 5.0), 2.0, 1e-7);
    EXPECT_NEAR(weights.Weight(At(3, 4), 5.0 + 1e-9), 2.0, 1e-7);
}

TEST(RipleyRectangleWeights, PointsOutsideWeighTwo)
{
    auto set = MakeSet(Box(0, 0, 100, 50));
    CRipleyRectangleWeights weights(*set);
    EXPECT_EQ(weights.Weight(At(-0.5, 25), 1.0), 2.0);
    EXPECT_EQ(weights.Weight(At(50, 51), 0.0), 2.0);
    EXPECT_EQ(weights.Weight(At(0, 25), 0.0), 1.0);          // on the side, t = 0
    EXPECT_NEAR(weights.Weight(At(0, 25), 1.0), 2.0, 1e-7);  // on the side: half the circle is inside
}

TEST(RipleyWeights, RowWorkersShareOneWeightObject)
{
    // The first Weight calls of several threads race to compute the border.
    TestSource source(5000, GridRecord);
    CPointSet set(source);
    CRipleyRectangleWeights rectangle(set);
    CRipleyCircleWeights circle(set);
    std::vector<double> sums(8, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const CDataPoint& p = *set.GetPoint(i * 10);
                sums[t] += rectangle.Weight(p, 2.5) + circle.Weight(p, 2.5);
            }
        });
    for (auto& th : threads)
        th.join();
    for (double s : sums)
        EXPECT_EQ(s, sums[0]);
}

// ---------------------------------------------------------------------------

TEST(PercentileClassValue, PicksTheClassOfP)
{
    double record[20];
    for (int k = 0; k < 20; ++k)
        record[k] = 100.0 + k;
    struct Case {
        double p;
        int entry;
    } cases[] = {
        {-1.0, 0}, {0.0, 0},    {0.0499, 0}, {0.05, 1},  {0.0999, 1}, {0.1, 2},   {0.15, 3},  {0.3, 6},
        {0.5, 10}, {0.7, 14},   {0.9, 18},   {0.949, 18}, {0.95, 19}, {1.0, 19},  {7.0, 19},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentileClassValue(record, c.p), record[c.entry]) << c.p;
}
