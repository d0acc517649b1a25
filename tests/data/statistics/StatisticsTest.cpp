// Tests of the statistics function library (data/Statistics.h).
//
// Reference numbers marked "reference" were produced by
// tools/verify/statistics_reference.py (SciPy); re-run it to check them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/SpatialException.h"
#include "data/statistics/QuickLog.h"
#include "data/statistics/Statistics.h"

namespace {

// One point of the F distribution with its lower-tail probability, the share of the distribution
// at or below f. FTailProbability is compared with cdf directly, so despite its name it must
// return the lower tail: for {2, 2, 1.0} the expected value is 0.5, and it rises towards 1 as f
// grows.
struct FCase {
    // Numerator degrees of freedom, df2 being the denominator's. Their order matters: at f = 1 the
    // pair (1, 2) gives 0.5774 and the pair (2, 1) gives 0.4226, which add up to 1. Cases with
    // swapped pairs therefore catch exchanged arguments.
    int df1;
    int df2;
    double f;
    double cdf;
};

// One point of Student's t distribution. The probability is the central share between -|t| and
// |t|, so it is 0 at t = 0 and does not depend on the sign of t, and it is the complement of a
// two-sided p-value.
struct TCase {
    int df;
    double t;
    double probability;
};

// An argument and its expected function value. In kGammaBelowMean x is the shape, which with rate
// 1 is also the mean, and y the expected share of draws.
struct XY {
    double x;
    double y;
};

// Steps to the next representable double upwards. A table entry c and Above(c) lie on both sides
// of a class limit with nothing between them, so a test with both settles whether the limit itself
// belongs to the lower or the upper class.
double Above(double value)
{
    return std::nextafter(value, std::numeric_limits<double>::infinity());
}

// The downward counterpart of Above, for limits where the new class begins at the limit itself,
// and for the largest level that still belongs to a column of the one-tailed t table.
double Below(double value)
{
    return std::nextafter(value, -std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------- reference tables
// Reference: tools/verify/statistics_reference.py tables.

// One-tailed t: rows df 1..29, 30, 40, 60, 120, infinity;
// columns 0.1, 0.05, 0.025, 0.01, 0.005, 0.0005.
const double kTOneTailed[34][6] = {
    {3.078, 6.314, 12.706, 31.821, 63.657, 636.619}, {1.886, 2.920, 4.303, 6.965, 9.925, 31.599},
    {1.638, 2.353, 3.182, 4.541, 5.841, 12.924},     {1.533, 2.132, 2.776, 3.747, 4.604, 8.610},
    {1.476, 2.015, 2.571, 3.365, 4.032, 6.869},      {1.440, 1.943, 2.447, 3.143, 3.707, 5.959},
    {1.415, 1.895, 2.365, 2.998, 3.499, 5.408},      {1.397, 1.860, 2.306, 2.896, 3.355, 5.041},
    {1.383, 1.833, 2.262, 2.821, 3.250, 4.781},      {1.372, 1.812, 2.228, 2.764, 3.169, 4.587},
    {1.363, 1.796, 2.201, 2.718, 3.106, 4.437},      {1.356, 1.782, 2.179, 2.681, 3.055, 4.318},
    {1.350, 1.771, 2.160, 2.650, 3.012, 4.221},      {1.345, 1.761, 2.145, 2.624, 2.977, 4.140},
    {1.341, 1.753, 2.131, 2.602, 2.947, 4.073},      {1.337, 1.746, 2.120, 2.583, 2.921, 4.015},
    {1.333, 1.740, 2.110, 2.567, 2.898, 3.965},      {1.330, 1.734, 2.101, 2.552, 2.878, 3.922},
    {1.328, 1.729, 2.093, 2.539, 2.861, 3.883},      {1.325, 1.725, 2.086, 2.528, 2.845, 3.850},
    {1.323, 1.721, 2.080, 2.518, 2.831, 3.819},      {1.321, 1.717, 2.074, 2.508, 2.819, 3.792},
    {1.319, 1.714, 2.069, 2.500, 2.807, 3.768},      {1.318, 1.711, 2.064, 2.492, 2.797, 3.745},
    {1.316, 1.708, 2.060, 2.485, 2.787, 3.725},      {1.315, 1.706, 2.056, 2.479, 2.779, 3.707},
    {1.314, 1.703, 2.052, 2.473, 2.771, 3.690},      {1.313, 1.701, 2.048, 2.467, 2.763, 3.674},
    {1.311, 1.699, 2.045, 2.462, 2.756, 3.659},      {1.310, 1.697, 2.042, 2.457, 2.750, 3.646},
    {1.303, 1.684, 2.021, 2.423, 2.704, 3.551},      {1.296, 1.671, 2.000, 2.390, 2.660, 3.460},
    {1.289, 1.658, 1.980, 2.358, 2.617, 3.373},      {1.282, 1.645, 1.960, 2.326, 2.576, 3.291},
};
// The levels fall from left to right, and each column serves the levels from its own up to, but
// not including, the one on its left. With these values 0.05 and 0.0999 both use column 1, while
// 0.1 uses column 0.
const double kTOneTailedLevels[6] = {0.1, 0.05, 0.025, 0.01, 0.005, 0.0005};
// The degrees of freedom that each row of kTOneTailed serves (first and last).
const std::array<int, 2> kTOneTailedRowDf[34] = {
    {1, 1},   {2, 2},     {3, 3},         {4, 4},          {5, 5},   {6, 6},   {7, 7},
    {8, 8},   {9, 9},     {10, 10},       {11, 11},        {12, 12}, {13, 13}, {14, 14},
    {15, 15}, {16, 16},   {17, 17},       {18, 18},        {19, 19}, {20, 20}, {21, 21},
    {22, 22}, {23, 23},   {24, 24},       {25, 25},        {26, 26}, {27, 27}, {28, 28},
    {29, 29}, {30, 39},   {40, 59},       {60, 119},       {120, 999999}, {1000000, INT_MAX},
};

// Two-tailed t: rows df 1..29, 30, 40, 60, 120, 150, 200, 300..1000 by 100;
// columns 0.2, 0.1, 0.05, 0.02, 0.01, 0.001.
const double kTTwoTailed[43][6] = {
    {3.0777, 6.3138, 12.7062, 31.8205, 63.6567, 636.6192}, {1.8856, 2.9200, 4.3027, 6.9646, 9.9248, 31.5991},
    {1.6377, 2.3534, 3.1824, 4.5407, 5.8409, 12.9240},     {1.5332, 2.1318, 2.7764, 3.7469, 4.6041, 8.6103},
    {1.4759, 2.0150, 2.5706, 3.3649, 4.0321, 6.8688},      {1.4398, 1.9432, 2.4469, 3.1427, 3.7074, 5.9588},
    {1.4149, 1.8946, 2.3646, 2.9980, 3.4995, 5.4079},      {1.3968, 1.8595, 2.3060, 2.8965, 3.3554, 5.0413},
    {1.3830, 1.8331, 2.2622, 2.8214, 3.2498, 4.7809},      {1.3722, 1.8125, 2.2281, 2.7638, 3.1693, 4.5869},
    {1.3634, 1.7959, 2.2010, 2.7181, 3.1058, 4.4370},      {1.3562, 1.7823, 2.1788, 2.6810, 3.0545, 4.3178},
    {1.3502, 1.7709, 2.1604, 2.6503, 3.0123, 4.2208},      {1.3450, 1.7613, 2.1448, 2.6245, 2.9768, 4.1405},
    {1.3406, 1.7531, 2.1314, 2.6025, 2.9467, 4.0728},      {1.3368, 1.7459, 2.1199, 2.5835, 2.9208, 4.0150},
    {1.3334, 1.7396, 2.1098, 2.5669, 2.8982, 3.9651},      {1.3304, 1.7341, 2.1009, 2.5524, 2.8784, 3.9216},
    {1.3277, 1.7291, 2.0930, 2.5395, 2.8609, 3.8834},      {1.3253, 1.7247, 2.0860, 2.5280, 2.8453, 3.8495},
    {1.3232, 1.7207, 2.0796, 2.5176, 2.8314, 3.8193},      {1.3212, 1.7171, 2.0739, 2.5083, 2.8188, 3.7921},
    {1.3195, 1.7139, 2.0687, 2.4999, 2.8073, 3.7676},      {1.3178, 1.7109, 2.0639, 2.4922, 2.7969, 3.7454},
    {1.3163, 1.7081, 2.0595, 2.4851, 2.7874, 3.7251},      {1.3150, 1.7056, 2.0555, 2.4786, 2.7787, 3.7066},
    {1.3137, 1.7033, 2.0518, 2.4727, 2.7707, 3.6896},      {1.3125, 1.7011, 2.0484, 2.4671, 2.7633, 3.6739},
    {1.3114, 1.6991, 2.0452, 2.4620, 2.7564, 3.6594},      {1.3104, 1.6973, 2.0423, 2.4573, 2.7500, 3.6460},
    {1.3031, 1.6839, 2.0211, 2.4233, 2.7045, 3.5510},      {1.2958, 1.6706, 2.0003, 2.3901, 2.6603, 3.4602},
    {1.2886, 1.6577, 1.9799, 2.3578, 2.6174, 3.3735},      {1.2872, 1.6551, 1.9759, 2.3515, 2.6090, 3.3566},
    {1.2858, 1.6525, 1.9719, 2.3451, 2.6006, 3.3398},      {1.2844, 1.6499, 1.9679, 2.3388, 2.5923, 3.3233},
    {1.2837, 1.6487, 1.9659, 2.3357, 2.5882, 3.3150},      {1.2832, 1.6479, 1.9647, 2.3338, 2.5857, 3.3101},
    {1.2830, 1.6474, 1.9639, 2.3326, 2.5840, 3.3068},      {1.2828, 1.6470, 1.9634, 2.3317, 2.5829, 3.3045},
    {1.2826, 1.6468, 1.9629, 2.3310, 2.5820, 3.3027},      {1.2825, 1.6465, 1.9626, 2.3305, 2.5813, 3.3014},
    {1.2824, 1.6464, 1.9623, 2.3301, 2.5808, 3.3003},
};
// First and last degrees of freedom served by each row of kTTwoTailed. Values between two
// tabulated rows use the lower row, so 39 still takes the row of 30; its critical values are the
// larger ones. Unlike the one-tailed table there is no row for infinity, and the row of 1000
// serves everything above it.
const std::array<int, 2> kTTwoTailedRowDf[43] = {
    {1, 1},     {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},       {7, 7},     {8, 8},
    {9, 9},     {10, 10},   {11, 11},   {12, 12},   {13, 13},   {14, 14},     {15, 15},   {16, 16},
    {17, 17},   {18, 18},   {19, 19},   {20, 20},   {21, 21},   {22, 22},     {23, 23},   {24, 24},
    {25, 25},   {26, 26},   {27, 27},   {28, 28},   {29, 29},   {30, 39},     {40, 59},   {60, 119},
    {120, 149}, {150, 199}, {200, 299}, {300, 399}, {400, 499}, {500, 599},   {600, 699}, {700, 799},
    {800, 899}, {900, 999}, {1000, INT_MAX},
};
// Class of t at most each column, and above the last.
const double kTTwoTailedClass[7] = {1.0, 0.2, 0.1, 0.05, 0.02, 0.01, 0.001};

// Chi-square: rows 1..16 degrees of freedom; columns 0.1, 0.05, 0.01, 0.001, 0.0001.
const double kChiSquare[16][5] = {
    {2.7055, 3.8415, 6.6349, 10.8276, 15.1367},    {4.6052, 5.9915, 9.2103, 13.8155, 18.4207},
    {6.2514, 7.8147, 11.3449, 16.2662, 21.1075},   {7.7794, 9.4877, 13.2767, 18.4668, 23.5127},
    {9.2364, 11.0705, 15.0863, 20.5150, 25.7448},  {10.6446, 12.5916, 16.8119, 22.4577, 27.8563},
    {12.0170, 14.0671, 18.4753, 24.3219, 29.8775}, {13.3616, 15.5073, 20.0902, 26.1245, 31.8276},
    {14.6837, 16.9190, 21.6660, 27.8772, 33.7199}, {15.9872, 18.3070, 23.2093, 29.5883, 35.5640},
    {17.2750, 19.6751, 24.7250, 31.2641, 37.3670}, {18.5493, 21.0261, 26.2170, 32.9095, 39.1344},
    {19.8119, 22.3620, 27.6882, 34.5282, 40.8707}, {21.0641, 23.6848, 29.1412, 36.1233, 42.5793},
    {22.3071, 24.9958, 30.5779, 37.6973, 44.2632}, {23.5418, 26.2962, 31.9999, 39.2524, 45.9249},
};
// One entry more than kChiSquare has columns. A value at or below column i, and above the column
// before it, has class i; a value just above column i has class i + 1. For one degree of freedom
// 3.8415 gives 0.1 and the next double gives 0.05.
const double kChiSquareClass[6] = {1.0, 0.1, 0.05, 0.01, 0.001, 0.0001};

// Upper limits of the probability classes, each belonging to the class below it. Thus 0.001 still
// has the value 3.0902, and the next double after it has 2.3263.
const double kProbabilityClassLimits[10] = {0.0001, 0.001, 0.01, 0.05, 0.1, 0.5, 0.75, 0.9, 0.95, 0.99};
// One entry more than there are limits; the last one serves probabilities above 0.99. The values
// are upper-tail quantiles, so small probabilities map to positive values and those above 0.5 to
// negative ones.
const double kProbabilityClass[11] = {3.7190,  3.0902,  2.3263,  1.6449,  1.2816, 0.0000,
                                      -0.6745, -1.2816, -1.6449, -2.3263, -3.0902};
// Thresholds of z, matched by index with kNormalClassLevels. The leading 0 is a real threshold in
// the table, but passing it does not yet earn a significance level.
const double kNormalOneTailed[6] = {0.0000, 1.2816, 1.6449, 2.3263, 3.0902, 3.7190};
// The same levels split over both tails, so each threshold beyond 0 is larger than its one-tailed
// partner: 1.96 instead of 1.6449 for level 0.05.
const double kNormalTwoTailed[6] = {0.0000, 1.6449, 1.9600, 2.5758, 3.2905, 3.8906};
// A level of 0.0 stands for no level reached, not for an extremely small p-value. Code that
// compares classes has to treat it apart from 0.0001.
const double kNormalClassLevels[6] = {0.0, 0.1, 0.05, 0.01, 0.001, 0.0001};
// Thresholds for one degree of freedom, which have to be exceeded: 3.841 itself still has level
// 0.1, the next double has 0.05.
const double kChiSquareOneDf[8] = {0.000, 2.706, 3.841, 5.024, 6.635, 10.828, 15.137, 19.511};
const double kChiSquareOneDfLevels[8] = {0.0, 0.1, 0.05, 0.025, 0.01, 0.001, 0.0001, 0.00001};
// These thresholds count as reached at equality, unlike those of kNormalTwoTailed, and carry more
// digits. With 1.959964 in the table, z = 1.96 has level 0.05.
const double kNormalSignificance[4] = {1.6449, 1.959964, 2.575829, 3.29053};
// One level more than thresholds. The leading 1.0 is returned below 1.6449, so this classification
// reports missing significance as 1.0 where PValueClass reports 0.0.
const double kNormalSignificanceLevels[5] = {1.0, 0.1, 0.05, 0.01, 0.001};

// ---------------------------------------------------------------- reference values
// Reference: tools/verify/statistics_reference.py tests.

// {df1, df2, F, scipy.stats.f.cdf(F, df1, df2)}
const FCase kFCases[] = {
    {1, 1, 0.05, 0.14004869609310205},      {1, 1, 0.3, 0.3190057200399772},
    {1, 1, 1.0, 0.5000000000000001},       {1, 1, 2.5, 0.640982964028624},
    {1, 1, 8.0, 0.7836531040612144},       {1, 1, 40.0, 0.9001680340923812},
    {1, 2, 0.05, 0.1561737618886061},       {1, 2, 0.3, 0.36115755925730764},
    {1, 2, 1.0, 0.5773502691896258},       {1, 2, 2.5, 0.74535599249993},
    {1, 2, 8.0, 0.8944271909999161},       {1, 2, 40.0, 0.9759000729485331},
    {2, 1, 0.05, 0.0465374107544077},       {2, 1, 0.3, 0.20943058495790515},
    {2, 1, 1.0, 0.42264973081037427},      {2, 1, 2.5, 0.5917517095361368},
    {2, 1, 8.0, 0.7574643749636661},       {2, 1, 40.0, 0.8888888888888886},
    {2, 2, 0.05, 0.047619047619047616},     {2, 2, 0.3, 0.23076923076923075},
    {2, 2, 1.0, 0.5},                      {2, 2, 2.5, 0.7142857142857143},
    {2, 2, 8.0, 0.8888888888888888},       {2, 2, 40.0, 0.975609756097561},
    {1, 3, 0.05, 0.16257510271108314},      {1, 3, 0.3, 0.377997545785726},
    {1, 3, 1.0, 0.6089977810442295},       {1, 3, 2.5, 0.7880145573273515},
    {1, 3, 8.0, 0.9337243972584758},       {1, 3, 40.0, 0.9920087889179338},
    {3, 1, 0.05, 0.020835151196184856},     {3, 1, 0.3, 0.16537039580601642},
    {3, 1, 1.0, 0.3910022189557707},       {3, 1, 2.5, 0.5720033807006409},
    {3, 1, 8.0, 0.7470600781046618},       {3, 1, 40.0, 0.8844105826622499},
    {3, 5, 0.05, 0.016437268038646195},     {3, 5, 0.3, 0.17528623070800112},
    {3, 5, 1.0, 0.535145210006365},        {3, 5, 2.5, 0.82607234206349},
    {3, 5, 8.0, 0.9764588202826726},       {3, 5, 40.0, 0.9993574878350598},
    {5, 3, 0.05, 0.00325000506519181},      {5, 3, 0.3, 0.11395114580927823},
    {5, 3, 1.0, 0.46485478999363516},      {5, 3, 2.5, 0.7594639661593376},
    {5, 3, 8.0, 0.9413105098455583},       {5, 3, 40.0, 0.9939811008562187},
    {4, 7, 0.05, 0.005799453797212826},     {4, 7, 0.3, 0.13083447988164013},
    {4, 7, 1.0, 0.5327857658636865},       {4, 7, 2.5, 0.8629666302475232},
    {4, 7, 8.0, 0.9905151742708542},       {4, 7, 40.0, 0.9999343622884925},
    {7, 4, 0.05, 0.000623264753351697},     {7, 4, 0.3, 0.07888225757782003},
    {7, 4, 1.0, 0.46721423413631336},      {7, 4, 2.5, 0.8033197673962311},
    {7, 4, 8.0, 0.9687443610120964},       {7, 4, 40.0, 0.9984741911041758},
    {3, 4, 0.05, 0.016806709329484998},     {3, 4, 0.3, 0.1751056107574225},
    {3, 4, 1.0, 0.5210508807675737},       {3, 4, 2.5, 0.801466442099821},
    {3, 4, 8.0, 0.9636086752734719},       {3, 4, 40.0, 0.9980700154360367},
    {4, 3, 0.05, 0.007169796504446357},     {4, 3, 0.3, 0.13759769925661577},
    {4, 3, 1.0, 0.4789491192324265},       {4, 3, 2.5, 0.761229025095373},
    {4, 3, 8.0, 0.9404900118781588},       {4, 3, 40.0, 0.9938266924009916},
    {6, 8, 0.05, 0.0008698019338194221},    {6, 8, 0.3, 0.07985436505646276},
    {6, 8, 1.0, 0.5147600064598935},       {6, 8, 2.5, 0.8849247698306456},
    {6, 8, 8.0, 0.9950955809229147},       {6, 8, 40.0, 0.9999845848526684},
    {9, 11, 0.05, 5.4092346022914914e-05},  {9, 11, 0.3, 0.04062048042547711},
    {9, 11, 1.0, 0.5085629594540115},      {9, 11, 2.5, 0.922901372713659},
    {9, 11, 8.0, 0.9989344422295762},      {9, 11, 40.0, 0.9999996087882076},
    {10, 20, 0.05, 1.4370647542006052e-05}, {10, 20, 0.3, 0.027269295941804616},
    {10, 20, 1.0, 0.5244995315671087},     {10, 20, 2.5, 0.9610963636581404},
    {10, 20, 8.0, 0.9999539503104},        {10, 20, 40.0, 0.9999999999497187},
    {1, 30, 0.05, 0.17542099278221066},     {1, 30, 0.3, 0.41206518463205133},
    {1, 30, 1.0, 0.6746913845739703},      {1, 30, 2.5, 0.8756665799534347},
    {1, 30, 8.0, 0.9917426640853686},      {1, 30, 40.0, 0.9999994351225303},
    {2, 97, 0.05, 0.04874607579812542},     {2, 97, 0.3, 0.25849692722175066},
    {2, 97, 1.0, 0.6283602374423999},      {2, 97, 2.5, 0.9126383593539702},
    {2, 97, 8.0, 0.9993916904943239},      {2, 97, 40.0, 0.9999999999997854},
    {25, 31, 0.05, 2.5347949896333752e-11}, {25, 31, 0.3, 0.001442466996738687},
    {25, 31, 1.0, 0.5054441282204837},     {25, 31, 2.5, 0.9918125269229966},
    {25, 31, 8.0, 0.9999999011847331},     {25, 31, 40.0, 0.9999999999999999},
    {1, 1001, 0.05, 0.17689110084938542},   {1, 1001, 0.3, 0.4159954736439081},
    {1, 1001, 1.0, 0.6824478235237219},    {1, 1001, 2.5, 0.8858378003459032},
    {1, 1001, 8.0, 0.9952289079682759},    {1, 1001, 40.0, 0.9999999996178415},
    {40, 60, 0.05, 1.7046003505374914e-17}, {40, 60, 0.3, 5.34652536073695e-05},
    {40, 60, 1.0, 0.5077001996576481},     {40, 60, 2.5, 0.99935902782121},
    {40, 60, 8.0, 0.9999999999992742},     {40, 60, 40.0, 0.9999999999999999},
    {2, 100000, 0.05, 0.0487705517184166},  {2, 100000, 0.3, 0.25918111258345694},
    {2, 100000, 1.0, 0.6321168800628663},  {2, 100000, 2.5, 0.9179098710744937},
    {2, 100000, 8.0, 0.9996643226302115},  {2, 100000, 40.0, 0.9999999999999999},
    {100001, 100001, 0.05, 0.0},           {100001, 100001, 0.3, 0.0},
    {100001, 100001, 1.0, 0.4999999998699937}, {100001, 100001, 2.5, 0.9999999999999999},
    {100001, 100001, 8.0, 0.9999999999999999}, {100001, 100001, 40.0, 0.9999999999999999},
    {1000, 999, 0.05, 0.0},                {1000, 999, 0.3, 1.0945898122065162e-76},
    {1000, 999, 1.0, 0.49999579099203206}, {1000, 999, 2.5, 0.9999999999999999},
    {1000, 999, 8.0, 0.9999999999999999},  {1000, 999, 40.0, 0.9999999999999999},
};

// {df, t, P(|T| <= |t|) = 1 - 2 scipy.stats.t.sf(|t|, df)}
const TCase kTCases[] = {
    {1, 0.0, 0.0},      {1, 0.5, 0.2951672353008664},     {1, 1.5, 0.6256659163780024},
    {1, 2.5, 0.7577621168183133},   {1, 4.0, 0.8440417392452614},   {1, -2.0, 0.7048327646991336},
    {2, 0.0, 0.0},      {2, 0.5, 0.33333333333333326},    {2, 1.5, 0.7276068751089991},
    {2, 2.5, 0.8703882797784892},   {2, 4.0, 0.9428090415820634},   {2, -2.0, 0.816496580927726},
    {3, 0.0, 0.0},      {3, 0.5, 0.34855203515184896},    {3, 1.5, 0.7694161347551771},
    {3, 2.5, 0.9122933529919345},   {3, 4.0, 0.9719915439898539},   {3, -2.0, 0.860674031441157},
    {4, 0.0, 0.0},      {4, 0.5, 0.3566700368181367},     {4, 1.5, 0.7920000000000001},
    {4, 2.5, 0.9332334551880119},   {4, 4.0, 0.9838699100999074},   {4, -2.0, 0.8838834764831844},
    {5, 0.0, 0.0},      {5, 0.5, 0.361701128359071},      {5, 1.5, 0.8060963197575268},
    {5, 2.5, 0.9455099006576237},   {5, 4.0, 0.9896765845191685},   {5, -2.0, 0.8980605211701417},
    {10, 0.0, 0.0},     {10, 0.5, 0.3721063942570271},    {10, 1.5, 0.8354926735545598},
    {10, 2.5, 0.9685531557633912},  {10, 4.0, 0.9974816673752633},  {10, -2.0, 0.9266119652292596},
    {29, 0.0, 0.0},     {29, 0.5, 0.37915191580621865},   {29, 1.5, 0.8555763039596143},
    {29, 2.5, 0.981674655661574},   {29, 4.0, 0.9995999360543475},  {29, -2.0, 0.9450563628170328},
    {30, 0.0, 0.0},     {30, 0.5, 0.3792769951148727},    {30, 1.5, 0.855934070871354},
    {30, 2.5, 0.9818843509319333},  {30, 4.0, 0.9996181543639162},  {30, -2.0, 0.9453749550370169},
    {101, 0.0, 0.0},    {101, 0.5, 0.3818372933377274},   {101, 1.5, 0.8632660738402131},
    {101, 2.5, 0.9859706786474358}, {101, 4.0, 0.9998791869015281}, {101, -2.0, 0.9518147887926093},
    {1000, 0.0, 0.0},   {1000, 0.5, 0.382814919166125},   {1000, 1.5, 0.8660699611779138},
    {1000, 2.5, 0.9874214321989092}, {1000, 4.0, 0.9999319900807913}, {1000, -2.0, 0.9542296535067484},
};

// {x, scipy.stats.norm.cdf(x)}
const XY kNormalCdfCases[] = {
    {-5.0, 2.866515718791933e-07}, {-3.2, 0.0006871379379158471}, {-1.96, 0.024997895148220435},
    {-1.0, 0.15865525393145707},   {-0.3, 0.3820885778110474},    {0.0, 0.5},
    {0.3, 0.6179114221889526},     {1.0, 0.8413447460685429},     {1.6449, 0.9500047825316537},
    {2.5, 0.9937903346742238},     {4.0, 0.9999683287581669},
};

// {x, math.erf(x)}
const XY kErfCases[] = {
    {-2.5, -0.999593047982555},      {-0.7, -0.6778011938374184}, {0.0, 0.0},
    {0.001, 0.0011283787909692365},  {0.1, 0.1124629160182849},   {0.5, 0.5204998778130465},
    {1.0, 0.8427007929497149},       {1.5, 0.9661051464753108},   {2.0, 0.9953222650189527},
    {3.0, 0.9999779095030014},       {5.0, 0.9999999999984626},
};

// {x, math.lgamma(float32(x))}: the argument is rounded to single precision first.
const XY kLogGammaCases[] = {
    {0.1, 2.2527126362016006},   {0.3, 1.0957979530647342},  {0.5, 0.5723649429247004},
    {1.0, 0.0},                  {1.5, -0.12078223763524543}, {2.0, 0.0},
    {3.3, 0.9870985285505536},   {7.0, 6.579251212010102},   {10.1, 13.027527601599537},
    {57.3, 173.56386519775992},  {171.0, 706.5730622457874}, {1000.5, 5908.674175848678},
};

// scipy.stats.linregress of these data, with n - 2 degrees of freedom for the
// t and F probabilities.
const double kRegressionX[8] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
const double kRegressionY[8] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.3};
// The order must be that of AsArray, since the fit is compared by position. The entries also check
// one another: 170.408571 + 0.251429 is the total 170.66, the residual part over 6 degrees of
// freedom is 0.0419048, and 170.408571 / 0.0419048 is F. The fields named confidence hold
// p-values: close to 0 for the steep slope and 0.93 for the intercept.
const double kRegression[19] = {
    -0.014285714285712459,  // intercept
    2.0142857142857142,     // slope
    0.1595060402328025,     // interceptSe
    0.03158690276528959,    // slopeSe
    -0.08956221510396818,   // interceptT
    63.769649378196874,     // slopeT
    0.9315499466277701,     // interceptConfidence
    9.99859010718041e-10,   // slopeConfidence
    0.9992630925660192,     // r
    0.9985267281646046,     // rSquared
    170.66000000000003,     // totalSS
    170.4085714285714,      // regressionSS
    0.2514285714285713,     // residualSS
    170.4085714285714,      // regressionMS
    0.04190476190476188,    // residualMS
    0.20470652628766353,    // estimateSe
    4066.5681818181833,     // F
    0.999999999000141,      // pOfF
    9.99859010718029e-10,   // confidenceOfF
};

// The first five draws of the shuffled minimal standard generator from seed -1
// and from seed -7, and the seed after them.
const double kShuffledFromMinus1[5] = {0.41599935685098144, 0.09196489075755929, 0.7564104859514211,
                                       0.5297001933351626, 0.9304364947278223};
// The value left in the caller's seed variable after exactly five draws. It pins down the state
// written back through the pointer, which the draws alone would not show.
const long kSeedAfterMinus1 = 1399125485;
// A second negative seed with a different stream shows that the magnitude of a negative seed
// counts and not just its sign.
const double kShuffledFromMinus7[5] = {0.12283649999780417, 0.4284699752128078, 0.643754235302915,
                                       0.46789566262992827, 0.6885014431031893};
// Belongs to the five draws from seed -7; if the number of draws in the table changes, this value
// must be computed again.
const long kSeedAfterMinus7 = 1203943807;

// {shape a, scipy.stats.gamma.cdf(a, a)}: the share of gamma draws below the mean.
const XY kGammaBelowMean[] = {
    {0.2, 0.7644345975029189},  {0.5, 0.6826894921370859}, {1.0, 0.6321205588285577},
    {1.5, 0.6083748237289109},  {2.0, 0.5939941502901616}, {3.7, 0.5691729352471959},
    {10.0, 0.5420702855281478}, {10.5, 0.5410557911071779}, {25.0, 0.5266015314436506},
};

// Lists the fields of a fit in the order of kRegression, so that tests can loop over them by
// number or compare two whole fits at once. A field added to or moved in one list has to change in
// the other too, or a value would be held against another field's reference.
std::array<double, 19> AsArray(const SimpleRegression& fit)
{
    return {fit.intercept,    fit.slope,        fit.interceptSe,  fit.slopeSe,
            fit.interceptT,   fit.slopeT,       fit.interceptConfidence, fit.slopeConfidence,
            fit.r,            fit.rSquared,     fit.totalSS,      fit.regressionSS,
            fit.residualSS,   fit.regressionMS, fit.residualMS,   fit.estimateSe,
            fit.F,            fit.pOfF,         fit.confidenceOfF};
}

}  // namespace

// ================================================================ random numbers

TEST(StatisticsRandom, ParkMillerRecurrenceReachesTheMinimalStandardCheckValue)
{
    // The check value holds for a start at 1 and exactly 10,000 steps. Multiplication by a nonzero
    // factor modulo a prime maps different states to different states, so a single wrong step
    // along the way could not cancel out by the end.
    long state = 1;
    for (int i = 0; i < 10000; ++i)
        state = ParkMillerNext(state);
    EXPECT_EQ(state, 1043618065L);
}

// Compares a step with the product taken in 64 bits, including the states where an implementation
// that avoids the large product has to switch branches.
TEST(StatisticsRandom, ParkMillerStepEqualsTheModularProduct)
{
    // The critical states lie around 127773, the largest one whose product stays below the
    // modulus: 127773 * 16807 = 2147480811. For 127774 the product is 2147497618, which wraps to
    // 13971. The two largest valid states close the list.
    const long states[] = {1, 2, 16807, 127772, 127773, 127774, 1043618065, 2147483645, 2147483646};
    for (const long state : states) {
        // The product reaches about 3.6e13, and long has only 32 bits on some platforms, so the
        // multiplication has to take place in 64 bits. The remainder fits into long again.
        const long expected = static_cast<long>((static_cast<std::int64_t>(state) * 16807) % 2147483647);
        EXPECT_EQ(ParkMillerNext(state), expected) << state;
    }
}

// Needs no ResetDeviateState between the two cases, because a negative seed refills the shared
// table whatever earlier tests left in it.
TEST(StatisticsRandom, UniformDeviateFollowsTheShuffledMinimalStandardStream)
{
    struct Case {
        long seed;
        const double* expected;
        long seedAfter;
    };
    const Case cases[] = {{-1, kShuffledFromMinus1, kSeedAfterMinus1}, {-7, kShuffledFromMinus7, kSeedAfterMinus7}};
    for (const Case& c : cases) {
        // UniformDeviate advances the seed through the pointer, so each case works on its own
        // variable and the constant table stays as it is.
        long seed = c.seed;
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(UniformDeviate(&seed), c.expected[i]) << "seed " << c.seed << " draw " << i;
        // A correct stream with a wrong final seed would go unnoticed until a caller continued
        // from it.
        EXPECT_EQ(seed, c.seedAfter);
    }
}

// Checks how the first call treats its seed on an empty table, and afterwards how a positive seed
// behaves on a filled one. Both depend on state kept between calls, hence the explicit resets.
TEST(StatisticsRandom, SeedMinusOneAndAFirstPositiveSeedGiveTheSameStream)
{
    // The first entry gives the stream that the others are compared with. On an empty table 1, 0
    // and 12345 must all start like -1, so the size of a first seed that is not negative has no
    // effect.
    const long firstSeeds[] = {-1, 1, 0, 12345};
    std::vector<std::vector<double>> streams;
    for (const long first : firstSeeds) {
        // Without the reset, the table filled by the previous round or by another test would still
        // be in use, and a positive seed would continue that stream instead of starting one.
        ResetDeviateState();
        long seed = first;
        std::vector<double> stream;
        for (int i = 0; i < 200; ++i)
            stream.push_back(UniformDeviate(&seed));
        streams.push_back(stream);
    }
    for (std::size_t i = 1; i < streams.size(); ++i)
        EXPECT_EQ(streams[i], streams[0]) << "first seed " << firstSeeds[i];
    // Ties the common stream to the reference value; otherwise four equally wrong streams would
    // pass.
    EXPECT_DOUBLE_EQ(streams[0][0], kShuffledFromMinus1[0]);

    // Once the table is filled a positive seed continues the stream instead of
    // restarting it.
    ResetDeviateState();
    // One draw from -1 fills the table and turns the seed into a positive state.
    long seed = -1;
    UniformDeviate(&seed);
    long positive = seed;
    // This is the condition for the next check: with a negative value the call would restart the
    // stream.
    EXPECT_GT(positive, 0);
    // The expected value is the second reference draw. A restart would give the first one,
    // 0.41599..., again.
    EXPECT_DOUBLE_EQ(UniformDeviate(&positive), kShuffledFromMinus1[1]);
}

// Checks the range and the mean of a long stream. The strict limits matter to users that take
// logarithms, since log(0) is infinite.
TEST(StatisticsRandom, UniformDrawsStayInsideTheOpenInterval)
{
    long seed = -99;
    // Start values at the opposite ends make the first draw replace both low and high.
    double low = 1.0, high = 0.0, sum = 0.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double u = UniformDeviate(&seed);
        low = std::min(low, u);
        high = std::max(high, u);
        sum += u;
    }
    EXPECT_GT(low, 0.0);
    // The generator caps its result a little below 1, so rounding cannot produce 1 itself.
    EXPECT_LE(high, 1.0 - 1.2e-7);
    // A uniform variable has variance 1/12, so the standard error of this mean is about 0.000645
    // and the tolerance of five of them about 0.0032. With the seed fixed, the outcome is the same
    // in every run.
    EXPECT_NEAR(sum / n, 0.5, 5.0 * std::sqrt(1.0 / 12.0 / n));
}

