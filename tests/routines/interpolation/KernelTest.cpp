// The kernel functions: each kernel at and around the bandwidth, the
// weighting flags and the divisor as a table, the adaptive radius, and the
// estimates over a reference grid. Values from tools/verify/kernel_reference.py
// (numpy formulas; sklearn KernelDensity and NearestNeighbors agree with them,
// except that sklearn's tophat leaves out the one point at exactly the
// bandwidth from cell 58, which the Uniform kernel counts: 31.1 against 30.95).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/distance/RowSource.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/common/KernelFunctions.h"
#include "tests/routines/interpolation/KernelFixture.h"

namespace {
// Distance and bandwidth are both divided by the divisor before the kernel is applied, and the
// flags multiply the result by the weight 2 and the intensity 3. For type 4, divisor 2 and
// distance 1 the quotients are 0.5 and 1, so the kernel gives exp(-5 * 0.5 * 1) = 0.082085, and
// with both flags set 6 times that, 0.49251.
struct KernelCase {
    int type;
    double divisor;
    double distance;
    int weight;
    int intensity;
    double expected;
};

// One point of weight 2 and intensity 3, bandwidth 2.
const KernelCase kCases[] = {
    {-1, 1, 0, 0, 0, 0},
    {-1, 1, 0, 1, 0, 0},
    {-1, 1, 0, 0, 1, 0},
    {-1, 1, 0, 1, 1, 0},
    {-1, 1, 2, 0, 0, 0},
    {-1, 1, 2, 1, 0, 0},
    {-1, 1, 2, 0, 1, 0},
    {-1, 1, 2, 1, 1, 0},
    {-1, 1, 1, 0, 0, 0},
    {-1, 1, 1, 1, 0, 0},
    {-1, 1, 1, 0, 1, 0},
    {-1, 1, 1, 1, 1, 0},
    {-1, 1, 3, 0, 0, 0},
    {-1, 1, 3, 1, 0, 0},
    {-1, 1, 3, 0, 1, 0},
    {-1, 1, 3, 1, 1, 0},
    {-1, 2, 0, 0, 0, 0},
    {-1, 2, 0, 1, 0, 0},
    {-1, 2, 0, 0, 1, 0},
    {-1, 2, 0, 1, 1, 0},
    {-1, 2, 2, 0, 0, 0},
    {-1, 2, 2, 1, 0, 0},
    {-1, 2, 2, 0, 1, 0},
    {-1, 2, 2, 1, 1, 0},
    {-1, 2, 1, 0, 0, 0},
    {-1, 2, 1, 1, 0, 0},
    {-1, 2, 1, 0, 1, 0},
    {-1, 2, 1, 1, 1, 0},
    {-1, 2, 3, 0, 0, 0},
    {-1, 2, 3, 1, 0, 0},
    {-1, 2, 3, 0, 1, 0},
    {-1, 2, 3, 1, 1, 0},
    {0, 1, 0, 0, 0, 0.039788735185181709},
    {0, 1, 0, 1, 0, 0.079577470370363418},
    {0, 1, 0, 0, 1, 0.11936620555554513},
    {0, 1, 0, 1, 1, 0.23873241111109025},
    {0, 1, 2, 0, 0, 0.024133087800999532},
    {0, 1, 2, 1, 0, 0.048266175601999063},
    {0, 1, 2, 0, 1, 0.072399263402998598},
    {0, 1, 2, 1, 1, 0.1447985268059972},
    {0, 1, 1, 0, 0, 0.035113435558681565},
    {0, 1, 1, 1, 0, 0.070226871117363129},
    {0, 1, 1, 0, 1, 0.1053403066760447},
    {0, 1, 1, 1, 1, 0.2106806133520894},
    {0, 1, 3, 0, 0, 0.012917511050937226},
    {0, 1, 3, 1, 0, 0.025835022101874452},
    {0, 1, 3, 0, 1, 0.038752533152811679},
    {0, 1, 3, 1, 1, 0.077505066305623357},
    {0, 2, 0, 0, 0, 0.15915494074072684},
    {0, 2, 0, 1, 0, 0.31830988148145367},
    {0, 2, 0, 0, 1, 0.47746482222218051},
    {0, 2, 0, 1, 1, 0.95492964444436101},
    {0, 2, 2, 0, 0, 0.096532351203998126},
    {0, 2, 2, 1, 0, 0.19306470240799625},
    {0, 2, 2, 0, 1, 0.28959705361199439},
    {0, 2, 2, 1, 1, 0.57919410722398879},
    {0, 2, 1, 0, 0, 0.14045374223472626},
    {0, 2, 1, 1, 0, 0.28090748446945252},
    {0, 2, 1, 0, 1, 0.4213612267041788},
    {0, 2, 1, 1, 1, 0.84272245340835761},
    {0, 2, 3, 0, 0, 0.051670044203748905},
    {0, 2, 3, 1, 0, 0.10334008840749781},
    {0, 2, 3, 0, 1, 0.15501013261124671},
    {0, 2, 3, 1, 1, 0.31002026522249343},
    {1, 1, 0, 0, 0, 0.10000000000000001},
    {1, 1, 0, 1, 0, 0.20000000000000001},
    {1, 1, 0, 0, 1, 0.30000000000000004},
    {1, 1, 0, 1, 1, 0.60000000000000009},
    {1, 1, 2, 0, 0, 0.10000000000000001},
    {1, 1, 2, 1, 0, 0.20000000000000001},
    {1, 1, 2, 0, 1, 0.30000000000000004},
    {1, 1, 2, 1, 1, 0.60000000000000009},
    {1, 1, 1, 0, 0, 0.10000000000000001},
    {1, 1, 1, 1, 0, 0.20000000000000001},
    {1, 1, 1, 0, 1, 0.30000000000000004},
    {1, 1, 1, 1, 1, 0.60000000000000009},
    {1, 1, 3, 0, 0, 0},
    {1, 1, 3, 1, 0, 0},
    {1, 1, 3, 0, 1, 0},
    {1, 1, 3, 1, 1, 0},
    {1, 2, 0, 0, 0, 0.10000000000000001},
    {1, 2, 0, 1, 0, 0.20000000000000001},
    {1, 2, 0, 0, 1, 0.30000000000000004},
    {1, 2, 0, 1, 1, 0.60000000000000009},
    {1, 2, 2, 0, 0, 0.10000000000000001},
    {1, 2, 2, 1, 0, 0.20000000000000001},
    {1, 2, 2, 0, 1, 0.30000000000000004},
    {1, 2, 2, 1, 1, 0.60000000000000009},
    {1, 2, 1, 0, 0, 0.10000000000000001},
    {1, 2, 1, 1, 0, 0.20000000000000001},
    {1, 2, 1, 0, 1, 0.30000000000000004},
    {1, 2, 1, 1, 1, 0.60000000000000009},
    {1, 2, 3, 0, 0, 0},
    {1, 2, 3, 1, 0, 0},
    {1, 2, 3, 0, 1, 0},
    {1, 2, 3, 1, 1, 0},
    {2, 1, 0, 0, 0, 0.23873241111109025},
    {2, 1, 0, 1, 0, 0.47746482222218051},
    {2, 1, 0, 0, 1, 0.71619723333327079},
    {2, 1, 0, 1, 1, 1.4323944666665416},
    {2, 1, 2, 0, 0, 0},
    {2, 1, 2, 1, 0, 0},
    {2, 1, 2, 0, 1, 0},
    {2, 1, 2, 1, 1, 0},
    {2, 1, 1, 0, 0, 0.13428698124998828},
    {2, 1, 1, 1, 0, 0.26857396249997656},
    {2, 1, 1, 0, 1, 0.40286094374996478},
    {2, 1, 1, 1, 1, 0.80572188749992957},
    {2, 1, 3, 0, 0, 0},
    {2, 1, 3, 1, 0, 0},
    {2, 1, 3, 0, 1, 0},
    {2, 1, 3, 1, 1, 0},
    {2, 2, 0, 0, 0, 0.95492964444436101},
    {2, 2, 0, 1, 0, 1.909859288888722},
    {2, 2, 0, 0, 1, 2.8647889333330832},
    {2, 2, 0, 1, 1, 5.7295778666661663},
    {2, 2, 2, 0, 0, 0},
    {2, 2, 2, 1, 0, 0},
    {2, 2, 2, 0, 1, 0},
    {2, 2, 2, 1, 1, 0},
    {2, 2, 1, 0, 0, 0.53714792499995312},
    {2, 2, 1, 1, 0, 1.0742958499999062},
    {2, 2, 1, 0, 1, 1.6114437749998591},
    {2, 2, 1, 1, 1, 3.2228875499997183},
    {2, 2, 3, 0, 0, 0},
    {2, 2, 3, 1, 0, 0},
    {2, 2, 3, 0, 1, 0},
    {2, 2, 3, 1, 1, 0},
    {3, 1, 0, 0, 0, 0.25},
    {3, 1, 0, 1, 0, 0.5},
    {3, 1, 0, 0, 1, 0.75},
    {3, 1, 0, 1, 1, 1.5},
    {3, 1, 2, 0, 0, 0},
    {3, 1, 2, 1, 0, 0},
    {3, 1, 2, 0, 1, 0},
    {3, 1, 2, 1, 1, 0},
    {3, 1, 1, 0, 0, 0.125},
    {3, 1, 1, 1, 0, 0.25},
    {3, 1, 1, 0, 1, 0.375},
    {3, 1, 1, 1, 1, 0.75},
    {3, 1, 3, 0, 0, 0},
    {3, 1, 3, 1, 0, 0},
    {3, 1, 3, 0, 1, 0},
    {3, 1, 3, 1, 1, 0},
    {3, 2, 0, 0, 0, 0.25},
    {3, 2, 0, 1, 0, 0.5},
    {3, 2, 0, 0, 1, 0.75},
    {3, 2, 0, 1, 1, 1.5},
    {3, 2, 2, 0, 0, 0},
    {3, 2, 2, 1, 0, 0},
    {3, 2, 2, 0, 1, 0},
    {3, 2, 2, 1, 1, 0},
    {3, 2, 1, 0, 0, 0.125},
    {3, 2, 1, 1, 0, 0.25},
    {3, 2, 1, 0, 1, 0.375},
    {3, 2, 1, 1, 1, 0.75},
    {3, 2, 3, 0, 0, 0},
    {3, 2, 3, 1, 0, 0},
    {3, 2, 3, 0, 1, 0},
    {3, 2, 3, 1, 1, 0},
    {4, 1, 0, 0, 0, 1},
    {4, 1, 0, 1, 0, 2},
    {4, 1, 0, 0, 1, 3},
    {4, 1, 0, 1, 1, 6},
    {4, 1, 2, 0, 0, 2.0611536224385579e-09},
    {4, 1, 2, 1, 0, 4.1223072448771157e-09},
    {4, 1, 2, 0, 1, 6.1834608673156732e-09},
    {4, 1, 2, 1, 1, 1.2366921734631346e-08},
    {4, 1, 1, 0, 0, 4.5399929762484854e-05},
    {4, 1, 1, 1, 0, 9.0799859524969708e-05},
    {4, 1, 1, 0, 1, 0.00013619978928745456},
    {4, 1, 1, 1, 1, 0.00027239957857490911},
    {4, 1, 3, 0, 0, 0},
    {4, 1, 3, 1, 0, 0},
    {4, 1, 3, 0, 1, 0},
    {4, 1, 3, 1, 1, 0},
    {4, 2, 0, 0, 0, 1},
    {4, 2, 0, 1, 0, 2},
    {4, 2, 0, 0, 1, 3},
    {4, 2, 0, 1, 1, 6},
    {4, 2, 2, 0, 0, 0.006737946999085467},
    {4, 2, 2, 1, 0, 0.013475893998170934},
    {4, 2, 2, 0, 1, 0.020213840997256399},
    {4, 2, 2, 1, 1, 0.040427681994512799},
    {4, 2, 1, 0, 0, 0.0820849986238988},
    {4, 2, 1, 1, 0, 0.1641699972477976},
    {4, 2, 1, 0, 1, 0.24625499587169641},
    {4, 2, 1, 1, 1, 0.49250999174339283},
    {4, 2, 3, 0, 0, 0},
    {4, 2, 3, 1, 0, 0},
    {4, 2, 3, 0, 1, 0},
    {4, 2, 3, 1, 1, 0},
    {5, 1, 0, 0, 0, 0},
    {5, 1, 0, 1, 0, 0},
    {5, 1, 0, 0, 1, 0},
    {5, 1, 0, 1, 1, 0},
    {5, 1, 2, 0, 0, 0},
    {5, 1, 2, 1, 0, 0},
    {5, 1, 2, 0, 1, 0},
    {5, 1, 2, 1, 1, 0},
    {5, 1, 1, 0, 0, 0},
    {5, 1, 1, 1, 0, 0},
    {5, 1, 1, 0, 1, 0},
    {5, 1, 1, 1, 1, 0},
    {5, 1, 3, 0, 0, 0},
    {5, 1, 3, 1, 0, 0},
    {5, 1, 3, 0, 1, 0},
    {5, 1, 3, 1, 1, 0},
    {5, 2, 0, 0, 0, 0},
    {5, 2, 0, 1, 0, 0},
    {5, 2, 0, 0, 1, 0},
    {5, 2, 0, 1, 1, 0},
    {5, 2, 2, 0, 0, 0},
    {5, 2, 2, 1, 0, 0},
    {5, 2, 2, 0, 1, 0},
    {5, 2, 2, 1, 1, 0},
    {5, 2, 1, 0, 0, 0},
    {5, 2, 1, 1, 0, 0},
    {5, 2, 1, 0, 1, 0},
    {5, 2, 1, 1, 1, 0},
    {5, 2, 3, 0, 0, 0},
    {5, 2, 3, 1, 0, 0},
    {5, 2, 3, 0, 1, 0},
    {5, 2, 3, 1, 1, 0},
};

// The tolerance is a share of the expected value: 31.1 may be off by about 3.1e-11. Where the
// expected value is 0 only the added 1e-300 is left, so the result has to be practically zero.
void ExpectClose(double actual, double expected, double relative = 1e-12)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative + 1e-300) << "expected " << expected;
}
} // namespace

