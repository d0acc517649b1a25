// Head-bang smoothing: the screens of one point, the neighbour lists, and the
// routine run as the run controller runs it, against the values printed by
// tools/verify/headbang_reference.py for its 30-zone fixture (a lattice with
// ties in distance, ties in rate, and a zone heavy enough to hold more than
// half of its neighbours' weight).
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numeric>
#include <random>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "routines/common/KernelFunctions.h"
#include "routines/interpolation/CalcHeadbang.h"
#include "routines/interpolation/HeadBang.h"
#include "tests/routines/interpolation/KernelFixture.h"
#include "tests/routines/interpolation/RowReport.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// --- the reference's values (tools/verify/headbang_reference.py) ---

const double kRateOne[] = {4.0, 4.6, 3.7812499999999996, 4.0, 5.833333333333333, 6.0, 5.0, 3.75, 5.0, 5.583333333333334, 3.6250000000000004, 4.0, 5.666666666666667, 6.0, 5.0, 5.0, 2.78125, 6.2272727272727275, 7.0, 3.75, 4.475, 5.0, 4.305555555555555, 4.925, 5.0, 3.84375, 6.0, 5.625, 4.5, 5.0};
// Arrays whose names end in One hold the values after the first pass, the others those after the
// last pass. The index is the zone number, so the order of the zones in MakeZones must not change.
const double kRate[] = {4.0, 4.571624898002433, 3.9997740199919316, 4.0, 4.758379299903866, 4.606532129061447, 5.0, 3.999828557018319, 4.928647491490806, 4.873043679518644, 3.999112834811328, 4.0, 5.001806876803049, 5.001806876791499, 4.962166008949698, 4.962150284446684, 3.9995904005699345, 4.373995845947305, 5.0018068767912505, 4.889292527127306, 4.920171738264121, 4.972979109633132, 4.305555555555555, 4.430310230183613, 5.0, 4.889317129961318, 4.979905068900168, 4.979884119527891, 4.5, 4.470854203611172};
const double kRateWeightedOne[] = {4.0, 3.984375, 3.0, 4.0, 5.3106060606060606, 6.0, 5.0, 0.5, 4.0, 5.0, 2.5, 4.0, 4.088461538461539, 5.0, 5.0, 5.0, 3.015625, 5.401515151515151, 5.777777777777778, 3.5, 4.445652173913044, 6.5, 4.0949074074074066, 4.98, 5.0, 2.0, 5.928846153846154, 5.939814814814815, 4.5, 5.0};
// Zone 7 weighs 2000, more than any neighbour, so it keeps its 0.5 through every weighted pass.
// Unweighted, the same zone is drawn up to nearly 4.0.
const double kRateWeighted[] = {1.2688933141856331, 1.0702536116977819, 1.2434558526322057, 4.0, 4.000001703897081, 4.000003549760818, 1.2554088417651124, 0.5, 1.9636000133873939, 4.00000171217816, 3.945271682240671, 4.0, 0.6270379927380781, 1.0309319221631497, 1.6577504058404657, 4.251301800267691, 3.9314498428507902, 4.000018765846044, 2.379975613049459, 2.4910824783097367, 4.478260869565218, 6.5, 4.0949074074074066, 4.167156406403855, 2.627262028333145, 2.0, 4.899217344995429, 4.89653303458815, 4.5, 4.367506709734942};
// Zone 0 has the count 3 and neighbours 0, 2, 4, 5 and 5, 7, 8, 40. Its value lies between the
// medians 3 and 7.5, so it stays at 3.0.
const double kVolumeOne[] = {3.0, 6.0, 4.0, 5.0, 5.5, 6.0, 4.0, 3.5, 5.0, 5.0, 4.5, 4.0, 5.5, 5.5, 5.0, 5.0, 2.5, 5.5, 6.0, 4.5, 4.0, 5.5, 4.5, 7.5, 5.0, 4.5, 6.0, 5.5, 4.0, 5.0};
const double kVolume[] = {4.8056640625, 5.0, 4.8798828125, 5.0, 5.0, 5.0, 4.8056640625, 4.8056640625, 5.0, 5.0, 4.9931640625, 4.994140625, 5.0009765625, 5.0009765625, 5.0, 5.0, 4.994140625, 5.0, 5.0009765625, 4.9990234375, 4.9990234375, 5.0009765625, 4.998046875, 5.0009765625, 5.0, 4.9990234375, 5.0009765625, 5.0009765625, 4.9990234375, 5.0};
// Created rates are numerator / denominator * 100. Zone 9 shows its untouched value here, 25 / 290
// * 100 = 8.62.
const double kCreatedOne[] = {4.0, 3.3333333333333335, 3.6666666666666665, 3.978779840848806, 5.698005698005698, 6.162464985994398, 4.848484848484849, 3.0211480362537766, 4.516129032258064, 8.620689655172415, 4.123711340206185, 3.7142857142857144, 5.666666666666666, 5.88235294117647, 4.6875, 5.666666666666666, 2.5, 6.969696969696971, 6.333333333333334, 3.5483870967741935, 4.333333333333334, 5.161290322580645, 4.333333333333334, 4.229607250755287, 5.333333333333334, 3.870967741935484, 5.806451612903226, 5.666666666666666, 4.38871473354232, 5.0};
const double kCreated[] = {4.0, 4.516129032258064, 3.6666666666666665, 4.516129032258064, 4.516129032258064, 4.516129032258064, 5.161290322580645, 3.5483870967741935, 4.516129032258064, 4.810996563573884, 4.123711340206185, 4.193548387096775, 5.333333333333334, 5.161290322580645, 4.516129032258064, 4.666666666666667, 4.123711340206185, 4.193548387096775, 5.333333333333334, 3.870967741935484, 4.333333333333334, 4.516129032258064, 4.333333333333334, 4.193548387096775, 5.333333333333334, 3.870967741935484, 4.516129032258064, 4.666666666666667, 4.193548387096775, 4.333333333333334};
const double kCreatedWeighted[] = {3.7383177570093453, 0.7142857142857143, 1.2461059190031152, 3.9473684210526314, 4.310344827586207, 4.322766570605188, 4.848484848484849, 0.06, 0.9316770186335404, 5.033557046979865, 4.3624161073825505, 3.7142857142857144, 0.9404388714733543, 2.6470588235294117, 1.25, 5.0, 4.3624161073825505, 3.939393939393939, 2.8213166144200628, 2.903225806451613, 4.333333333333334, 5.833333333333333, 4.333333333333334, 3.8922155688622757, 2.903225806451613, 2.1875, 4.516129032258064, 4.666666666666667, 4.375, 4.333333333333334};
// The first five zones after one pass, with the four others as each zone's neighbours.
const double kFewWeighted[] = {4.0, 4.0, 3.0, 4.0, 4.0};
const double kFewVolume[] = {3.5, 8.0, 4.0, 5.0, 6.5};
// The reference's neighbour lists (N = 8) of zones 0, 7 and 14.
const int kLists[3][9] = {{0, 1, 6, 7, 2, 12, 13, 8, 14}, {7, 1, 6, 13, 8, 0, 2, 12, 14}, {14, 13, 15, 20, 8, 7, 9, 19, 21}};
// Zones whose weighted-rate low screen is empty (N = 6).
const int kEmptyLowScreen[] = {0, 1, 2, 6, 8, 12, 13, 14};