// Both kinds of deviate are checked against their first two moments, with tolerances of five
// standard errors. For n = 200,000 this allows about 0.011 for each mean.
TEST(StatisticsRandom, ExponentialAndNormalDeviatesHaveTheirMoments)
{
    const int n = 200000;
    long seed = -2024;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = ExponentialDeviate(&seed);
        ASSERT_GT(e, 0.0);
        sum += e;
        squares += e * e;
    }
    EXPECT_NEAR(sum / n, 1.0, 5.0 / std::sqrt(n));
    // The fourth central moment of the exponential distribution is 9, so its sample variance has a
    // sampling variance of about (9 - 1) / n. The tolerance is 5 * sqrt(8 / 200000), about 0.032.
    EXPECT_NEAR(squares / n - (sum / n) * (sum / n), 1.0, 5.0 * std::sqrt(8.0 / n));

    // A new negative seed makes the normal part independent of how many draws the exponential part
    // used.
    seed = -2025;
    sum = squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double z = NormalDeviate(&seed);
        sum += z;
        squares += z * z;
    }
    EXPECT_NEAR(sum / n, 0.0, 5.0 / std::sqrt(n));
    // The true mean is 0, so the mean square estimates the variance directly. The variance of z
    // squared is 2, which makes the tolerance about 0.016.
    EXPECT_NEAR(squares / n, 1.0, 5.0 * std::sqrt(2.0 / n));
}