// The position of a name is the type number passed to KernelEstimate, so reordering the list would
// attach names to other formulas. The null entry lets a caller walk the list without a count.
TEST(KernelFunctions, NamesListFiveKernelsThenNone)
{
    const char* const* names = GetKernelNames();
    EXPECT_STREQ(names[0], "Normal");
    EXPECT_STREQ(names[1], "Uniform");
    EXPECT_STREQ(names[2], "Quartic");
    EXPECT_STREQ(names[3], "Triangular");
    EXPECT_STREQ(names[4], "Negative exponential");
    EXPECT_EQ(names[5], nullptr);
}

TEST(KernelFunctions, EachKernelAtZeroAtTheBandwidthAndBeyond)
{
    std::unique_ptr<CPointSet> one = MakeKernelSet({{0.0, 0.0, 2.0, 3.0, 0.0}});
    for (const KernelCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " u " << c.divisor << " d " << c.distance << " w "
                                        << c.weight << " i " << c.intensity);
        const double value = KernelEstimate(c.type, *one, &c.distance, 2.0, c.divisor, c.weight != 0, c.intensity != 0);
        ExpectClose(value, c.expected);
        // The array form with the same multiplier.
        const double m = (c.weight ? 2.0 : 1.0) * (c.intensity ? 3.0 : 1.0);
        ExpectClose(KernelEstimate(c.type, 1, &c.distance, &m, 2.0, c.divisor), c.expected);
    }
}