// The fixture of the reference.
struct Zones {
    std::vector<TestRecord> rate;  // intensity = rate, weight = population
    std::vector<TestRecord> count; // intensity = count
    // The lists run parallel to the records: entry k of each one belongs to zone k.
    std::vector<double> numerators, denominators;
    std::vector<std::string> ids;
};

// Builds the first n zones of the lattice, so n may not exceed the 30 values in the tables below.
// A smaller n gives the same zones as the start of the full set.
Zones MakeZones(int n = 30)
{
    const double rate[] = {4.0, 7.5, 3.0, 4.0, 12.0, 6.0, 5.0, 0.5, 5.0, 9.0, 2.5, 4.0, 30.0, 6.0, 5.0,
                           5.0, 1.0, 8.0, 7.0, 3.5, 4.0, 6.5, 0.0, 11.0, 5.0, 2.0, 6.0, 9.5, 4.5, 5.0};
    // Zone 7 with 2000 is the heavy one: wherever it is among the neighbours it holds more than
    // half of their weight.
    const double weight[] = {120, 80, 95, 150, 60, 110, 130, 2000, 100, 90, 70, 140, 50, 105, 115,
                             100, 85, 125, 95, 100, 80, 150, 60, 75, 100, 110, 90, 85, 120, 100};
    const double count[] = {3, 8, 2, 5, 20, 6, 4, 0, 5, 9, 1, 4, 40, 7, 5, 5, 2, 8, 6, 3, 4, 7, 0, 15, 5, 2, 6, 10, 4, 5};
    const double num[] = {12, 30, 7, 15, 60, 22, 16, 3, 14, 25, 6, 13, 90, 20, 15,
                          17, 5, 24, 19, 11, 13, 21, 0, 40, 16, 7, 18, 28, 14, 15};
    const double den[] = {300, 420, 250, 380, 500, 360, 330, 5000, 310, 290, 270, 350, 260, 340, 320,
                          300, 280, 330, 300, 310, 290, 360, 240, 380, 300, 320, 310, 300, 330, 300};
    Zones z;
    for (int k = 0; k < n; ++k) {
        // Six zones to a row, 100 apart; the integer division gives the row.
        double x = 100.0 * (k % 6), y = 100.0 * (k / 6);
        // Moves two zones off the lattice to break some ties. Seen from zone 0, zone 8 is now
        // 250.8 away instead of 223.6, so it comes after zone 13 instead of tying with it.
        if (k == 8 || k == 17)
            x += 30.0;
        if (k == 11 || k == 23)
            y += 45.0;
        // The weight is the same in both sets and only the intensity differs, so one pair of sets
        // serves rates and volumes with identical neighbours.
        z.rate.push_back(TestRecord{x, y, weight[k], rate[k], 0.0});
        z.count.push_back(TestRecord{x, y, weight[k], count[k], 0.0});
        z.numerators.push_back(num[k]);
        z.denominators.push_back(den[k]);
        // The names run from "Z100" to "Z129", four characters each, which is the width of the ID
        // column in the written table.
        z.ids.push_back("Z" + std::to_string(100 + k));
    }
    return z;
}

// Fills in the inputs of all three types at once, so a test can switch type or remove one input
// without touching the rest. No output file is set; tests that want a table add it.
CInterpolation2Settings Settings(HeadBangType type, const Zones& z)
{
    CInterpolation2Settings s;
    s.hbStat = true;
    s.type = type;
    // These are list choices, not counts: choice 2 means 6 neighbours and choice 4 means 8.
    s.rateNeighbor = 2;   // 6
    s.volumeNeighbor = 4; // 8
    s.numNeighbor = 2;    // 6
    s.denNeighbor = 4;    // 8
    s.rateIds = s.volumeIds = s.numeratorIds = s.denominatorIds = z.ids;
    s.hasRateIds = s.hasVolumeIds = s.hasCreatedIds = true;
    s.numerators = z.numerators;
    s.denominators = z.denominators;
    s.hasNumerators = s.hasDenominators = true;
    // 0 marks the IDs as text and 1 as numbers, which decides the type of the first column in the
    // table.
    s.idKind = 0;
    s.idColumnName = "ZONEID";
    s.threads = 3;
    return s;
}

// What a test can see of one run. Head-bang fills smoothed and passes, the interpolation fills
// estimates, and a refused run leaves these empty with the reason in messages.
struct Outcome {
    std::vector<double> smoothed;
    std::vector<double> estimates;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    int passes = 0;
};

// The routine of the definition run as the run controller runs it.
template <class State, class Result>
Outcome RunHeadBang(const CRowRoutineDefinition<CInterpolation2Settings, State, Result>& definition,
    const CInterpolation2Settings& settings, CPointSet* primary, const CPointSet* grid = nullptr)
{
    auto routine = MakeRoutine(definition, settings);
    // The run counts as done when the page shows its end time line, and the messages and page are
    // collected from that run.
    const RoutineOutput run = RunRoutineToEnd(
        *routine, primary, {.workers = 4, .done = UntilPageShows({"    End time"}), .referenceGrid = grid});
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    Outcome out;
    out.lines = run.pageAtEnd;
    out.messages = run.messages;
    // A routine that was refused has no result, so the values stay empty instead of being read
    // from nothing.
    if (const std::optional<Result>& result = routine->GetResult()) {
        // The two result types have different fields, so the choice is made at compile time: an
        // ordinary if would have to compile both branches for both types.
        if constexpr (std::is_same_v<Result, CHeadBangResult>) {
            out.smoothed = result->smoothed;
            out.passes = result->passes;
        } else {
            out.estimates = result->estimates;
        }
    }
    return out;
}

// The smoothing of the set, on no thread.
CHeadBangResult Smooth(const CInterpolation2Settings& settings, const CPointSet* set)
{
    return CallRowStatistic(HeadBangSmoothing, set, settings);
}