// Normal deviates arise in pairs: one call draws and returns the first value and keeps the second,
// which the next call hands out without touching the seed.
TEST(StatisticsRandom, NormalDeviateKeepsTheSecondValueUntilANegativeSeed)
{
    long seed = -5;
    const double first = NormalDeviate(&seed);
    // The seed is recorded between the two calls, because only an unchanged seed proves that the
    // second value came from the pair already drawn.
    const long afterPair = seed;
    const double second = NormalDeviate(&seed);
    EXPECT_EQ(seed, afterPair) << "the kept value needs no draw";
    EXPECT_NE(first, second);

    // The same negative seed has to reproduce the pair in the same order, without a call of
    // ResetDeviateState.
    seed = -5;
    EXPECT_DOUBLE_EQ(NormalDeviate(&seed), first);  // value waiting, yet a negative seed restarts
    EXPECT_DOUBLE_EQ(NormalDeviate(&seed), second);
    // The kept value is single precision.
    EXPECT_EQ(second, static_cast<double>(static_cast<float>(second)));
}

namespace {

// Draws perThread values on each of threadCount threads from one shared seed
// variable, and the same number serially, both from a fresh stream.
template <class Draw>
void ExpectConcurrentDrawsMatchSerialDraws(Draw draw)
{
    // Together 40,000 draws, which the serial run has to match in number; the two lists could not
    // be equal otherwise.
    constexpr int threadCount = 8;
    constexpr int perThread = 5000;

    // Both runs start from a cleared state and from the same seed, so that neither a filled table
    // nor a kept normal value from an earlier test can make them differ.
    ResetDeviateState();
    long seed = -31;
    std::vector<double> serial;
    for (int i = 0; i < threadCount * perThread; ++i)
        serial.push_back(draw(&seed));

    ResetDeviateState();
    // All threads pass the address of this one variable and take no lock here. The draw functions
    // themselves must therefore guard the read and the update of the seed together with their
    // shared table.
    long shared = -31;
    // Sized before the threads start, so the outer vector does not move while they run; each
    // thread appends to its own inner vector.
    std::vector<std::vector<double>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The loop counter t is captured by value, since it goes on changing while the threads
        // run. The rest is captured by reference and outlives the threads because they are joined
        // below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(draw(&shared));
        });
    }
    // The joins must come before drawn is read: they end the threads and make their writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<double> concurrent;
    for (const auto& part : drawn)
        concurrent.insert(concurrent.end(), part.begin(), part.end());

    // Which thread receives which draw differs from run to run, but the collection of draws does
    // not. Sorting removes the order, so a lost, repeated or damaged draw still shows as a
    // difference.
    std::sort(serial.begin(), serial.end());
    std::sort(concurrent.begin(), concurrent.end());
    // Exact equality is right here: both runs perform the same arithmetic on the same states, only
    // on different threads.
    EXPECT_EQ(concurrent, serial);
}

}  // namespace