TEST(KernelFunctions, GridEstimatesMatchTheReference)
{
    // One row per kernel type: the sum over all 80 cells, then cells 0, 37 and 79. The Uniform
    // value 0.75 for cell 37, centred on (750, 350), is 0.1 times the weights within 250 feet: 3 +
    // 1 + 1.5 + 1 + 1 = 7.5.
    const double fixed[5][4] = {{35876.22413619185, 226.76276079136221, 567.29357485212859, 198.45550406748089},{31.100000000000005, 0.10000000000000001, 0.75, 0.20000000000000001},{48119.523787625032, 335.93826151496779, 484.59619097039456, 389.29837498234571},{27.710962130259041, 0.1663623888432961, 0.32927239929162683, 0.21539501058484589},{308.76550994733083, 0.9962569147633995, 7.431025017284508, 1.9872796252466838}};
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    // Ends the test on a mismatch, since cells[79] is read below and a smaller grid would put that
    // index out of range.
    ASSERT_EQ(grid->GetCount(), 80);
    std::vector<double> d(static_cast<std::size_t>(points->GetCount()));
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        double sum = 0.0;
        std::vector<double> cells;
        for (int c = 0; c < grid->GetCount(); ++c) {
            const CDataPoint* g = grid->GetPoint(c);
            // The row is refilled for each cell in point order, because entry i has to go with the
            // weight of point i.
            for (int i = 0; i < points->GetCount(); ++i)
                d[static_cast<std::size_t>(i)] = g->Distance(*points->GetPoint(i));
            // The divisor turns feet into miles for distance and bandwidth alike, 250 / 5280 =
            // 0.04735. This scale changes the Normal, Quartic and Negative exponential values;
            // Uniform and Triangular come out the same, rounding aside, with any positive divisor.
            const double e = KernelEstimate(t, *points, d.data(), 250.0, 5280.0, true, false);
            sum += e;
            cells.push_back(e);
        }
        ExpectClose(sum, fixed[t][0]);
        ExpectClose(cells[0], fixed[t][1]);
        ExpectClose(cells[37], fixed[t][2]);
        ExpectClose(cells[79], fixed[t][3]);
    }
}