void ExpectValues(const std::vector<double>& got, const double* want, int n)
{
    // The assertion leaves this helper at once on a wrong size, which keeps the loop below inside
    // the vector.
    ASSERT_EQ(static_cast<int>(got.size()), n);
    // The tolerance is relative above 1 and absolute below it, so values near 0 are not held to an
    // impossible precision.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << "zone " << i;
}

// Compares whole lines, so the leading spaces are part of what is looked for.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// --- one point ------------------------------------------------------------------------

TEST(HeadBang, NeighbourChoicesGiveEvenCountsAndBaselinesArePowersOfTen)
{
    // The count is the choice plus 4, rounded up to an even number so that the neighbours split
    // into equal halves: choice 1 gives 5 and so 6, choice 35 gives 39 and so 40.
    const int choice[] = {0, 1, 2, 3, 4, 35, 36};
    const int count[] = {4, 6, 6, 8, 8, 40, 40};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(HeadBangNeighbourCount(choice[k]), count[k]) << "choice " << choice[k];
    EXPECT_EQ(HeadBangBaseline(2, 7), 100) << "the list index wins over a typed power";
    // A list index of -1 means that nothing is selected, and the typed number becomes the power of
    // ten.
    EXPECT_EQ(HeadBangBaseline(-1, 5), 100000) << "typed digits are the power";
    EXPECT_EQ(HeadBangBaseline(0, 0), 1);
}

TEST(HeadBang, VolumeScreensAreTheHalvesOfTheSortedNeighbours)
{
    // The sorted neighbours are cut in the middle: the lower half is the low screen, the upper
    // half the high screen. A value above the high median or below the low median is replaced by
    // that median, and a value between them stays.
    struct Case {
        std::vector<double> values;
        double own;
        double want;
    } cases[] = {
        {{9, 2, 8, 1}, 20.0, 8.5},   // above the high screen {8, 9}
        {{9, 2, 8, 1}, 0.0, 1.5},    // below the low screen {1, 2}
        {{9, 2, 8, 1}, 5.0, 5.0},    // between the medians
        {{1, 2, 3, 4, 5, 6}, 0.0, 2.0},
        {{7}, 100.0, 100.0},         // one neighbour: kept
        {{4, 1, 9}, 20.0, 6.5},      // an odd count: the high screen holds the rest {4, 9}
        {{9, 1, 8, 2, 7, 3, 6, 4}, 100.0, 7.5}, // eight: {1, 2, 3, 4} and {6, 7, 8, 9}
        {{9, 1, 8, 2, 7, 3, 6, 4}, 0.0, 2.5},
        {{5, 5, 1, 9, 5, 1, 9, 5}, 8.0, 7.0},   // ties: {1, 1, 5, 5} and {5, 5, 9, 9}
    };
    // With 9, 2, 8, 1 the screens are {1, 2} and {8, 9}, with medians 1.5 and 8.5, so an own value
    // of 20 becomes 8.5 and 0 becomes 1.5.
    for (Case& c : cases)
        EXPECT_DOUBLE_EQ(SmoothHeadBangVolume(c.own, c.values.data(), static_cast<int>(c.values.size())), c.want)
            << "own " << c.own;
}

TEST(HeadBang, RateScreensKeepValuesBetweenTheMediansAndHeavyPoints)
{
    // Unweighted, own value between the medians: unchanged.
    CHeadBangRateEntry between[] = {{2.0, 1.0}, {8.0, 1.0}, {3.0, 1.0}, {9.0, 1.0}};
    // Each entry is a rate and its weight. Sorted by rate the screens are {2, 3} and {8, 9}, and 5
    // lies between their medians.
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(5.0, 1.0, between, 4, false, false), 5.0);
    // Unweighted, far above: pulled to the high median.
    CHeadBangRateEntry above[] = {{2.0, 1.0}, {8.0, 1.0}, {3.0, 1.0}, {9.0, 1.0}};
    // A fresh array is built for each call, so no call depends on an order left by the one before.
    // The result is only bounded here: it must fall within the high screen, from 8 to 9.
    const double high = SmoothHeadBangRate(50.0, 1.0, above, 4, false, false);
    EXPECT_LT(high, 50.0);
    EXPECT_GE(high, 8.0);
    EXPECT_LE(high, 9.0);
    // Weighted, far above but heavier than every entry of the high screen: kept.
    CHeadBangRateEntry heavy[] = {{2.0, 10.0}, {8.0, 10.0}, {3.0, 10.0}, {9.0, 10.0}};
    // An own weight of 11 beats the 10 of each entry, so an extreme rate is trusted and kept.
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(50.0, 11.0, heavy, 4, true, false), 50.0);
    // The same point no heavier than one entry: pulled in.
    CHeadBangRateEntry light[] = {{2.0, 10.0}, {8.0, 10.0}, {3.0, 10.0}, {9.0, 10.0}};
    // Equal weight is not enough to keep the rate: the point has to be strictly heavier.
    EXPECT_LT(SmoothHeadBangRate(50.0, 10.0, light, 4, true, false), 50.0);
}

TEST(HeadBang, AnEmptyLowScreenUsesTheOwnRateAndNoWeightKeepsIt)
{
    // The lowest rate holds more than half the weight: i = 0, and the low
    // screen's median is the point's own rate (never an entry before the first).
    CHeadBangRateEntry e[] = {{5.0, 1.0}, {1.0, 10.0}, {6.0, 1.0}, {7.0, 1.0}};
    // The weights sum to 13 and the rate 1.0 alone carries 10 of them, more than the half of 6.5.
    // No entry lies before it, so the low screen is empty.
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(0.5, 1.0, e, 4, true, false), 0.5) << "below every rate, but no low screen";
    CHeadBangRateEntry f[] = {{5.0, 1.0}, {1.0, 10.0}, {6.0, 1.0}, {7.0, 1.0}};
    // The same weights with a rate far above the neighbours: only the low side is out of use, and
    // the result must be a finite number.
    const double pulled = SmoothHeadBangRate(40.0, 1.0, f, 4, true, false);
    EXPECT_TRUE(std::isfinite(pulled));
    EXPECT_LT(pulled, 40.0) << "the high screen still works";
    // Weights summing to 0 (0 / 0) keep the rate.
    CHeadBangRateEntry zero[] = {{5.0, 0.0}, {1.0, 0.0}, {6.0, 0.0}, {7.0, 0.0}};
    // Dividing by a weight sum of 0 gives NaN, which would spread into the neighbours on the next
    // pass if it were stored.
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(40.0, 0.0, zero, 4, true, false), 40.0);
    // A negative weight sum, here -3, is treated like a sum of 0: the rate stays.
    CHeadBangRateEntry negative[] = {{5.0, -1.0}, {1.0, -2.0}};
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(40.0, 1.0, negative, 2, true, false), 40.0);
    CHeadBangRateEntry one[] = {{5.0, 1.0}};
    // One entry cannot fill two screens, so there is no median to compare with.
    EXPECT_DOUBLE_EQ(SmoothHeadBangRate(40.0, 1.0, one, 1, false, false), 40.0) << "fewer than two entries";
}