// The basic case: every call must read and advance the table and the seed as one step. If two
// threads read the same state, one value would appear twice and another would be missing.
TEST(StatisticsRandom, ConcurrentUniformDrawsAreTheSerialDraws)
{
    ExpectConcurrentDrawsMatchSerialDraws([](long* seed) { return UniformDeviate(seed); });
}

// Harder than the uniform case, because the kept second value of a pair is shared as well. It may
// go to another thread than the first one, but it must be handed out exactly once.
TEST(StatisticsRandom, ConcurrentNormalDrawsAreTheSerialDraws)
{
    ExpectConcurrentDrawsMatchSerialDraws([](long* seed) { return NormalDeviate(seed); });
}

// Repeats the comparison for exponential deviates, so a draw derived from a uniform value that
// another thread also used would appear as a duplicate in the sorted lists.
TEST(StatisticsRandom, ConcurrentExponentialDrawsAreTheSerialDraws)
{
    ExpectConcurrentDrawsMatchSerialDraws([](long* seed) { return ExponentialDeviate(seed); });
}

// Here each thread restarts the shared stream with its own negative seed while the others draw.
// The sequence is then undetermined, so the test checks only that every value is possible.
TEST(StatisticsRandom, ThreadsWithTheirOwnSeedsDrawSafely)
{
    std::vector<std::thread> threads;
    // One counter per thread, each written by its own thread and read after the joins. The element
    // type has to be int: a vector<bool> packs several elements into shared memory.
    std::vector<int> bad(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &bad] {
            // The offset of 1 keeps thread 0 from starting with seed 0, which is not negative and
            // would not restart the stream.
            long seed = -(t + 1);
            for (int i = 0; i < 3000; ++i) {
                const double u = UniformDeviate(&seed);
                const double z = NormalDeviate(&seed);
                const double e = ExponentialDeviate(&seed);
                // The comparisons are negated as a whole so that a NaN, for which every comparison
                // is false, counts as bad.
                if (!(u > 0.0 && u < 1.0) || !std::isfinite(z) || !(e > 0.0))
                    ++bad[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(bad[t], 0) << t;
}

// A generator object owns its stream but must produce the same numbers as UniformDeviate started
// from the matching negative seed.
TEST(StatisticsRandom, GeneratorSeedingMatchesTheSharedStream)
{
    // Pairs a constructor argument with the seed that gives the same stream through
    // UniformDeviate: 7 belongs to -7, while 0 and -5 both belong to -1.
    struct Case {
        long generatorSeed;
        long deviateSeed;
    };
    // A generator seed of 0 or less becomes 1; a positive one stays.
    const Case cases[] = {{1, -1}, {0, -1}, {-5, -1}, {7, -7}, {123456, -123456}};
    for (const Case& c : cases) {
        CRandomGenerator generator(c.generatorSeed);
        long seed = c.deviateSeed;
        for (int i = 0; i < 50; ++i)
            ASSERT_DOUBLE_EQ(generator.Uniform(), UniformDeviate(&seed)) << c.generatorSeed << " draw " << i;
    }
    CRandomGenerator generator(1);
    EXPECT_DOUBLE_EQ(generator.Uniform(), kShuffledFromMinus1[0]);
    // Moves the walk and uses up uniform draws, so that the following Seed call has something to
    // undo.
    generator.MetropolisStep();
    // Seeding again must restart both parts of the object: the walk returns to 0 and the next
    // uniform draw is the first one of the stream.
    generator.Seed(1);
    EXPECT_EQ(generator.MetropolisState(), 0.0);
    EXPECT_DOUBLE_EQ(generator.Uniform(), kShuffledFromMinus1[0]);
}

// The shapes lie below, at and above 1 and include whole and fractional values, so that the
// different methods of drawing are all used; the two rates show that the result is divided by the
// rate. For shape 3.7 and rate 2 the mean is 1.85 and the variance 0.925.
TEST(StatisticsRandom, GammaDrawsHaveMeanShapeOverRateAndVarianceShapeOverRateSquared)
{
    const double shapes[] = {0.5, 1.0, 3.7, 10.0, 25.0, 0.2, 1.5, 2.0, 10.5};
    const double rates[] = {1.0, 2.0};
    const int n = 200000;
    for (const double a : shapes) {
        for (const double b : rates) {
            // Every combination starts from the same seed, so a failure for one shape can be
            // repeated without running the others.
            CRandomGenerator generator(4711);
            double sum = 0.0, squares = 0.0;
            for (int i = 0; i < n; ++i) {
                const double x = generator.Gamma(a, b);
                ASSERT_GE(x, 0.0);
                sum += x;
                squares += x * x;
            }
            const double mean = sum / n;
            // The unbiased form with n - 1, computed from the running sums so that the 200,000
            // draws need not be stored.
            const double variance = (squares - n * mean * mean) / (n - 1);
            const double trueVariance = a / (b * b);
            // Standard errors of the sample mean and variance (kurtosis 3 + 6/a).
            const double meanSe = std::sqrt(trueVariance / n);
            // The sampling variance of a sample variance is about (kurtosis - 1) / n times the
            // squared variance, hence 2 + 6/a. Small shapes have heavy tails: the factor is 32 for
            // a = 0.2 but 2.24 for a = 25, so the relative tolerance shrinks from about 0.063 to
            // 0.017.
            const double varianceSe = trueVariance * std::sqrt((2.0 + 6.0 / a) / n);
            EXPECT_NEAR(mean, a / b, 5.0 * meanSe) << "a " << a << " b " << b;
            EXPECT_NEAR(variance, trueVariance, 5.0 * varianceSe) << "a " << a << " b " << b;
        }
    }
}

// Checks the form of the distribution and not just its moments, since a sampler with the right
// mean and variance may still be skewed wrongly.
TEST(StatisticsRandom, GammaDrawsFallBelowTheMeanAsOftenAsTheDistributionSays)
{
    const int n = 200000;
    for (const XY& c : kGammaBelowMean) {
        CRandomGenerator generator(99);
        int below = 0;
        for (int i = 0; i < n; ++i)
            below += generator.Gamma(c.x, 1.0) <= c.x ? 1 : 0;
        const double share = static_cast<double>(below) / n;
        // The count of draws below the mean is binomial, which gives the standard error sqrt(p(1 -
        // p) / n). For shape 1 the expected share is 0.632 and the tolerance about 0.0054.
        EXPECT_NEAR(share, c.y, 5.0 * std::sqrt(c.y * (1.0 - c.y) / n)) << "a " << c.x;
    }
}

// The quick logarithm comes with a bound on its own error, and callers rely on that bound to
// decide comparisons. The test therefore checks the actual error against Bound and not against a
// fixed tolerance.
TEST(StatisticsRandom, QuickLogStaysWithinItsBoundOfTheLibrarysLogarithm)
{
    std::mt19937_64 bits(20261214);
    // Fixed arguments where errors are most likely: 1 and its neighbours, where the logarithm
    // passes through 0, powers of two, and both ends of the normal range.
    std::vector<double> xs = {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.0, 0.5, 1.0 + 1.0 / 256,
        1.0 - 1.0 / 512, std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), 4.656612875245797e-10,
        1e-300, 1e300, 3.0, 10.0, 0.75};
    for (int i = 0; i < 2000000; ++i) {
        // Positive normal doubles of every exponent, and values near 1 where the logarithm is small.
        std::uint64_t b = bits() & ~(std::uint64_t(1) << 63);
        double x;
        // Copying the bytes is the defined way to read a bit pattern as a double; the cleared top
        // bit makes the sign positive.
        std::memcpy(&x, &b, sizeof x);
        // Every second value is replaced by one between 0.5 and 2.5: the shift leaves 53 random
        // bits, and scaling them by 2^-52 gives a number below 2. Random bit patterns alone would
        // rarely fall so close to 1.
        if (i % 2 == 0)
            x = 0.5 + std::ldexp(static_cast<double>(bits() >> 11), -52);
        // Random patterns also include zero, subnormals, infinities and NaNs. For these the quick
        // logarithm returns NaN, so they belong to the last loop and not to the accuracy test.
        if (std::isnormal(x))
            xs.push_back(x);
    }
    for (const double x : xs) {
        const double quick = g_quickLog(x);
        // std::log is within an ulp of the exact logarithm, far below the bound.
        ASSERT_LE(std::fabs(quick - std::log(x)), CQuickLog::Bound(quick) - std::fabs(std::log(x)) * 0x1p-52)
            << std::hexfloat << x;
    }
    // Outside the positive normal numbers the result must be NaN, which tells the caller that the
    // quick value cannot be used. Half of the smallest normal number stands for the larger
    // subnormals.
    for (const double x : {0.0, -0.0, -1.0, std::numeric_limits<double>::denorm_min(),
             std::numeric_limits<double>::min() / 2, std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(g_quickLog(x))) << x;
}

TEST(StatisticsRandom, GammaAcceptanceByLogarithmsDecidesAsTheLibrarysPowAndExp)
{
    // The Gamma deviates' acceptance tests u <= L, L the library's value: the
    // ratio of uniforms' y^power e^(-2y/3) (shapes in (1, 10]) and the small
    // shapes' e^(-x) and x^(a - 1); at random, and with u at and beside L,
    // where only L can decide.
    std::mt19937_64 random(7);
    // Draws from 0 up to but not including 1, which is why small positive offsets are added below
    // wherever 0 would not be a valid argument.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Both counters guard against an empty success: they show that exact ties occurred and that
    // the quick test actually gave answers.
    long ties = 0, decided = 0;
    for (int i = 0; i < 300000; ++i) {
        // Shapes alternate between 1 to 10 for the ratio of uniforms and 0 to 1 for the
        // small-shape method; the 1e-9 keeps the shape above 0.
        const double shape = i % 2 == 0 ? 1.0 + 9.0 * unit(random) : unit(random) + 1e-9;
        // Every third y is tiny, where the powers are extreme, and the others reach up to 40. The
        // added constants keep y positive, as its logarithm is needed.
        const double y = i % 3 == 0 ? unit(random) * 1e-3 + 1e-300 : unit(random) * 40.0 + 1e-12;
        // The exponents follow from the shape: 4 gives a power of 2 and a smallPower of 3. For
        // shapes below 1 both are negative, so the powers grow without limit as y approaches 0.
        const double power = 2.0 * (shape - 1.0) / 3.0, smallPower = shape - 1.0;
        const double logY = g_quickLog(y);
        // One acceptance limit in two forms: the library's value and its logarithm t, with tError
        // bounding how far the computed t may be off.
        struct Form {
            double library, t, tError;
        };
        // The first form leaves t at 0 because RatioOfUniformsAccepts takes y and power and works
        // out its own logarithm. In the second form t = -y is exact, so its error is 0. The third
        // scales the bound of the logarithm by the exponent and adds the rounding of the product.
        const Form forms[] = {
            {std::pow(y, power) * std::exp(-2.0 * y / 3.0), 0.0, 0.0},
            {std::exp(-y), -y, 0.0},
            {std::pow(y, smallPower), smallPower * logY,
                std::fabs(smallPower) * CQuickLog::Bound(logY) + 0x1p-52 * std::fabs(smallPower * logY)},
        };
        for (int f = 0; f < 3; ++f) {
            const double side = forms[f].library;
            // One random candidate, the limit itself, its two neighbours, two values about 1e-13
            // away in relative terms and one 1e-6 above. The closer u lies to the limit, the less
            // an approximate logarithm can decide.
            const double us[] = {unit(random) * 2.0 + 1e-9, side, std::nextafter(side, 0.0),
                std::nextafter(side, 1e300), side * (1.0 + 1e-13), side * (1.0 - 1e-13), side * (1.0 + 1e-6)};
            for (const double u : us) {
                // Acceptance is tested for positive u, whose logarithm exists; candidates derived
                // from a limit that underflowed to 0 would be 0 and are passed over.
                if (!(u > 0.0))
                    continue;
                // Equality counts as accepted, so the tie has to come out as true and the next
                // double above as false.
                const bool expected = u <= side;
                if (f == 0) {
                    // This function must answer for every candidate, ties included, so it has to
                    // fall back on the exact comparison when the logarithms are too close.
                    ASSERT_EQ(RatioOfUniformsAccepts(y, power, u), expected)
                        << std::hexfloat << "y " << y << " power " << power << " u " << u;
                } else if (const std::optional<bool> quick = QuickAtMostExp(u, forms[f].t, forms[f].tError)) {
                    // An empty result means undecided and is allowed; a given answer must agree
                    // with the library.
                    ASSERT_EQ(*quick, expected) << std::hexfloat << "form " << f << " y " << y << " u " << u;
                    ++decided;
                }
                ties += u == side ? 1 : 0;
            }
        }
    }
    EXPECT_GT(ties, 0);
    // Forms 1 and 2 offer up to 300,000 * 2 * 7 = 4,200,000 candidates. The lower limit keeps a
    // quick test that returns empty for nearly everything from passing.
    EXPECT_GT(decided, 1000000); // the quick test decides nearly all
}

// Invalid parameters give 0 instead of an exception or an endless rejection loop, and one invalid
// parameter is enough.
TEST(StatisticsRandom, GammaOfANonPositiveShapeOrRateIsZero)
{
    CRandomGenerator generator(3);
    const double cases[][2] = {{0.0, 1.0}, {-1.0, 1.0}, {2.0, 0.0}, {2.0, -1.0}, {0.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(generator.Gamma(c[0], c[1]), 0.0) << c[0] << " " << c[1];
}

// The walk proposes a move at each step and stays where it is after a rejection. Its long-run mean
// must be that of the exponential density, 1.
TEST(StatisticsRandom, MetropolisWalkSamplesTheExponentialDensity)
{
    CRandomGenerator generator(17);
    const int n = 400000;
    double sum = 0.0;
    double previous = generator.MetropolisState();
    int moves = 0;
    for (int i = 0; i < n; ++i) {
        const double state = generator.MetropolisStep();
        // The density is 0 below 0, so no proposal there may be accepted.
        ASSERT_GE(state, 0.0);
        ASSERT_EQ(state, generator.MetropolisState());
        // A rejected proposal repeats the state, so counting the changes counts the accepted
        // moves.
        moves += state != previous ? 1 : 0;
        previous = state;
        sum += state;
    }
    // Successive states are correlated, so the error is larger than the 0.0016 that 400,000
    // independent draws would have; the tolerance of 0.05 leaves room for that.
    EXPECT_NEAR(sum / n, 1.0, 0.05);
    EXPECT_GT(moves, n / 2);
    // At least one step must have been rejected. A walk that accepts every proposal would not
    // follow the density.
    EXPECT_LT(moves, n);
}

// ================================================================ sorting

TEST(StatisticsSort, SortDoublesAndBubbleSortAgreeWithTheStandardSort)
{
    // A fixed engine seed gives the same arrays in every run, so a failing size and range can be
    // reproduced.
    std::mt19937 engine(12345);
    // The list starts with the empty and the one-element array, which must pass through unchanged,
    // and includes small sizes at which a quicksort may change its method.
    const int sizes[] = {0, 1, 2, 3, 4, 7, 8, 9, 31, 100, 1000, 4099};
    const int valueRanges[] = {1, 3, 50, 1000000};  // 1: all equal, small: many duplicates
    for (const int n : sizes) {
        for (const int range : valueRanges) {
            std::uniform_int_distribution<int> value(0, range - 1);
            std::vector<double> data(n);
            // The shift by half the range gives negative and positive fractions: for range 3 the
            // values are -0.75, 0.25 and 1.25.
            for (double& v : data)
                v = value(engine) - range / 2 + 0.25;
            std::vector<double> expected = data;
            std::sort(expected.begin(), expected.end());

            std::vector<double> quick = data;
            SortDoubles(quick.data(), n);
            EXPECT_EQ(quick, expected) << "SortDoubles n " << n << " range " << range;

            // Bubble sort needs a number of steps that grows with the square of n, so the largest
            // size is left to SortDoubles.
            if (n <= 1000) {
                std::vector<double> bubble = data;
                BubbleSort(bubble.data(), n);
                EXPECT_EQ(bubble, expected) << "BubbleSort n " << n << " range " << range;
            }
        }
    }
}

// Patterns that drive a quicksort with a poorly chosen pivot to a number of steps that grows with
// n squared, or to very deep recursion. For n = 20,000 this would be some 200 million comparisons.
TEST(StatisticsSort, SortDoublesHandlesOrderedAndAdversarialInputs)
{
    const int n = 20000;
    std::vector<std::vector<double>> inputs(4, std::vector<double>(n));
    for (int i = 0; i < n; ++i) {
        inputs[0][i] = i;                            // ascending
        inputs[1][i] = n - i;                        // descending
        inputs[2][i] = i < n / 2 ? i : n - i;        // organ pipe
        // Odd positions rise while even positions fall. As n is even, the values are a permutation
        // of 1 to 20,000 without duplicates.
        inputs[3][i] = (i % 2) ? i : n - i;          // interleaved
    }
    for (auto& data : inputs) {
        std::vector<double> expected = data;
        std::sort(expected.begin(), expected.end());
        SortDoubles(data.data(), n);
        EXPECT_EQ(data, expected);
    }
}

// Both bounds are inclusive and zero-based, and elements outside them must keep their places.
TEST(StatisticsSort, QuickSortRangeSortsOnlyItsRange)
{
    double values[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Sorts positions 2 to 6, so 7, 6, 5, 4, 3 become 3, 4, 5, 6, 7 while the two leading and
    // three trailing values stay.
    QuickSortRange(values, 2, 6);
    const double expected[] = {9, 8, 3, 4, 5, 6, 7, 2, 1, 0};
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), std::begin(expected)));

    double pair[] = {2, 1};
    QuickSortRange(pair, 0, 1);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 2);
    // An upper bound below the lower one marks an empty range, which a recursive partition can
    // pass down; nothing may be read or changed.
    QuickSortRange(pair, 1, 0);  // empty range
    EXPECT_EQ(pair[0], 1);
}

namespace {

// Checks IndexSort and RankFromIndex on arrays used from position 1, so values1 needs n + 1
// entries. The order among equal values is left open. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void ExpectValidIndexAndRank(const std::vector<double>& values1, int n)
{
    // The -1 marks entries that were not written, so a skipped position fails the range check
    // below.
    std::vector<int> index(n + 1, -1), rank(n + 1, -1);
    IndexSort(n, values1.data(), index.data());
    std::vector<int> seen(n + 1, 0);
    for (int j = 1; j <= n; ++j) {
        // The range has to be asserted before the entry is used as a subscript in the lines that
        // follow.
        ASSERT_GE(index[j], 1);
        ASSERT_LE(index[j], n);
        ++seen[index[j]];
        if (j > 1) {
            EXPECT_LE(values1[index[j - 1]], values1[index[j]]) << "n " << n << " position " << j;
        }
    }
    for (int j = 1; j <= n; ++j)
        EXPECT_EQ(seen[j], 1) << "index is not a permutation";
    // The rank array is the inverse of the index array: index says which value stands at a
    // position, rank says at which position a value stands.
    RankFromIndex(n, index.data(), rank.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(index[rank[i]], i);
}

}  // namespace

TEST(StatisticsSort, IndexSortOrdersOneBasedValuesWithTies)
{
    // Entry 0 is not used.
    const std::vector<double> values = {-100.0, 3.0, 1.0, 3.0, 2.0, 1.0, 3.0, 0.5, 1.0, 2.0, 3.0};
    // The unused entry 0 is not counted, which leaves n = 10. Its -100 would come first in the
    // order if the sort read it by mistake.
    const int n = static_cast<int>(values.size()) - 1;
    ExpectValidIndexAndRank(values, n);

    std::vector<int> index(n + 1), rank(n + 1);
    IndexSort(n, values.data(), index.data());
    EXPECT_EQ(index[1], 7);  // the only 0.5
    RankFromIndex(n, index.data(), rank.data());
    // Follows from index[1] = 7: value 7 is the smallest, so its rank is 1.
    EXPECT_EQ(rank[7], 1);
}

// With a single value there is nothing to compare, but the index and the rank must still be filled
// in.
TEST(StatisticsSort, IndexSortOfOneValue)
{
    const double values[2] = {0.0, 42.0};
    int index[2] = {0, 0};
    int rank[2] = {0, 0};
    IndexSort(1, values, index);
    EXPECT_EQ(index[1], 1);
    RankFromIndex(1, index, rank);
    EXPECT_EQ(rank[1], 1);
}

TEST(StatisticsSort, IndexSortOfRandomArrays)
{
    std::mt19937 engine(7);
    const int sizes[] = {2, 3, 7, 8, 15, 64, 1000, 50000};
    for (const int n : sizes) {
        // A range of 2 gives long runs of equal values, a range of 1,000,000 few of them; both
        // kinds go through the same checks.
        for (const int range : {2, 20, 1000000}) {
            std::uniform_int_distribution<int> value(0, range - 1);
            std::vector<double> values(n + 1, 0.0);
            for (int i = 1; i <= n; ++i)
                values[i] = value(engine);
            ExpectValidIndexAndRank(values, n);
        }
    }
    // One entry more than the 30,000 values, because position 0 is not used.
    std::vector<double> ascending(30001), descending(30001);
    for (int i = 1; i <= 30000; ++i) {
        ascending[i] = i;
        descending[i] = -i;
    }
    ExpectValidIndexAndRank(ascending, 30000);
    ExpectValidIndexAndRank(descending, 30000);
}

// The comparators must work for records held as arrays and for pointers to records, since they
// only read elements by position.
TEST(StatisticsSort, DescendingComparatorsOrderRecordsByTheirKey)
{
    using Record = std::array<double, 5>;  // header, then four values
    std::vector<Record> records = {{1, 5.0, 0, 30.0, 0}, {2, 7.0, 0, 10.0, 0}, {3, 6.0, 0, 20.0, 0}};
    // The key is element 1, right after the header: 5, 7 and 6 give the order 2, 3, 1.
    std::sort(records.begin(), records.end(), CompareDescendingFirstValue());
    EXPECT_EQ(records[0][0], 2);
    EXPECT_EQ(records[1][0], 3);
    EXPECT_EQ(records[2][0], 1);
    // The key is element 3, so the header is included in the count: 30, 10 and 20 give the order
    // 1, 3, 2.
    std::sort(records.begin(), records.end(), CompareDescendingFourthValue());
    EXPECT_EQ(records[0][0], 1);
    EXPECT_EQ(records[1][0], 3);
    EXPECT_EQ(records[2][0], 2);

    // Records held as pointers into a block of doubles sort the same way.
    const double block[3][5] = {{1, 5.0, 0, 30.0, 0}, {2, 7.0, 0, 10.0, 0}, {3, 6.0, 0, 20.0, 0}};
    // Only the pointers change places, so the result is checked by address while the block stays
    // as it was.
    std::vector<const double*> pointers = {block[0], block[1], block[2]};
    std::sort(pointers.begin(), pointers.end(), CompareDescendingFirstValue());
    EXPECT_EQ(pointers[0], block[1]);
    EXPECT_EQ(pointers[2], block[0]);
}

// ================================================================ critical values

TEST(StatisticsCriticalValues, TCriticalValueEdgeCases)
{
    EXPECT_DOUBLE_EQ(TCriticalValue(10, 0.05), 1.812);
    // There is no row for 45 degrees of freedom; the row of 40 applies until 60 is reached.
    EXPECT_DOUBLE_EQ(TCriticalValue(45, 0.01), 2.423);
    // The two-tailed level is halved before the lookup, so 0.05 reads the 0.025 column.
    EXPECT_DOUBLE_EQ(TCriticalValueTwoTailed(10, 0.05), 2.228);
    // At a level of 0.5 or more the critical value is 0, as half of the distribution already lies
    // above 0.
    EXPECT_EQ(TCriticalValue(5, 0.6), 0.0);
    EXPECT_EQ(TCriticalValue(5, 0.5), 0.0);
    // Without at least one degree of freedom there is no distribution, and 0 is returned instead
    // of reading outside the table.
    EXPECT_EQ(TCriticalValue(0, 0.05), 0.0);
    EXPECT_EQ(TCriticalValue(-3, 0.05), 0.0);
    EXPECT_DOUBLE_EQ(TCriticalValue(5, 0.3), 1.476);  // the 0.1 column
    EXPECT_DOUBLE_EQ(TCriticalValue(120, 0.0005), 3.373);
    EXPECT_DOUBLE_EQ(TCriticalValue(500, 0.0005), 3.373);
    // Below the table's last level, fixed values whatever the degrees of freedom.
    for (const int df : {1, 10, 1000, 5000000}) {
        EXPECT_DOUBLE_EQ(TCriticalValue(df, 0.0004), 3.837170839);
        EXPECT_DOUBLE_EQ(TCriticalValue(df, 0.0001), 3.837170839);
        EXPECT_DOUBLE_EQ(TCriticalValue(df, 0.00009), 4.441562652);
        EXPECT_DOUBLE_EQ(TCriticalValue(df, 0.0), 4.441562652);
    }
}

TEST(StatisticsCriticalValues, EveryTCriticalValueEntryIsTheReferenceValue)
{
    for (int row = 0; row < 34; ++row) {
        // Each pair holds the first and the last degrees of freedom of a row, so both ends of its
        // range are checked.
        for (const int df : kTOneTailedRowDf[row]) {
            for (int column = 0; column < 6; ++column) {
                const double level = kTOneTailedLevels[column];
                // The level at which the next column to the left takes over; for the first column
                // this is 0.5, where the result becomes 0.
                const double nextLevel = column == 0 ? 0.5 : kTOneTailedLevels[column - 1];
                const double expected = kTOneTailed[row][column];
                EXPECT_DOUBLE_EQ(TCriticalValue(df, level), expected) << "df " << df << " alpha " << level;
                EXPECT_DOUBLE_EQ(TCriticalValue(df, Below(nextLevel)), expected)
                    << "df " << df << " alpha below " << nextLevel;
                // Doubling and halving a double are exact, so the level arrives at the table
                // exactly on the column limit.
                EXPECT_DOUBLE_EQ(TCriticalValueTwoTailed(df, 2.0 * level), expected);
            }
        }
    }
}

// Goes through all 43 rows at both ends of their ranges and checks each critical value and the
// next double above it. With 10 degrees of freedom 2.2281 has class 0.1 and anything just above
// has 0.05.
TEST(StatisticsCriticalValues, EveryTSignificanceEntryIsTheReferenceValue)
{
    for (int row = 0; row < 43; ++row) {
        for (const int df : kTTwoTailedRowDf[row]) {
            for (int column = 0; column < 6; ++column) {
                const double c = kTTwoTailed[row][column];
                EXPECT_EQ(TSignificance(df, c), kTTwoTailedClass[column]) << "df " << df << " t " << c;
                EXPECT_EQ(TSignificance(df, Above(c)), kTTwoTailedClass[column + 1]) << "df " << df << " t " << c;
            }
        }
    }
    EXPECT_EQ(TSignificance(10, 0.0), 1.0);
    EXPECT_EQ(TSignificance(10, 1000.0), 0.001);
    // Without degrees of freedom even a huge t is reported as not significant.
    EXPECT_EQ(TSignificance(0, 1000.0), 1.0);
    // A NaN must not slip through as significant, so the result is the weakest class.
    EXPECT_EQ(TSignificance(10, std::nan("")), 1.0);
}

TEST(StatisticsCriticalValues, EveryDfTableSignificanceEntryIsTheReferenceValue)
{
    for (int k = 1; k <= 16; ++k) {
        for (int column = 0; column < 5; ++column) {
            // Rows start at one degree of freedom, hence the subscript k - 1.
            const double c = kChiSquare[k - 1][column];
            EXPECT_EQ(DfTableSignificance(k, c), kChiSquareClass[column]) << "k " << k << " x " << c;
            EXPECT_EQ(DfTableSignificance(k, Above(c)), kChiSquareClass[column + 1]) << "k " << k << " x " << c;
        }
    }
    // k is capped at 16; counts below 1 use the row of 1.
    for (const int k : {17, 40, 1000}) {
        // This is the last entry of the row of 16, which the larger counts share; the limit still
        // belongs to the weaker class.
        EXPECT_EQ(DfTableSignificance(k, 45.9249), 0.001);
        EXPECT_EQ(DfTableSignificance(k, 45.925), 0.0001);
    }
    EXPECT_EQ(DfTableSignificance(0, 3.0), 0.1);
    // A count of -2 reads the row of 1, whose last entry 15.1367 lies below 16.
    EXPECT_EQ(DfTableSignificance(-2, 16.0), 0.0001);
    // Row 1 holds the chi-square critical values for one degree of freedom.
    EXPECT_EQ(DfTableSignificance(1, 3.0), 0.1);
    EXPECT_EQ(DfTableSignificance(1, 3.9), 0.05);
}

// Covers each limit and the next double above it, so both the table values and the inclusive upper
// limits are fixed.
TEST(StatisticsCriticalValues, ProbabilityClassValueIsTheNormalQuantileOfEachClass)
{
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ProbabilityClassValue(kProbabilityClassLimits[i]), kProbabilityClass[i]);
        EXPECT_EQ(ProbabilityClassValue(Above(kProbabilityClassLimits[i])), kProbabilityClass[i + 1]);
    }
    EXPECT_EQ(ProbabilityClassValue(0.0), 3.7190);
    EXPECT_EQ(ProbabilityClassValue(0.001), 3.0902);
    // Falls into the class above 0.1 and up to 0.5, which has the value 0.
    EXPECT_EQ(ProbabilityClassValue(0.3), 0.0);
    EXPECT_EQ(ProbabilityClassValue(1.0), -3.0902);
}

TEST(StatisticsCriticalValues, NormalSignificanceClasses)
{
    EXPECT_EQ(NormalSignificance(1.96), 0.05);
    EXPECT_EQ(NormalSignificance(1.6), 1.0);
    for (int i = 0; i < 4; ++i) {
        // The threshold already belongs to the new class, so the last double of the old class lies
        // below it. This is the opposite of the t and chi-square classes, which change just above
        // their limits.
        EXPECT_EQ(NormalSignificance(Below(kNormalSignificance[i])), kNormalSignificanceLevels[i]);
        EXPECT_EQ(NormalSignificance(kNormalSignificance[i]), kNormalSignificanceLevels[i + 1]);
    }
    EXPECT_EQ(NormalSignificance(-5.0), 1.0);  // the sign is used as given
}

TEST(StatisticsCriticalValues, PValueClassAndLookupSortedTableClasses)
{
    // Describes one classification, so that the one-tailed, the two-tailed and the chi-square
    // tables can share the same loop. Lambdas without captures convert to the plain function
    // pointer.
    struct Scheme {
        const char* name;
        const double* thresholds;
        const double* levels;
        int count;
        double (*classify)(double);
    };
    const Scheme schemes[] = {
        {"one-tailed", kNormalOneTailed, kNormalClassLevels, 6, [](double z) { return PValueClass(z, true); }},
        {"two-tailed", kNormalTwoTailed, kNormalClassLevels, 6, [](double z) { return PValueClass(z, false); }},
        {"chi-square", kChiSquareOneDf, kChiSquareOneDfLevels, 8, [](double x) { return LookupSortedTable(x); }},
    };
    for (const Scheme& s : schemes) {
        for (int i = 0; i < s.count; ++i) {
            // Thresholds must be exceeded, so at threshold i the level of the one before it still
            // applies. One-tailed, 1.6449 gives 0.1 and the next double gives 0.05. The first two
            // thresholds give 0.0, as nothing beyond 1.2816 has been reached yet.
            const double atThreshold = i < 2 ? 0.0 : s.levels[i - 1];
            const double aboveThreshold = i + 1 < 2 ? 0.0 : s.levels[i];
            EXPECT_EQ(s.classify(s.thresholds[i]), atThreshold) << s.name << " " << s.thresholds[i];
            EXPECT_EQ(s.classify(Above(s.thresholds[i])), aboveThreshold) << s.name << " " << s.thresholds[i];
        }
        EXPECT_EQ(s.classify(std::nan("")), 0.0) << s.name;
    }
    // The sign is dropped in both modes, unlike in NormalSignificance: 2 exceeds 1.96 in the
    // two-tailed table and 1.6449 in the one-tailed one.
    EXPECT_EQ(PValueClass(-2.0, false), 0.05);
    EXPECT_EQ(PValueClass(-2.0, true), 0.05);
    EXPECT_EQ(PValueClass(3.72, true), 0.0001);
    EXPECT_EQ(PValueClass(1.0, true), 0.0);
    EXPECT_EQ(LookupSortedTable(10.83), 0.001);
    EXPECT_EQ(LookupSortedTable(25.0), 0.00001);
}

// ================================================================ distributions

TEST(StatisticsDistributions, FTailProbabilityAgreesWithTheFDistribution)
{
    // The cases run from F near 0 to 40 and from 1 to 100,001 degrees of freedom, with odd and
    // even counts, so that different ways of evaluating the distribution are reached.
    for (const FCase& c : kFCases)
        EXPECT_NEAR(FTailProbability(c.df1, c.df2, c.f), c.cdf, 1e-9)
            << "df1 " << c.df1 << " df2 " << c.df2 << " F " << c.f;
}

// Arguments without a meaningful F value give 0, which a caller reads as no evidence against the
// hypothesis. Only an infinite F gives 1.
TEST(StatisticsDistributions, FTailProbabilityOutsideItsDomain)
{
    EXPECT_EQ(FTailProbability(3, 5, 0.0), 0.0);
    EXPECT_EQ(FTailProbability(3, 5, -2.0), 0.0);
    EXPECT_EQ(FTailProbability(3, 5, std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(FTailProbability(0, 5, 2.0), 0.0);
    EXPECT_EQ(FTailProbability(3, 0, 2.0), 0.0);
    EXPECT_EQ(FTailProbability(3, 5, std::nan("")), 0.0);
    // For two and two degrees of freedom the share is F / (1 + F). An intermediate overflow at
    // 1e300 could turn this into NaN instead of 1.
    EXPECT_EQ(FTailProbability(2, 2, 1e300), 1.0);
}

TEST(StatisticsDistributions, TTwoTailedProbabilityAgreesWithStudentsT)
{
    // The cases contain negative t as well, which have to give the same probability as their
    // absolute value.
    for (const TCase& c : kTCases)
        EXPECT_NEAR(TTwoTailedProbability(c.df, c.t), c.probability, 1e-10) << "df " << c.df << " t " << c.t;
}

TEST(StatisticsDistributions, NormalCdfAndErfAgreeWithinTheirAccuracy)
{
    for (const XY& c : kNormalCdfCases)
        EXPECT_NEAR(NormalCdf(c.x), c.y, 1e-7) << c.x;
    for (const XY& c : kErfCases) {
        // The tolerance is that of an approximation formula, not of full double precision; code
        // that needs small tail probabilities must allow for this.
        EXPECT_NEAR(Erf(c.x), c.y, 1.5e-7) << c.x;
        if (c.x != 0.0) {
            // Exact symmetry requires that the sign is applied to the result for |x|. The argument
            // 0 is left out, because a tiny approximation error there would not change its sign.
            EXPECT_EQ(Erf(-c.x), -Erf(c.x)) << c.x;
        }
    }
    EXPECT_EQ(NormalCdf(0.0), 0.5);
}

TEST(StatisticsDistributions, LogGammaTakesItsArgumentInSinglePrecision)
{
    // The tolerance is absolute for small results and relative above 1: for 1000.5 the expected
    // 5908.67 allows about 5.9e-6.
    for (const XY& c : kLogGammaCases)
        EXPECT_NEAR(LogGamma(c.x), c.y, 1e-9 * std::max(1.0, std::fabs(c.y))) << c.x;
    // 0.1 is not a float: the double-precision value differs by about 1.5e-8.
    EXPECT_GT(std::fabs(LogGamma(0.1) - std::lgamma(0.1)), 1e-8);
}

TEST(StatisticsDistributions, SafeExpAndFactorial)
{
    // The two sides differ: below -700 the result is 0, while above 700 it stays at exp(700), so
    // it remains finite. The limits themselves are still evaluated normally.
    EXPECT_EQ(SafeExp(-800.0), 0.0);
    EXPECT_EQ(SafeExp(800.0), std::exp(700.0));
    EXPECT_EQ(SafeExp(-700.0), std::exp(-700.0));
    EXPECT_EQ(SafeExp(700.0), std::exp(700.0));
    EXPECT_EQ(SafeExp(1.0), std::exp(1.0));

    // 12! = 479001600 is the last factorial that fits into 32 bits. 13! would be 6227020800, so
    // from there on the largest value is returned instead of an overflowed one; negative arguments
    // give 1.
    const std::pair<int, std::int32_t> factorials[] = {
        {-3, 1}, {0, 1}, {1, 1}, {2, 2}, {5, 120}, {10, 3628800}, {12, 479001600}, {13, INT32_MAX}, {40, INT32_MAX}};
    for (const auto& [n, expected] : factorials)
        EXPECT_EQ(Factorial(n), expected) << n;
}

// ================================================================ samples

TEST(StatisticsSamples, MedianAveragesTheMiddlePair)
{
    double values[] = {4, 1, 3, 2};
    // The third argument asks for the mean of the middle pair, the fourth states that the values
    // are already sorted. Here the middle pair is 2 and 3.
    EXPECT_EQ(Median(values, 4, true, false), 2.5);
    // The next call passes the sorted flag, so the order has to be set up first.
    std::sort(std::begin(values), std::end(values));
    // Without averaging, an even count gives the upper of the two middle values, at position 4 / 2
    // = 2.
    EXPECT_EQ(Median(values, 4, false, true), 3.0);

    double odd[] = {9, -1, 5, 7, 0};
    // With an odd count there is one middle value and the averaging flag makes no difference.
    EXPECT_EQ(Median(odd, 5, true, false), 5.0);
    double one[] = {42};
    EXPECT_EQ(Median(one, 1, true, false), 42.0);
    // Trusted as sorted: the element at n / 2 as given.
    double unsorted[] = {3, 9, 1};
    EXPECT_EQ(Median(unsorted, 3, false, true), 9.0);
}

namespace {
// The median as it was first computed: a full sort, then the middle.
double SortedMedian(std::vector<double> values, bool average)
{
    const int n = static_cast<int>(values.size());
    // The vector was passed by value, so the sort leaves the caller's data alone. It must hold at
    // least one value, as the middle is read without a check.
    SortDoubles(values.data(), n);
    // For four values this takes positions 1 and 2, the lower middle and the one that is returned
    // without averaging.
    if (average && n % 2 == 0)
        return (values[static_cast<std::size_t>(n / 2 - 1)] + values[static_cast<std::size_t>(n / 2)]) / 2.0;
    return values[static_cast<std::size_t>(n / 2)];
}

// Compares bit patterns, because == treats 0.0 and -0.0 as equal and the median must return the
// same zero as a full sort would.
bool SameBits(double a, double b)
{
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
} // namespace

TEST(StatisticsSamples, MedianBySelectionIsTheSortedMedianBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Small sets for the special cases: ties, both kinds of zero in the middle, NaNs, infinities,
    // and magnitudes whose sums may overflow.
    std::vector<std::vector<double>> cases = {
        {7},
        {2, 1},
        {1, 1},
        {3, 3, 3, 3},
        {5, 1, 5, 1, 5, 1},
        {1, 2, 2, 2, 3, 9},
        {-0.0, 0.0, 1.0, -1.0},           // both zeros in the middle
        {0.0, -0.0},
        {-0.0, -0.0, 3.0, -2.0},          // one kind of zero only
        {1.0, nan, 3.0, 2.0, nan},
        {-inf, inf, 0.5, inf, -inf},
        {1e308, -1e308, 1e308, 5e-324, -5e-324},
    };
    std::mt19937_64 rng(19);
    for (const int n : {2, 3, 10, 11, 1000, 1001, 40000}) {
        std::uniform_int_distribution<int> few(0, 9); // many ties
        std::vector<double> ties(static_cast<std::size_t>(n)), wide(static_cast<std::size_t>(n));
        std::normal_distribution<double> normal(0.0, 1e5);
        for (int i = 0; i < n; ++i) {
            ties[static_cast<std::size_t>(i)] = few(rng) * 0.1;
            wide[static_cast<std::size_t>(i)] = normal(rng);
        }
        cases.push_back(ties);
        cases.push_back(wide);
        std::vector<double> ascending = wide;
        std::sort(ascending.begin(), ascending.end());
        cases.push_back(ascending);
        // The reversed copy gives descending input without a second sort.
        cases.emplace_back(ascending.rbegin(), ascending.rend());
    }
    // Large sets whose evenly spaced samples mislead: periodic patterns,
    // two values only, a run of one value through the middle, zeros of one
    // sign among others.
    for (const int n : {40000, 40001, 100000, 262144}) {
        for (const int period : {2, 3, 7, 9, 10, 16, 64}) {
            std::vector<double> periodic(static_cast<std::size_t>(n));
            // One value in each period is large and the rest are small negative numbers. For n =
            // 40,000 and period 2 the lower middle is -1 and the upper one 1,000,000, so being off
            // by one position changes the result completely.
            for (int i = 0; i < n; ++i)
                periodic[static_cast<std::size_t>(i)] = i % period == 0 ? 1e6 + i : -static_cast<double>(i % period);
            cases.push_back(periodic);
        }
        std::vector<double> two(static_cast<std::size_t>(n)), run(static_cast<std::size_t>(n)), zeros(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // As 7919 is no multiple of 3, every third value is 1.5 and the median 2.5. The
            // largest product, 262143 * 7919, is still just within the range of int; a larger n
            // would need a wider type.
            two[static_cast<std::size_t>(i)] = (i * 7919) % 3 == 0 ? 1.5 : 2.5;
            // The middle third is one repeated value. The product reaches about 2.7e10, hence the
            // 64-bit type.
            run[static_cast<std::size_t>(i)] = (i > n / 3 && i < 2 * n / 3) ? 4.0 : static_cast<double>((static_cast<long long>(i) * 104729) % 1000);
            // Four fifths of the values are -0.0, and some of the others are +0.0, so the sign of
            // the zero in the middle depends on how the zeros are ordered.
            zeros[static_cast<std::size_t>(i)] = i % 5 ? -0.0 : static_cast<double>(i % 11) - 5.0;
        }
        cases.push_back(two);
        cases.push_back(run);
        cases.push_back(zeros);
    }
    for (std::size_t c = 0; c < cases.size(); ++c) {
        for (const bool average : {false, true}) {
            const double expected = SortedMedian(cases[c], average);
            // Median rearranges its input when it selects, so it gets a copy and the case stays
            // available for comparison.
            std::vector<double> values = cases[c];
            const double got = Median(values.data(), static_cast<int>(values.size()), average, false);
            // Two NaNs count as equal whatever their bits, since the sign and payload of a NaN
            // carry no meaning here.
            EXPECT_TRUE(SameBits(got, expected) || (std::isnan(got) && std::isnan(expected)))
                << "case " << c << " average " << average << ": " << got << " vs " << expected;
            // The same values, only reordered.
            std::vector<double> before = cases[c], after = values;
            // Puts NaNs after all numbers. A plain < would not give a consistent order with NaNs,
            // and std::sort requires one.
            std::sort(before.begin(), before.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
            std::sort(after.begin(), after.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
            EXPECT_EQ(before.size(), after.size());
            // Here == is used on purpose: sorting may leave 0.0 and -0.0 in either order, and both
            // count as the same value.
            for (std::size_t i = 0; i < before.size(); ++i)
                EXPECT_TRUE(before[i] == after[i] || (std::isnan(before[i]) && std::isnan(after[i]))) << "case " << c;
        }
    }
}

TEST(StatisticsSamples, MedianOfNothingThrows)
{
    double values[] = {1.0};
    for (const int n : {0, -1}) {
        try {
            Median(values, n, true, false);
            // Reached only if the call returns normally; without this line a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no exception for n " << n;
        } catch (const CSpatialException& e) {
            // The text is compared as a string, as comparing the char pointers would compare
            // addresses.
            EXPECT_EQ(std::string(e.what()), "Looking for median of a zero-sized array.");
        }
    }
}

TEST(StatisticsSamples, StandardizeAndCenterValues)
{
    double values[] = {1, 2, 3, 4, 5};
    double mean = -1, sd = -1;
    Standardize(values, 5, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 3.0);
    // The sum of squares 10 is divided by n - 1 = 4.
    EXPECT_DOUBLE_EQ(sd, std::sqrt(2.5));
    EXPECT_DOUBLE_EQ(values[0], -2.0 / std::sqrt(2.5));
    EXPECT_DOUBLE_EQ(values[2], 0.0);
    EXPECT_DOUBLE_EQ(values[4], 2.0 / std::sqrt(2.5));

    double single[] = {7};
    // One value has no spread: it stays as it is, and mean 0 with deviation 1 describe a
    // transformation that changes nothing.
    Standardize(single, 1, mean, sd);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(sd, 1.0);
    EXPECT_EQ(single[0], 7.0);

    double constant[] = {2, 2, 2};
    // A zero deviation must not be used as a divisor; the values are centred to 0 and the
    // deviation is reported as 0.
    Standardize(constant, 3, mean, sd);
    EXPECT_EQ(mean, 2.0);
    EXPECT_EQ(sd, 0.0);
    for (const double v : constant)
        EXPECT_EQ(v, 0.0);

    double centred[] = {1, 2, 6};
    CenterValues(centred, 3, mean);
    EXPECT_EQ(mean, 3.0);
    EXPECT_EQ(centred[0], -2.0);
    EXPECT_EQ(centred[2], 3.0);
    // With no values the mean is 0 instead of the result of a division by zero.
    CenterValues(centred, 0, mean);
    EXPECT_EQ(mean, 0.0);
}

TEST(StatisticsSamples, PrepareColumnsByModeAndScope)
{
    // Mode 1 centres and scales, mode 2 only centres, and the other modes tried change nothing.
    // Without the all flag column 0 is left alone. Columns or steps that are passed over report
    // mean 0 and deviation 1.
    struct Case {
        int mode;
        bool all;
        double means[2];
        double sds[2];
        double firstColumn0;
        double secondColumn0;
    };
    // Columns {1, 2, 3} and {10, 20, 30}.
    const Case cases[] = {
        {1, true, {2, 20}, {1, 10}, -1.0, -1.0},
        {1, false, {0, 20}, {1, 10}, 1.0, -1.0},
        {2, true, {2, 20}, {1, 1}, -1.0, -10.0},
        {2, false, {0, 20}, {1, 1}, 1.0, -10.0},
        {0, true, {0, 0}, {1, 1}, 1.0, 10.0},
        {3, true, {0, 0}, {1, 1}, 1.0, 10.0},
    };
    for (const Case& c : cases) {
        // The columns are changed in place, so every case starts with fresh data.
        double a[] = {1, 2, 3};
        double b[] = {10, 20, 30};
        double* columns[] = {a, b};
        double sums[2] = {-1, -1}, means[2] = {-1, -1}, sds[2] = {-1, -1};
        PrepareColumns(2, 3, columns, c.mode, c.all, sums, means, sds);
        for (int j = 0; j < 2; ++j) {
            EXPECT_DOUBLE_EQ(means[j], c.means[j]) << "mode " << c.mode << " all " << c.all;
            EXPECT_DOUBLE_EQ(sds[j], c.sds[j]) << "mode " << c.mode << " all " << c.all;
            // The sums are those of the columns after the transformation: near 0 for a centred
            // column, 6 or 60 for an untouched one.
            EXPECT_NEAR(sums[j], j == 0 ? a[0] + a[1] + a[2] : b[0] + b[1] + b[2], 1e-12);
        }
        EXPECT_DOUBLE_EQ(a[0], c.firstColumn0) << "mode " << c.mode << " all " << c.all;
        EXPECT_DOUBLE_EQ(b[0], c.secondColumn0) << "mode " << c.mode << " all " << c.all;
    }
    // One column without the all flag: nothing to change.
    double a[] = {1, 2, 3};
    double* columns[] = {a};
    double sums[1], means[1], sds[1];
    PrepareColumns(1, 3, columns, 1, false, sums, means, sds);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(sums[0], 6.0);
    EXPECT_EQ(means[0], 0.0);
    EXPECT_EQ(sds[0], 1.0);
}

TEST(StatisticsSamples, UpdateMeanSdFollowsTheBatchMeanAndSd)
{
    const double values[] = {3.5, -1.0, 4.25, 10.0, 0.0, 2.0};
    double mean = 0.0, sd = 0.0;
    for (int count = 1; count <= 6; ++count) {
        // The same variables serve as old and new values, so the function must finish with the old
        // mean and deviation before it overwrites them. The count includes the new value.
        UpdateMeanSd(mean, sd, mean, sd, values[count - 1], count);
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += values[i];
        const double batchMean = sum / count;
        double squares = 0.0;
        for (int i = 0; i < count; ++i)
            squares += (values[i] - batchMean) * (values[i] - batchMean);
        EXPECT_NEAR(mean, batchMean, 1e-12) << count;
        // The first value has no spread, so the deviation starts at 0 instead of dividing by count
        // - 1 = 0.
        EXPECT_NEAR(sd, count > 1 ? std::sqrt(squares / (count - 1)) : 0.0, 1e-12) << count;
    }
    double m = 5.0, s = 6.0;
    // A count of 0 describes no sample, and the outputs keep what they held.
    UpdateMeanSd(1.0, 1.0, m, s, 3.0, 0);
    EXPECT_EQ(m, 5.0);
    EXPECT_EQ(s, 6.0);
}

TEST(StatisticsSamples, MinMaxMean)
{
    const double values[] = {3, -2, 8, 1};
    double min = 0, max = 0, mean = 0;
    MinMaxMean(values, 4, min, max, mean);
    EXPECT_EQ(min, -2.0);
    EXPECT_EQ(max, 8.0);
    EXPECT_EQ(mean, 2.5);
    // Nonzero values beforehand show that an empty sample really writes zeros.
    min = max = mean = 77.0;
    MinMaxMean(values, 0, min, max, mean);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 0.0);
}

TEST(StatisticsSamples, SummaryStatistics)
{
    struct Case {
        std::vector<double> values;
        double mean, sd, variation, min, max, percentZeros;
    };
    // The marker for a statistic that cannot be computed; it is an ordinary number that compares
    // equal to itself, so callers must test for it before they calculate with the result.
    const double missing = kMissingStatistic;
    const double sqrtFourThirds = 1.1547005383792515;  // reference: sd of 0, 0, 2, 2
    const Case cases[] = {
        {{0, 0, 2, 2}, 1.0, sqrtFourThirds, sqrtFourThirds, 0.0, 2.0, 50.0},
        {{-1, 1}, 0.0, std::sqrt(2.0), missing, -1.0, 1.0, 0.0},  // mean 0: no coefficient
        {{5}, 5.0, missing, missing, 5.0, 5.0, 0.0},              // one value: no sd
        {{}, missing, missing, missing, missing, missing, 0.0},
    };
    for (const Case& c : cases) {
        double mean, sd, variation, skewness, min, max, zeros;
        // The variation is the deviation divided by the mean, so it is missing when the mean is 0
        // or the deviation itself is missing.
        SummaryStatistics(static_cast<int>(c.values.size()), c.values.data(), mean, sd, variation, skewness, min,
                          max, zeros);
        EXPECT_NEAR(mean, c.mean, 1e-12);
        EXPECT_NEAR(sd, c.sd, 1e-12);
        EXPECT_NEAR(variation, c.variation, 1e-12);
        // The skewness is reported as missing in each of these cases, even where there are enough
        // values for the other statistics.
        EXPECT_EQ(skewness, missing);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(zeros, c.percentZeros);
    }
}

TEST(StatisticsSamples, PercentilesOfOneToTwoHundred)
{
    std::vector<double> values(200);
    for (int i = 0; i < 200; ++i)
        values[i] = 200 - i;  // unsorted input: 200 .. 1
    const std::vector<double> before = values;
    double out[11];
    Percentiles(200, values.data(), out);
    // Positions 1, 5, 10, 20, 50, 100, 149, 179, 189, 194, 198 of 1 .. 200.
    const double expected[11] = {2, 6, 11, 21, 51, 101, 150, 180, 190, 195, 199};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    // The input must come back in its old order, so the sorting has to happen on a copy.
    EXPECT_EQ(values, before);

    const double one[] = {3.5};
    // With one value every position falls on that value.
    Percentiles(1, one, out);
    for (const double v : out)
        EXPECT_EQ(v, 3.5);
    for (double& v : out)
        v = -1.0;
    // A null pointer is accepted with n = 0, and the -1 written before shows that all 11 outputs
    // are set to 0.
    Percentiles(0, nullptr, out);
    for (const double v : out)
        EXPECT_EQ(v, 0.0);
}

TEST(StatisticsSamples, LinearRegressionAgreesWithTheReferenceFit)
{
    const std::optional<SimpleRegression> fit = LinearRegression(kRegressionX, kRegressionY, 8);
    ASSERT_TRUE(fit.has_value());
    const std::array<double, 19> values = AsArray(*fit);
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(values[i], kRegression[i], 1e-9 * std::max(1.0, std::fabs(kRegression[i]))) << "field " << i;
    // The slope's standard error is s / sqrt(SSx) (SSx = 42 here).
    EXPECT_NEAR(fit->slopeSe, fit->estimateSe / std::sqrt(42.0), 1e-14);
    // With a single predictor the F test and the slope's t test are the same test: 63.76965
    // squared is 4066.568. The looser tolerance allows for the rounding that squaring enlarges.
    EXPECT_NEAR(fit->F, fit->slopeT * fit->slopeT, 1e-6);
}

TEST(StatisticsSamples, LinearRegressionOfTooFewOrDegenerateData)
{
    const double x[] = {1, 2, 3, 4};
    const double y[] = {2, 4, 7, 8};
    // Two points leave no residual degrees of freedom, and the residual mean square would divide
    // by n - 2 = 0.
    EXPECT_FALSE(LinearRegression(x, y, 2).has_value());
    EXPECT_FALSE(LinearRegression(x, y, 0).has_value());

    // Constant x: no slope can be estimated.
    const double sameX[] = {2, 2, 2, 2};
    // The fit falls back to slope 1 and r = 1 with zero standard errors, so has_value alone does
    // not mean that a slope was estimated. The intercept follows from the means: 5.25 - 1 * 2 =
    // 3.25.
    std::optional<SimpleRegression> fit = LinearRegression(sameX, y, 4);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->slope, 1.0);
    EXPECT_EQ(fit->r, 1.0);
    EXPECT_EQ(fit->slopeSe, 0.0);
    EXPECT_EQ(fit->interceptSe, 0.0);
    EXPECT_EQ(fit->slopeT, 0.0);
    EXPECT_EQ(fit->interceptT, 0.0);
    EXPECT_EQ(fit->slopeConfidence, 0.0);
    EXPECT_EQ(fit->intercept, 5.25 - 2.0);

    // Constant y: a flat exact fit.
    const double sameY[] = {3, 3, 3, 3};
    fit = LinearRegression(x, sameY, 4);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->slope, 0.0);
    EXPECT_EQ(fit->intercept, 3.0);
    EXPECT_EQ(fit->residualSS, 0.0);
    // Regression and residual parts are both 0 here, so a plain quotient would be NaN.
    EXPECT_EQ(fit->F, 0.0);

    // Exact lines, rising and falling: every field is a number.
    const double up[] = {3, 5, 7, 9};
    const double down[] = {-1, -4, -7, -10};
    for (const double* line : {up, down}) {
        fit = LinearRegression(x, line, 4);
        ASSERT_TRUE(fit.has_value());
        // On an exact line the residual part is 0 or rounding dust, so t and F may be divided by
        // 0. Infinite fields are let through here, NaN ones are not.
        for (const double v : AsArray(*fit))
            EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(std::fabs(fit->r), 1.0, 1e-12);
        EXPECT_NEAR(fit->residualSS, 0.0, 1e-20);
        // Subtracting nearly equal sums could leave a tiny negative value, whose square root in
        // the standard error of the estimate would be NaN.
        EXPECT_GE(fit->residualMS, 0.0);
    }
}

TEST(StatisticsSamples, LagRegressionRegressesEachValueOnItsPredecessor)
{
    const double series[] = {1.0, 2.5, 2.0, 3.5, 3.0, 4.5, 4.25};
    const std::optional<SimpleRegression> lag = LagRegression(series, 7);
    // Seven values give six pairs: the series without its last value as x and the series shifted
    // by one as y.
    const std::optional<SimpleRegression> direct = LinearRegression(series, series + 1, 6);
    ASSERT_TRUE(lag.has_value());
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(AsArray(*lag), AsArray(*direct));
    // Three values give two pairs, one too few for a regression.
    EXPECT_FALSE(LagRegression(series, 3).has_value());
    EXPECT_FALSE(LagRegression(series, 0).has_value());
}

// ================================================================ MCMC diagnostics

TEST(StatisticsDiagnostics, BatchMeansError)
{
    // The last value is far off on purpose: if it entered a batch, the result for n = 10 would
    // differ from that for n = 9.
    const double chain[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100};
    double out = 0.0;
    // n = 9: batches of 3 with means 2, 5, 8 around 5: sqrt(3 * 18 / 2 / 9).
    EXPECT_DOUBLE_EQ(BatchMeansError(9, chain, out), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(out, std::sqrt(3.0));
    // n = 10 uses the same nine values.
    EXPECT_DOUBLE_EQ(BatchMeansError(10, chain, out), std::sqrt(3.0));
    for (const int n : {0, 1, 3}) {
        out = 0.0;
        // The marker must appear both as return value and in the output argument; too few values
        // leave no two batches to compare.
        EXPECT_EQ(BatchMeansError(n, chain, out), kMissingDiagnostic) << n;
        EXPECT_EQ(out, kMissingDiagnostic);
    }
    const double flat[] = {2, 2, 2, 2};
    // Equal batch means give an error of 0, which is a valid result and differs from a missing
    // one.
    EXPECT_EQ(BatchMeansError(4, flat, out), 0.0);
}

TEST(StatisticsDiagnostics, ScaleReductionFactor)
{
    const double chain[] = {1, 2, 3, 4, 5, 6, 50};
    double out = 0.0;
    // Two batches of 3: B = 13.5, W = 1, sqrt(13.5 / 3 + 2 / 3).
    EXPECT_DOUBLE_EQ(ScaleReductionFactor(6, chain, out, 2), std::sqrt(4.5 + 2.0 / 3.0));
    EXPECT_DOUBLE_EQ(out, std::sqrt(4.5 + 2.0 / 3.0));
    // Two batches of seven values hold three each, and the 50 left over must not be used.
    EXPECT_DOUBLE_EQ(ScaleReductionFactor(7, chain, out, 2), std::sqrt(4.5 + 2.0 / 3.0));

    const double flat[] = {1, 1, 1, 1, 1, 1};
    struct Case {
        int n;
        const double* values;
        int k;
    };
    // Fewer than two batches give no variance between them, batches of a single value none within
    // them, and a constant chain has a within variance of 0, which would be the divisor.
    const Case missing[] = {{6, chain, 1}, {6, chain, 0}, {6, chain, -2}, {3, chain, 2}, {0, chain, 2}, {6, flat, 2}};
    for (const Case& c : missing) {
        out = 0.0;
        EXPECT_EQ(ScaleReductionFactor(c.n, c.values, out, c.k), kMissingDiagnostic) << c.n << " " << c.k;
        EXPECT_EQ(out, kMissingDiagnostic);
    }

    // A well-mixed chain is close to 1.
    CRandomGenerator generator(5);
    std::vector<double> mixed(20000);
    for (double& v : mixed)
        v = generator.Uniform();
    // Independent draws make the variance between the batches agree with the one inside them, so
    // with four batches of 5,000 the factor is close to 1.
    EXPECT_NEAR(ScaleReductionFactor(20000, mixed.data(), out, 4), 1.0, 0.01);
}