TEST(KernelFunctions, AdaptiveRadiiAndEstimatesMatchTheReference)
{
    // Laid out as the fixed table, but without weights. A Uniform value of 0.3 means three points
    // in reach, as k is 3. The sum 24.4 is 0.4 above 80 * 0.3 because a radius is rounded up to a
    // whole step and can take in a further point.
    const double adaptive[5][4] = {{27419.828056113278, 128.14836864215775, 451.11268750386517, 112.17800142686376},{24.399999999999999, 0.30000000000000004, 0.30000000000000004, 0.30000000000000004},{31050.582270459745, 170.8913966883083, 240.44283189274469, 111.74312118308438},{15.108595937497626, 0.26634898059502971, 0.10496085569688585, 0.18177845534198306},{241.23553519605571, 2.9401569214301597, 2.9827127040428429, 2.9227530868381404}};
    // The sum of the 80 radii, then cells 0, 37 and 79. Cell 0 is centred on (50, 50): its
    // farthest point is 1007.1 feet away, so a step is 5.0355, and its third nearest is at 414.0.
    // 82 steps reach 412.9 and 83 reach 417.95, the value listed.
    const double radii[4] = {22065.21196651486, 417.94641552476611, 193.5683514452968, 438.62481625103067};
    const double k1[3] = {85.603482697843518, 129.04556763019804, 142.68518119009406};
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    const int n = points->GetCount();
    std::vector<double> r;
    std::vector<std::vector<double>> rows;
    for (int c = 0; c < grid->GetCount(); ++c) {
        CDistanceRow row(nullptr, c, n);
        double* v = row.GetWritableValues();
        for (int i = 0; i < n; ++i)
            v[i] = grid->GetPoint(c)->Distance(*points->GetPoint(i));
        // A copy is kept because the row ends with this pass of the loop, while the estimates
        // further down need the distances again.
        rows.emplace_back(v, v + n);
        r.push_back(AdaptiveBandwidth(row, 3.0));
        // The plain-array form and a fractional k give the same radius.
        EXPECT_EQ(AdaptiveBandwidth(v, n, 3.9), r.back());
    }
    double sum = 0.0;
    for (double x : r)
        sum += x;
    ExpectClose(sum, radii[0]);
    ExpectClose(r[0], radii[1]);
    ExpectClose(r[37], radii[2]);
    ExpectClose(r[79], radii[3]);
    const int k1cells[3] = {0, 37, 79};
    // With k of 1 the radius is the first step at or past the nearest point. In cell 0 that point
    // is 83.64 feet away, which 17 steps of 5.0355 pass at 85.60. With k past the count it takes
    // 201 steps, 1012.14, as 200 added steps end just short of 1007.1.
    for (int j = 0; j < 3; ++j)
        ExpectClose(AdaptiveBandwidth(rows[static_cast<std::size_t>(k1cells[j])].data(), n, 1.0), k1[j]);
    // k above the count: the first step not below the largest distance.
    ExpectClose(AdaptiveBandwidth(rows[0].data(), n, 100.0), 1012.1352954274405);
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        double total = 0.0;
        std::vector<double> cells;
        for (int c = 0; c < grid->GetCount(); ++c) {
            const double e = KernelEstimate(t, *points, rows[static_cast<std::size_t>(c)].data(), r[static_cast<std::size_t>(c)], 5280.0, false, false);
            total += e;
            cells.push_back(e);
        }
        ExpectClose(total, adaptive[t][0]);
        ExpectClose(cells[0], adaptive[t][1]);
        ExpectClose(cells[37], adaptive[t][2]);
        ExpectClose(cells[79], adaptive[t][3]);
    }
}