// --- neighbour lists -------------------------------------------------------------------

TEST(HeadBang, NeighbourListsFollowDistanceThenIndex)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    // Both search methods must give the reference's order, not just the same set of neighbours,
    // because a shorter neighbour count takes the front of the list.
    for (HeadBangSearch path : {HeadBangSearch::Scan, HeadBangSearch::Index}) {
        CHeadBangNeighbours lists = FindHeadBangNeighbours(*set, 8, CallExecutor(2), path);
        for (const auto& want : kLists) {
            // The first number of each reference row is the zone itself, and the eight after it
            // are its neighbours. For zone 0, zones 1 and 6 are both 100 away, so the lower index
            // comes first.
            const int p = want[0];
            // The assertion protects the loop below from reading entries that were not filled.
            ASSERT_EQ(lists.count[static_cast<std::size_t>(p)], 8);
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(lists.Of(p)[j], want[j + 1]) << "zone " << p << " entry " << j;
        }
    }
}

TEST(HeadBang, TheIndexFindsTheSameListsAsTheScan)
{
    // A lattice with duplicates and random points: many ties in distance.
    std::mt19937 rng(7);
    // 41 by 41 cells for 1500 draws, so many points share a place or a distance. Ties are where
    // two search methods most easily differ.
    std::uniform_int_distribution<int> cell(0, 40);
    std::uniform_real_distribution<double> spot(0.0, 4000.0);
    std::vector<TestRecord> records;
    for (int k = 0; k < 1500; ++k)
        records.push_back(TestRecord{100.0 * cell(rng), 100.0 * cell(rng), 1.0, 1.0, 0.0});
    for (int k = 0; k < 500; ++k)
        records.push_back(TestRecord{spot(rng), spot(rng), 1.0, 1.0, 0.0});
    // Both distance types are run, because a search by index has to leave out far cells correctly
    // under each way of measuring.
    for (int distance : {DISTANCE_DIRECT, DISTANCE_INDIRECT}) {
        TestSource source(records, COORD_PROJECTED, distance, DATA_FEET, TIME_DAYS);
        CPointSet set(source);
        // A small, an odd and a large count; the odd one may end a list in the middle of a group
        // of ties.
        for (int N : {4, 9, 40}) {
            // The two searches run on different thread numbers, so a result that depended on how
            // the work is split would show as a difference.
            const CHeadBangNeighbours scan = FindHeadBangNeighbours(set, N, CallExecutor(2), HeadBangSearch::Scan);
            const CHeadBangNeighbours index = FindHeadBangNeighbours(set, N, CallExecutor(3), HeadBangSearch::Index);
            EXPECT_EQ(scan.count, index.count) << "N " << N;
            // The entries are zone numbers and must be identical, ties included.
            EXPECT_EQ(scan.index, index.index) << "N " << N << " distance " << distance;
        }
    }
}

// --- the routine ------------------------------------------------------------------------