TEST(KernelFunctions, AdaptiveEdges)
{
    // With a largest value of 0 the step is 0 too, so the radius never leaves 0 and 1 is returned
    // in its place. A bandwidth of 0 would divide by zero in Quartic and Triangular.
    const double zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(AdaptiveBandwidth(zeros, 4, 2.0), 1.0);
    const double values[4] = {4.0, 1.0, 3.0, 2.0};
    EXPECT_EQ(AdaptiveBandwidth(values, 4, 0.0), 1.0);
    // k is cut to a whole number, so 0.7 counts as 0 and gets the same fallback of 1.
    EXPECT_EQ(AdaptiveBandwidth(values, 4, 0.7), 1.0);
    EXPECT_EQ(AdaptiveBandwidth(values, 0, 3.0), 1.0);
    // Steps of 0.02: the first accumulated step reaching 2 (the second value).
    double r = 0.0;
    // Steps are added one at a time, as the product of count and step can round differently and
    // the comparison below is exact.
    while (r < 2.0)
        r += 0.005 * 4.0;
    EXPECT_EQ(AdaptiveBandwidth(values, 4, 2.0), r);
    // The row's own sorted copy is not needed and its values are not changed.
    CDistanceRow row(nullptr, 0, 4);
    std::memcpy(row.GetWritableValues(), values, sizeof(values));
    EXPECT_EQ(AdaptiveBandwidth(row, 2.0), r);
    EXPECT_EQ(row.GetValue(0), 4.0);
    EXPECT_EQ(row.CountBelow(r), 2);
}