TEST(CCalcHeadbangStat, EveryTypeMatchesTheReferenceAfterOnePassAndAfterAll)
{
    Zones z = MakeZones();
    // The field one is null where the reference has no values for the first pass, and that check
    // is then skipped.
    struct Case {
        const char* name;
        HeadBangType type;
        bool weighted;
        const double* one;
        const double* all;
        int passes;
    } cases[] = {
        {"rate", HeadBangType::Rate, false, kRateOne, kRate, 10},
        {"weighted rate", HeadBangType::Rate, true, kRateWeightedOne, kRateWeighted, 10},
        {"volume", HeadBangType::Volume, false, kVolumeOne, kVolume, 10},
        {"created rate", HeadBangType::CreatedRate, false, kCreatedOne, kCreated, 9},
        {"weighted created rate", HeadBangType::CreatedRate, true, nullptr, kCreatedWeighted, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The volume reads the counts. The created rate reads its values from the numerators and
        // denominators, so it needs the set for places and weights.
        std::unique_ptr<CPointSet> set = MakeKernelSet(c.type == HeadBangType::Volume ? z.count : z.rate);
        CInterpolation2Settings s = Settings(c.type, z);
        // Both weight flags are set together, so the case holds whichever of them its type reads.
        s.rateWeight = s.rateWeight2 = c.weighted;
        const CHeadBangResult out = Smooth(s, set.get());
        EXPECT_TRUE(out.warnings.empty());
        // The number of passes is checked as well, since a different stopping rule could end close
        // to the same values.
        EXPECT_EQ(out.passes, c.passes);
        ExpectValues(out.smoothed, c.all, 30);
        if (c.one) {
            // One pass alone: the lists and the screens.
            CHeadBangNeighbours lists = FindHeadBangNeighbours(*set, 8, CallExecutor(1));
            // Builds by hand the data the statistic makes from its settings, so that a single pass
            // can be run and compared.
            CHeadBangData d;
            d.type = c.type;
            d.weighted = c.weighted;
            for (const TestRecord& r : c.type == HeadBangType::Volume ? z.count : z.rate) {
                // A created rate takes nothing from values; its entries are 0.0 only to keep the
                // list as long as the others.
                d.values.push_back(c.type == HeadBangType::CreatedRate ? 0.0 : r.intensity);
                d.weights.push_back(r.weight);
            }
            // The lists hold 8 neighbours but the rates use 6. That works because each list is
            // ordered from the nearest outwards, so its first 6 entries are the 6 nearest.
            d.neighbours = c.type == HeadBangType::Volume ? 8 : 6;
            d.numerators = z.numerators;
            d.denominators = z.denominators;
            CHeadBangSmoother smoother(d, lists);
            CExecutor two(2);
            // One pass on two threads. Each zone must be worked out from the values before the
            // pass, or the result would depend on the order of the work.
            smoother.Pass(two);
            ExpectValues(smoother.Smoothed(), c.one, 30);
        }
    }
}

TEST(CCalcHeadbangStat, ZonesWithAnEmptyLowScreenMatchTheReference)
{
    // The weighted rate's first pass on the zones whose lowest-rate neighbour
    // outweighs the rest: each keeps a finite value equal to the reference's.
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    // Six neighbours here, the number the rates use, so each list can be taken whole.
    CHeadBangNeighbours lists = FindHeadBangNeighbours(*set, 6, CallExecutor(1));
    // For zone 0 the neighbours weigh 2460 in total and zone 7, with the lowest rate, carries 2000
    // of it. Half is 1230, so the low screen is empty and zone 0 keeps its 4.0.
    for (int p : kEmptyLowScreen) {
        CHeadBangRateEntry e[6];
        double total = 0.0;
        for (int j = 0; j < 6; ++j) {
            const int q = lists.Of(p)[j];
            e[j] = {z.rate[static_cast<std::size_t>(q)].intensity, z.rate[static_cast<std::size_t>(q)].weight};
            total += e[j].weight;
        }
        const auto lowest = std::min_element(e, e + 6, [](auto& a, auto& b) { return a.rate < b.rate; });
        // Proves the premise first: without it, a change to the fixture could leave this test
        // passing on zones that have an ordinary low screen.
        EXPECT_GT(lowest->weight, total / 2.0) << "zone " << p << " has an empty low screen";
        const TestRecord& own = z.rate[static_cast<std::size_t>(p)];
        EXPECT_DOUBLE_EQ(SmoothHeadBangRate(own.intensity, own.weight, e, 6, true, false), kRateWeightedOne[p]) << "zone " << p;
    }
}

TEST(CCalcHeadbangStat, FewerPointsThanNeighboursUseTheEntriesHeld)
{
    // With five zones each can have four neighbours at most, while eight are asked for.
    Zones z = MakeZones(5);
    for (HeadBangType type : {HeadBangType::Rate, HeadBangType::Volume}) {
        std::unique_ptr<CPointSet> set = MakeKernelSet(type == HeadBangType::Volume ? z.count : z.rate);
        CInterpolation2Settings s = Settings(type, z);
        s.rateNeighbor = s.volumeNeighbor = 4; // 8 asked, 4 held
        s.rateWeight = true;
        CHeadBangNeighbours lists = FindHeadBangNeighbours(*set, 8, CallExecutor(1));
        EXPECT_EQ(lists.count, std::vector<int>(5, 4));
        // The lists reserve 5 * 8 = 40 places and fill 20, and the rest hold -1. Code that walks a
        // list must stop at its count, or it would use -1 as a zone number.
        EXPECT_EQ(std::count(lists.index.begin(), lists.index.end(), -1), 5 * 4) << "unfilled entries stay unused";
        CHeadBangData d;
        d.type = type;
        d.weighted = type == HeadBangType::Rate;
        // Asks for more than the lists hold, so the pass has to limit itself to the four entries
        // present.
        d.neighbours = 8;
        for (int i = 0; i < 5; ++i) {
            d.values.push_back(
                (type == HeadBangType::Volume ? z.count : z.rate)[static_cast<std::size_t>(i)].intensity);
            d.weights.push_back(z.rate[static_cast<std::size_t>(i)].weight);
        }
        CHeadBangSmoother smoother(d, lists);
        CExecutor one(1);
        smoother.Pass(one);
        // Zone 0 has the count 3 and neighbours 2, 5, 8 and 20. The low screen {2, 5} has the
        // median 3.5, so 3 is raised to 3.5.
        ExpectValues(smoother.Smoothed(), type == HeadBangType::Volume ? kFewVolume : kFewWeighted, 5);
    }
    // Two points: one neighbour each, so each keeps its value.
    Zones two = MakeZones(2);
    std::unique_ptr<CPointSet> set = MakeKernelSet(two.count);
    const CHeadBangResult out = Smooth(Settings(HeadBangType::Volume, two), set.get());
    EXPECT_EQ(out.smoothed, (std::vector<double>{3.0, 8.0}));
    // The first pass changes nothing, and that ends the smoothing.
    EXPECT_EQ(out.passes, 1);
}

TEST(CCalcHeadbangStat, AFlatSeriesStopsAfterOnePass)
{
    // Every value equals both medians, so no zone moves and the first pass is also the last.
    Zones z = MakeZones();
    for (TestRecord& r : z.count)
        r.intensity = 7.0;
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.count);
    const CHeadBangResult out = Smooth(Settings(HeadBangType::Volume, z), set.get());
    EXPECT_EQ(out.passes, 1);
    EXPECT_EQ(out.smoothed, std::vector<double>(30, 7.0));
}

TEST(CCalcHeadbangStat, RecordCountsThatDoNotMatchAreRefusedBeforeAnyPass)
{
    TestFolder folder;
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    // Each change spoils one input of otherwise complete settings, so the message can only come
    // from that input. The message is compared by its beginning.
    struct Case {
        const char* name;
        HeadBangType type;
        std::function<void(CInterpolation2Settings&)> change;
        const char* message;
    } cases[] = {
        {"rate IDs", HeadBangType::Rate, [](CInterpolation2Settings& s) { s.rateIds.pop_back(); },
            "The ID texts hold 29 record(s)"},
        {"volume IDs", HeadBangType::Volume, [](CInterpolation2Settings& s) { s.volumeIds.push_back("x"); },
            "The ID texts hold 31 record(s)"},
        {"numerators", HeadBangType::CreatedRate, [](CInterpolation2Settings& s) { s.numerators.pop_back(); },
            "The numerator values hold 29"},
        {"denominators", HeadBangType::CreatedRate, [](CInterpolation2Settings& s) { s.denominators.resize(3); },
            "The denominator values hold 3"},
        {"no rate ID", HeadBangType::Rate, [](CInterpolation2Settings& s) { s.hasRateIds = false; },
            "Please select ID field for Rate"},
        {"no volume ID", HeadBangType::Volume, [](CInterpolation2Settings& s) { s.hasVolumeIds = false; },
            "Please select ID field for Volume"},
        {"no values", HeadBangType::CreatedRate, [](CInterpolation2Settings& s) { s.hasDenominators = false; },
            "Please select Numeric Fields for Numerator and Denominator of Rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInterpolation2Settings s = Settings(c.type, z);
        // An output file is set although the run is refused; otherwise an empty folder would prove
        // nothing.
        s.hbOutput = COutputSelection(OUTPUT_DBF, folder / "hb.dbf");
        c.change(s);
        // The statistic refuses with the page's message ...
        try {
            Smooth(s, set.get());
            // Reached only if no exception came, so a statistic that accepts the input fails the
            // test.
            ADD_FAILURE() << "not refused";
        } catch (const CRoutineRefusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()).rfind(c.message, 0), 0u) << refusal.what();
        }
        // ... which the routine shows as it is, writing nothing.
        Outcome out = RunHeadBang(kHeadBangRoutine, s, set.get());
        // An assertion, because front() on an empty list is undefined.
        ASSERT_FALSE(out.messages.empty());
        EXPECT_EQ(out.messages.front().rfind(c.message, 0), 0u) << out.messages.front();
        EXPECT_TRUE(out.smoothed.empty()) << "no result";
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "nothing is written";
    }
}

TEST(CCalcHeadbangStat, TheRoutineKeepsItsOwnCopyOfTheLists)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    // The settings live on the heap so that they can be destroyed before the run, which shows
    // whether the routine still points into them.
    auto s = std::make_unique<CInterpolation2Settings>(Settings(HeadBangType::CreatedRate, z));
    auto routine = MakeRoutine(kHeadBangRoutine, *s);
    // The page rebuilds its lists after the routine was made.
    s->numerators.clear();
    // Changed to a wrong length with zeros, not just emptied: a routine that still read this list
    // would refuse the run or give other values.
    s->denominators.assign(3, 0.0);
    s.reset();
    HeadlessRun run(4);
    WorkersEnd end{run};
    run.Start(*routine, set.get(), nullptr);
    // Waits for the page to show the end time before closing, so the closing does not cut the run
    // short.
    EXPECT_TRUE(WaitFor([&] { return run.LastPage() && run.LastPage()->HasLine("    End time"); }));
    EXPECT_TRUE(run.Close(*routine));
    // The thread has ended after this call, so the result can be read without a race.
    routine->Join();
    ASSERT_TRUE(routine->GetResult());
    ExpectValues(routine->GetResult()->smoothed, kCreated, 30);
}

TEST(CCalcHeadbangStat, NegativeValuesAreReportedOncePerPass)
{
    // Records what the routines ask of the host, such as opening a window, so the test can require
    // that nothing was asked.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    Zones z = MakeZones();
    // Subtracting 1 as well makes the zones with a count of 0 negative too.
    for (TestRecord& r : z.count)
        r.intensity = -r.intensity - 1.0;
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.count);
    const CHeadBangResult result = Smooth(Settings(HeadBangType::Volume, z), set.get());
    // With a single pass, once per pass and once per run would look the same, so at least two are
    // needed.
    ASSERT_GT(result.passes, 1);
    EXPECT_EQ(result.warnings, std::vector<std::string>(static_cast<std::size_t>(result.passes), "Negative value"));
    // One report line a pass; no window is opened.
    Outcome out = RunHeadBang(kHeadBangRoutine, Settings(HeadBangType::Volume, z), set.get());
    // The page shows the warning indented by four spaces, and as many times as there were passes.
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), std::string("    Negative value")), out.passes);
    EXPECT_TRUE(host.Events().empty());
}