// Runs check() at every level of the row kernels this processor runs, then
// goes back to the supported level.
template <class Check> void AtEveryLevel(Check check)
{
    const RowKernelLevel supported = SupportedRowKernelLevel();
    for (RowKernelLevel level : {RowKernelLevel::Baseline, RowKernelLevel::Avx2, RowKernelLevel::Avx512}) {
        // Relies on the enumerators rising from Baseline through Avx2 to Avx512: a processor
        // limited to Avx2 runs the first two.
        if (level > supported)
            continue;
        SetRowKernelLevel(level);
        SCOPED_TRACE(::testing::Message() << "row kernel level " << static_cast<int>(level));
        check();
    }
    SetRowKernelLevel(supported);
}

// The radius from a copy of the row: its K-th smallest value (the whole
// copy sorted, or selection, which also takes values that are no number)
// and its largest, then the accumulated steps.
double RadiusOnACopy(std::vector<double> values, double k, bool sortWhole)
{
    const int n = static_cast<int>(values.size());
    const double truncated = std::trunc(k);
    // The negated comparison also turns away a k that is no number, which a plain test for k below
    // 1 would let through.
    if (!(truncated >= 1.0) || n <= 0)
        return 1.0;
    // The limit is applied before the cast, since converting a double too large for int is
    // undefined.
    const int K = truncated >= n ? n : static_cast<int>(truncated);
    const double largest = *std::max_element(values.begin(), values.end());
    if (sortWhole)
        std::sort(values.begin(), values.end());
    else
        std::nth_element(values.begin(), values.begin() + (K - 1), values.end());
    const double wanted = values[static_cast<std::size_t>(K - 1)];
    double r = 0.0;
    // A step is 1/200 of the largest value, so 200 or 201 steps cover the row. The limit of 1000
    // is for rows where the comparison can never hold, as when the largest value is no number.
    for (int steps = 0; steps < 1000; ++steps) {
        r += 0.005 * largest;
        if (r >= wanted)
            break;
    }
    return r == 0.0 ? 1.0 : r;
}

double RadiusBySorting(const std::vector<double>& values, double k)
{
    return RadiusOnACopy(values, k, true);
}

// Gives the expected radius for rows holding a NaN. Which value lands at the K-th place then
// depends on the algorithm, so the test compares with a selection and not with a full sort.
double RadiusBySelection(const std::vector<double>& values, double k)
{
    return RadiusOnACopy(values, k, false);
}