TEST(CCalcHeadbangStat, ReportRowsAndTableOfEachType)
{
    TestFolder folder;
    Zones z = MakeZones();
    // The prefix goes in front of the file name given by the user, so "zones.dbf" becomes
    // "RateHBzones.dbf" and the three types do not overwrite one another.
    struct Case {
        HeadBangType type;
        const char* prefix;
        const char* typeLine;
        const char* baseLine;
        const double* values;
    } cases[] = {
        {HeadBangType::Rate, "RateHB", "    Type of intensity variable: [Rate]", "    Baseline unit..........: per 100",
            kRate},
        {HeadBangType::Volume, "VolHB", "    Type of intensity variable: [Volume]", "", kVolume},
        {HeadBangType::CreatedRate, "CRateHB", "    Type of intensity variable: [Created Rate]",
            "    Baseline unit..........: per 100", kCreated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::unique_ptr<CPointSet> set = MakeKernelSet(c.type == HeadBangType::Volume ? z.count : z.rate);
        CInterpolation2Settings s = Settings(c.type, z);
        s.hbOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
        Outcome out = RunHeadBang(kHeadBangRoutine, s, set.get());
        EXPECT_TRUE(HasLine(out.lines, "Head-Bang Statistic"));
        EXPECT_TRUE(HasLine(out.lines, "    Sample size ..............: 30"));
        EXPECT_TRUE(HasLine(out.lines, c.typeLine));
        // The volume has no baseline unit. Its expected line is empty and is met by a blank line
        // on the page.
        EXPECT_TRUE(HasLine(out.lines, c.baseLine));
        // The row of zone 1: rows count from 1, so it is number 2, followed by its ID, place,
        // smoothed value and weight. The weight is 1 because this run is not weighted.
        EXPECT_TRUE(HasLine(out.lines, Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f", 2, "Z101", 100.0, 0.0, c.values[1], 1.0)));
        const std::string path = folder / (std::string(c.prefix) + "zones.dbf");
        CDbfFile table;
        ASSERT_TRUE(table.Open(path, true));
        ASSERT_EQ(table.GetRecordCount(), 30);
        // dBase field names are stored in capitals.
        const char* names[] = {"ZONEID", "X", "Y", "Z_MEDIAN", "WEIGHT"};
        for (int f = 0; f < 5; ++f) {
            std::string name;
            int width = 0, decimals = 0;
            const int code = table.GetFieldInfo(f, name, width, decimals);
            EXPECT_EQ(name, names[f]);
            EXPECT_EQ(code, f == 0 ? CDbfFile::FIELD_TEXT : CDbfFile::FIELD_DECIMAL);
            // The ID column is as wide as the longest text, four characters here; the numeric
            // columns are 15 wide.
            EXPECT_EQ(width, f == 0 ? 4 : 15);
        }
        for (int i = 0; i < 30; ++i) {
            EXPECT_STREQ(table.ReadFieldText(i, 0).get(), z.ids[static_cast<std::size_t>(i)].c_str());
            // The table rounds to six decimals, so the comparison allows no more than that.
            EXPECT_NEAR(table.ReadDouble(i, 3), c.values[i], 1e-6);
            // An unweighted run writes 1 for each zone, although the records carry populations.
            EXPECT_DOUBLE_EQ(table.ReadDouble(i, 4), 1.0);
        }
    }
}

TEST(CCalcHeadbangStat, NumericIdColumnsAreWrittenAsNumbers)
{
    TestFolder folder;
    Zones z = MakeZones();
    // The IDs are still passed as texts, "500" to "529". The kind set below makes the writer turn
    // them into numbers.
    for (int i = 0; i < 30; ++i)
        z.ids[static_cast<std::size_t>(i)] = std::to_string(500 + i);
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    CInterpolation2Settings s = Settings(HeadBangType::Rate, z);
    s.rateWeight = true;
    s.idKind = 1;
    s.hbOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
    RunHeadBang(kHeadBangRoutine, s, set.get());
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "RateHBzones.dbf", true));
    std::string name;
    int width = 0, decimals = 0;
    EXPECT_EQ(table.GetFieldInfo(0, name, width, decimals), CDbfFile::FIELD_DECIMAL);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(decimals, 6);
    // Row 7 counted from 0 is the zone with ID 500 + 7.
    EXPECT_DOUBLE_EQ(table.ReadDouble(7, 0), 507.0);
    EXPECT_DOUBLE_EQ(table.ReadDouble(7, 4), 2000.0) << "the weighted rate keeps the zone's weight";
}

// --- interpolation ------------------------------------------------------------------------

TEST(CCalcInterpolatedHeadbangStat, TheGridIsTheKernelDensityOfTheValues)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> zones = MakeKernelSet(z.rate, DATA_FEET, true, false);
    std::unique_ptr<CGridPointSet> grid = std::make_unique<CGridPointSet>(-50.0, -50.0, 600.0, 500.0, 50.0, COORD_PROJECTED,
                                                                         DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    // A density of type 0 is scaled so that the grid cells add up to the sum of the values, which
    // is what the totals below are checked against.
    const double sum = std::accumulate(std::begin(kRate), std::end(kRate), 0.0);
    // The same values as intensities of a kernel density estimate.
    std::vector<TestRecord> withValues = z.rate;
    // Puts the smoothed values in as intensities, so that the ordinary kernel density can serve as
    // the expected result.
    for (int i = 0; i < 30; ++i)
        withValues[static_cast<std::size_t>(i)].intensity = kRate[i];
    std::unique_ptr<CPointSet> intensities = MakeKernelSet(withValues);
    for (int kernel : {KERNEL_NORMAL, KERNEL_QUARTIC}) {
        for (int adaptive : {0, 1}) {
            // Type 0 must add up to the sum of the values and type 2 to 1, as probabilities do.
            for (int calculate : {0, 2}) {
                SCOPED_TRACE(testing::Message() << "kernel " << kernel << " adaptive " << adaptive << " type " << calculate);
                CInterpolation2Settings s;
                s.ihbStat = true;
                // The interpolation takes its values from this list and not from the intensity of
                // the primary file; the zones supply the places.
                s.hbValues.assign(std::begin(kRate), std::end(kRate));
                s.hasHbValues = true;
                s.ihb.kernel.kernel = static_cast<KernelType>(kernel);
                s.ihb.kernel.bandwidth = adaptive ? Bandwidth::Adaptive : Bandwidth::Fixed;
                // The minimum sample and the interval are both filled in, so the same block serves
                // the adaptive and the fixed bandwidth.
                s.ihb.kernel.minSample = 5;
                s.ihb.kernel.interval = 150.0;
                s.ihb.kernel.intervalUnit = MeasureUnit::Feet;
                s.ihb.kernel.outUnit = MeasureUnit::Miles;
                s.ihb.calculation = static_cast<DensityCalculation>(calculate);
                s.ihb.referenceDefined = true;
                Outcome out = RunHeadBang(kInterpolatedHeadBangRoutine, s, zones.get(), grid.get());
                ASSERT_EQ(out.estimates.size(), static_cast<std::size_t>(grid->GetCount()));
                const double total = std::accumulate(out.estimates.begin(), out.estimates.end(), 0.0);
                EXPECT_NEAR(total, calculate == 0 ? sum : 1.0, 1e-9 * sum);
                // Compared for exact equality: spreading the work over threads must not change a
                // single bit of the estimates.
                EXPECT_EQ(
                    CallRowStatistic(InterpolatedHeadBang, zones.get(), s, {.referenceGrid = grid.get()}).estimates,
                    out.estimates)
                    << "the statistic on no thread";
                // Copies the same kernel settings, so the two calculations can differ only in
                // where their values come from.
                CKernelDensitySettings k = s.ihb;
                k.rowsOnly = true;
                const CKernelDensityResult density
                    = CallRowStatistic(KernelDensity, intensities.get(), k, {.referenceGrid = grid.get()});
                const std::vector<double>& want = density.estimates;
                // The tolerance is relative with a tiny floor, so cells far from every zone are
                // still compared strictly.
                for (std::size_t c = 0; c < want.size(); ++c)
                    EXPECT_NEAR(out.estimates[c], want[c], 1e-9 * std::max(1e-12, std::fabs(want[c])));
                EXPECT_TRUE(HasLine(out.lines, "Interpolated Head-Bang Statistic"));
                const CDataPoint* cell = grid->GetPoint(0);
                EXPECT_TRUE(HasLine(out.lines, Format("        %05d   %12.6f %12.6f %20.10f", 1, cell->x, cell->y, out.estimates[0])));
            }
        }
    }
}

TEST(CCalcInterpolatedHeadbangStat, RefusesAMissingGridAndValuesOfAnotherTable)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> zones = MakeKernelSet(z.rate);
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    CInterpolation2Settings s;
    s.ihbStat = true;
    // One value fewer than the 30 zones: values smoothed from another table cannot be matched to
    // the zones by position.
    s.hbValues.assign(29, 1.0);
    s.hasHbValues = true;
    s.hbFileName = "RateHBzones.dbf";
    s.ihb.referenceDefined = true;
    s.ihb.kernel.bandwidth = Bandwidth::Fixed;
    s.ihb.kernel.interval = 100.0;
    Outcome out = RunHeadBang(kInterpolatedHeadBangRoutine, s, zones.get(), grid.get());
    ASSERT_FALSE(out.messages.empty());
    // The message names the table and both counts, which tells the user which file does not fit.
    EXPECT_NE(out.messages.front().find("RateHBzones.dbf holds 29 record(s) but the primary file holds 30"), std::string::npos);
    // The count is corrected first, so the missing grid is the one reason left. A grid object is
    // still passed, which shows that the setting decides.
    s.hbValues.assign(30, 1.0);
    s.ihb.referenceDefined = false;
    out = RunHeadBang(kInterpolatedHeadBangRoutine, s, zones.get(), grid.get());
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages.front(), kNoReferenceGrid);
}

TEST(CCalcInterpolatedHeadbangStat, AllZeroValuesGiveZerosNotNaN)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> zones = MakeKernelSet(z.rate);
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    for (int calculate : {0, 2}) {
        CInterpolation2Settings s;
        s.ihbStat = true;
        // Values that are all 0 give a total of 0, and scaling the estimates to a total would then
        // divide 0 by 0.
        s.hbValues.assign(30, 0.0);
        s.hasHbValues = true;
        s.ihb.referenceDefined = true;
        s.ihb.kernel.bandwidth = Bandwidth::Fixed;
        s.ihb.kernel.interval = 100.0;
        s.ihb.calculation = static_cast<DensityCalculation>(calculate);
        Outcome out = RunHeadBang(kInterpolatedHeadBangRoutine, s, zones.get(), grid.get());
        // NaN is not equal to anything, so this comparison also fails if a single cell is NaN.
        EXPECT_EQ(out.estimates, std::vector<double>(static_cast<std::size_t>(grid->GetCount()), 0.0));
    }
}