TEST(KernelFunctions, AdaptiveRadiusOfLongRowsIsThatOfTheSortedRow)
{
    // Rows long and short, with many ties, the K-th at the very start or
    // end, K kept in one pass and K past it (selection on a copy).
    struct RowCase {
        int n;
        int distinct; // values drawn among this many (ties), 0: continuous
        double k;
        bool ascending;
        bool descending;
    };
    // Neighbouring counts such as 256 and 257, or 125 and 126 with 1000 values, must both give the
    // sorted result, whichever way the K-th value is found. In the last case K equals the count,
    // so the wanted value is the largest itself.
    const RowCase cases[] = {
        {100000, 0, 25, false, false},
        {100000, 0, 1, false, false},
        {100000, 7, 25, false, false},
        {100000, 0, 25, true, false},
        {100000, 0, 25, false, true},
        {100000, 0, 256, false, false},
        {100000, 0, 257, false, false},
        {100000, 50, 256, false, false},
        {1000, 0, 125, false, false},
        {1000, 0, 126, false, false},
        {31, 0, 3, false, false},
        {33, 3, 4, true, false},
        {64, 0, 8, false, true},
        {65, 0, 8, false, false},
        {100000, 0, 100000, false, false},
    };
    // The seed is fixed but the generator is not reseeded between levels, so each level sees
    // different numbers. The expected radius is therefore worked out again from every row.
    std::mt19937_64 rng(79);
    AtEveryLevel([&] {
        for (const RowCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.n << " values, k " << c.k);
            std::vector<double> v(static_cast<std::size_t>(c.n));
            std::uniform_real_distribution<double> u(0.0, 30000.0);
            for (double& x : v)
                x = c.distinct > 0 ? std::floor(u(rng) / 30000.0 * c.distinct) * 1000.0 : u(rng);
            if (c.ascending)
                std::sort(v.begin(), v.end());
            if (c.descending)
                std::sort(v.rbegin(), v.rend());
            // Equality is exact, so besides finding the same K-th value the function has to add up
            // its steps with the same rounding.
            EXPECT_EQ(AdaptiveBandwidth(v.data(), c.n, c.k), RadiusBySorting(v, c.k));
        }
    });
    // Infinite values order as numbers; a value that is no number (at the
    // start, inside a block, at the end) sends the row to the selection on a
    // copy, whatever that gives.
    AtEveryLevel([] {
        std::vector<double> v(4096);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<double>((i * 7919) % 4096);
        // Replaces the value 3551. An infinite largest value makes the first step infinite, so the
        // expected radius is infinity although the 25th smallest value is still 24.
        v[17] = std::numeric_limits<double>::infinity();
        EXPECT_EQ(AdaptiveBandwidth(v.data(), 4096, 25.0), RadiusBySorting(v, 25.0));
        for (std::size_t at : {0, 1000, 4095}) {
            std::vector<double> odd = v;
            odd[at] = std::nan("");
            const double expected = RadiusBySelection(odd, 25.0);
            const double radius = AdaptiveBandwidth(odd.data(), 4096, 25.0);
            // A NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(radius)) << at;
            else
                EXPECT_EQ(radius, expected) << at;
        }
    });
}

// The kernel sum as the plain loop over every value gives it.
double SumOverEveryValue(int type, const std::vector<double>& d, const std::vector<double>& m, double h, double u)
{
    // H keeps the sign of u: with u of -2 and h of 100 it is -50, no absolute quotient is at or
    // below that, and the sum is 0.
    const double H = h / u;
    double sum = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const double x = std::fabs(d[i] / u);
        switch (type) {
        case KERNEL_UNIFORM:
            // The bound is inclusive, so a quotient equal to H counts, while a NaN fails the
            // comparison and adds 0.0. The factor 0.1 belongs to each term; taking it out of the
            // sum could change the rounding and break the exact comparison.
            sum += x <= H ? 0.1 * m[i] : 0.0;
            break;
        case KERNEL_QUARTIC: {
            // For x of 1 and H of 2, q is 0.75 and its square 0.5625. Times 3 / (pi * 4) =
            // 0.23873, applied once after the loop, this gives 0.13429, the value in the table.
            const double q = 1.0 - x * x / (H * H);
            sum += x <= H ? m[i] * q * q : 0.0;
            break;
        }
        case KERNEL_TRIANGULAR:
            // Falls from 0.25 at distance 0 to 0 at the bandwidth. With H of 0 a zero distance
            // gives 0 / 0, which turns the whole sum into a NaN.
            sum += x <= H ? 0.25 * m[i] * (1.0 - x / H) : 0.0;
            break;
        default:
            // The exponent holds the product of x and H, not their quotient, so a wider bandwidth
            // makes the fall steeper: x of 1 gives exp(-5) with H of 1 and exp(-10) with H of 2.
            sum += x <= H ? m[i] * std::exp(-5.0 * x * H) : 0.0;
            break;
        }
    }
    return type == KERNEL_QUARTIC ? 3.0 / (kKernelPi * H * H) * sum : sum;
}