TEST(CCalcHeadbangStat, AnUnmeasurableDistanceLeavesThePointOutAndIsReportedOnce)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    // Longitude/latitude zones, one of them with a latitude no sphere has.
    std::vector<TestRecord> records;
    const double values[] = {4, 9, 1, 7, 3, 8, 2, 6, 5};
    // A 3 by 3 lattice in steps of 0.01 degrees, with zone 4 in the middle, so that it would
    // otherwise be a near neighbour of every other zone.
    for (int k = 0; k < 9; ++k)
        records.push_back(TestRecord{-92.4 + 0.01 * (k % 3), 41.6 + 0.01 * (k / 3), 1.0, values[k], 0.0});
    // Latitudes end at 90 degrees, so no distance to or from this zone can be worked out.
    records[4].y = 95.0;
    TestSource source(records, COORD_SPHERICAL, DISTANCE_DIRECT, DATA_DEGREES, TIME_DAYS);
    // Makes the set use the intensities of the records, which the volume needs as its values.
    source.m_hasIntensity = 1;
    CPointSet set(source);
    ASSERT_EQ(set.GetCount(), 9) << "the set keeps the record";
    const CHeadBangNeighbours lists = FindHeadBangNeighbours(set, 4, CallExecutor(2));
    // The failures are counted while the lists are built, so the search goes on with the pairs
    // that can be measured.
    EXPECT_GT(lists.distanceErrors, 0);
    // Zone 4 itself is passed over, since it has no measurable distance of its own. For the others
    // it must not appear among the entries held.
    for (int p = 0; p < 9; ++p) {
        if (p == 4)
            continue;
        for (int j = 0; j < lists.count[static_cast<std::size_t>(p)]; ++j)
            EXPECT_NE(lists.Of(p)[j], 4) << "zone " << p;
    }
    // Nine zones here just to get ID texts that match the nine records; the places come from the
    // set above.
    Zones z = MakeZones(9);
    CInterpolation2Settings s = Settings(HeadBangType::Volume, z);
    s.volumeNeighbor = 0; // 4
    // Several pairs fail but there is one warning, so a bad record does not flood the report.
    EXPECT_EQ(Smooth(s, &set).warnings, std::vector<std::string> {"An error occurred while processing distance"});
    Outcome out = RunHeadBang(kHeadBangRoutine, s, &set);
    ASSERT_GT(out.passes, 0);
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(),
                         std::string("    An error occurred while processing distance")),
              1)
        << "the lists are found once, so the line comes once";
    EXPECT_TRUE(host.Events().empty());
}

// --- the reports ------------------------------------------------------------------------

TEST(CCalcHeadbangStat, TheReportOfEachTypeMatchesItsGoldenText)
{
    Zones z = MakeZones();
    // Negative counts: the volume's report carries its warning of every pass.
    Zones negative = MakeZones();
    // 6 minus the count turns only the large ones negative, such as 20 into -14, so the report
    // shows both signs.
    for (TestRecord& r : negative.count)
        r.intensity = 6.0 - r.intensity;
    struct Case {
        const char* stem;
        HeadBangType type;
        bool weighted;
        const std::vector<TestRecord>* records;
    } cases[] = {
        {"headbang_rate", HeadBangType::Rate, true, &z.rate},
        {"headbang_volume", HeadBangType::Volume, false, &negative.count},
        {"headbang_created", HeadBangType::CreatedRate, false, &z.rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        std::unique_ptr<CPointSet> set = MakeKernelSet(*c.records);
        // The IDs come from the first fixture even for the negative counts, which is right because
        // both have the same zones in the same order.
        CInterpolation2Settings s = Settings(c.type, z);
        s.rateWeight = s.rateWeight2 = c.weighted;
        HeadlessRun run(4);
        WorkersEnd end{run};
        auto routine = MakeRoutine(kHeadBangRoutine, s);
        // The whole report is compared with a stored text, so any change in wording, spacing or
        // digits needs a new golden text.
        ExpectRowGolden(RunRowReport(*routine, run, set.get(), nullptr, 25, 5, 7), c.stem);
    }
}

TEST(CCalcInterpolatedHeadbangStat, TheReportMatchesItsGoldenText)
{
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> zones = MakeKernelSet(z.rate);
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    CInterpolation2Settings s;
    s.ihbStat = true;
    s.hbValues.assign(std::begin(kRate), std::end(kRate));
    s.hasHbValues = true;
    s.ihb.referenceDefined = true;
    s.ihb.kernel.kernel = KernelType::Quartic;
    s.ihb.kernel.bandwidth = Bandwidth::Fixed;
    s.ihb.kernel.interval = 250.0;
    HeadlessRun run(4);
    // The grid reaches the routine through the run here, not as an argument of the report call.
    run.referenceGrid = grid.get();
    WorkersEnd end{run};
    auto routine = MakeRoutine(kInterpolatedHeadBangRoutine, s);
    ExpectRowGolden(RunRowReport(*routine, run, zones.get(), nullptr, 50, 1, 80), "interpolated_headbang");
}

TEST(CCalcHeadbangStat, AStoppedSmoothingWritesNoTable)
{
    // Stopped at once: the passes end early, and their values are no table.
    TestFolder folder;
    Zones z = MakeZones();
    std::unique_ptr<CPointSet> set = MakeKernelSet(z.rate);
    CInterpolation2Settings s = Settings(HeadBangType::Rate, z);
    s.hbOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
    HeadlessRun run(4);
    auto routine = MakeRoutine(kHeadBangRoutine, s);
    WorkersEnd end {run};
    run.Start(*routine, set.get(), nullptr);
    // The stop comes right after the start, so it may arrive before the first pass or during one.
    // Either way the outcome below must be the same.
    routine->RequestStop();
    // Waits for the routine to finish by itself before the page is closed, so what is tested is
    // the stop request and not the closing.
    EXPECT_TRUE(run.WaitFinished(routine.get()));
    EXPECT_TRUE(run.Close(*routine));
    routine->Join();
    // Values from an unfinished smoothing look like ordinary ones, so a stopped run must offer no
    // result at all.
    EXPECT_FALSE(routine->GetResult());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "nothing is written";
}