TEST(KernelFunctions, CutKernelsSumTheValuesWithinReachAsEveryValue)
{
    // Divisors of the output units, bandwidths, and rows with values on and
    // next to the reach h (the quotient rounds either way there), negative,
    // infinite and missing values, and rows shorter and longer than a block.
    struct SumCase {
        double u;
        double h;
        int n;
    };
    const SumCase cases[] = {
        {1.0, 250.0, 5000},
        {5280.0, 2500.0, 10000},
        {1609.344, 1000.0, 9000},
        {0.3048, 77.7, 4099},
        {3.0, 10.0, 15},
        {1e-300, 1e-290, 700},
        {7.0, 0.0, 300},
        {-2.0, 100.0, 400},
        {0.0, 100.0, 200},
        {1.0, std::numeric_limits<double>::infinity(), 100},
    };
    std::mt19937_64 rng(7);
    AtEveryLevel([&] {
        for (const SumCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "u " << c.u << ", h " << c.h << ", n " << c.n);
            std::uniform_real_distribution<double> spread(-3.0 * c.h, 3.0 * c.h);
            std::vector<double> d(static_cast<std::size_t>(c.n)), m(d.size());
            for (std::size_t i = 0; i < d.size(); ++i) {
                d[i] = spread(rng);
                // Multipliers cycle through -2 to 4, with a 0 among them, so terms partly cancel
                // and a changed order of addition can show in the result.
                m[i] = 1.0 + static_cast<double>(i % 7) - 3.0;
                switch (i % 11) {
                case 0:
                    d[i] = c.h;
                    break;
                case 1:
                    d[i] = std::nextafter(c.h, 0.0);
                    break;
                case 2:
                    // The quotient decides whether this counts, not d against h. With h of 0 and u
                    // of 7 this is the smallest double above 0; divided by 7 it rounds to 0, which
                    // equals H, so it is within reach.
                    d[i] = std::nextafter(c.h, 1e308);
                    break;
                case 3:
                    d[i] = -c.h;
                    break;
                default:
                    break;
                }
            }
            if (c.n > 20) {
                // Positions 5 to 8 leave alone the entries set on or beside the reach, which sit
                // at 0 to 3, 11 to 14 and so on.
                d[5] = std::numeric_limits<double>::infinity();
                d[6] = std::nan("");
                d[7] = 0.0;
                d[8] = -0.0;
            }
            for (int type : {KERNEL_UNIFORM, KERNEL_QUARTIC, KERNEL_TRIANGULAR, KERNEL_NEGATIVE_EXPONENTIAL}) {
                SCOPED_TRACE(type);
                const double expected = SumOverEveryValue(type, d, m, c.h, c.u);
                // No tolerance is given, so every level has to arrive at the same double as the
                // loop that adds in row order.
                const double weighted = KernelEstimate(type, c.n, d.data(), m.data(), c.h, c.u);
                // Quartic with u of 0 is one source of a NaN: H and the quotients are infinite,
                // and their ratio is no number.
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(weighted));
                else
                    EXPECT_EQ(weighted, expected);
                // A null multiplier array has to act as a row of ones.
                const std::vector<double> ones(d.size(), 1.0);
                const double plain = SumOverEveryValue(type, d, ones, c.h, c.u);
                const double unweighted = KernelEstimate(type, c.n, d.data(), nullptr, c.h, c.u);
                if (std::isnan(plain))
                    EXPECT_TRUE(std::isnan(unweighted));
                else
                    EXPECT_EQ(unweighted, plain);
            }
        }
    });
}

TEST(KernelFunctions, UnknownTypesAndEmptySetsGiveZero)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::vector<double> d(static_cast<std::size_t>(points->GetCount()), 1.0);
    // Each distance of 1 is inside the bandwidth of 2, so the zero comes from the unknown type and
    // not from the cut.
    for (int type : {-1, 5, 99})
        EXPECT_EQ(KernelEstimate(type, *points, d.data(), 2.0, 1.0, true, true), 0.0);
    // Type 0 has no cut at the bandwidth, so this zero comes from the count of 0 alone.
    EXPECT_EQ(KernelEstimate(0, 0, d.data(), nullptr, 2.0, 1.0), 0.0);
}
