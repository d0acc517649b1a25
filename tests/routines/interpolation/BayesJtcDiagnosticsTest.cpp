// The diagnostics over three solved offenders of the fixture of
// tools/verify/bayes_jtc_reference.py (numpy; the values below are the ones
// it prints) without filters, with F1 and with F1*F2: the values at the
// residence cell, percentiles, distances to the peaks and to the centre of
// minimum distance, their means, medians and deviations, and the tallies;
// the shared pass of phases 1 and 2 against the literal K x M origin set.
#include <gtest/gtest.h>

#include "platform/Executor.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/common/DecayFunction.h"
#include "tests/routines/interpolation/BayesJtcFixture.h"
#include "tests/support/TestFolder.h"

namespace {
// Compares the results of ComputeBayesDiagnostics with fixed reference numbers and with a second
// way of computing them, then checks the small helpers on their own. Fixture writes the trip and
// filter tables to a temporary folder, reads them back through the real readers and groups the
// solved rows into offenders; its Run method then picks the filters and the way of computing.
// Expected holds the reference numbers of one filter variant. A Triple serves two purposes there:
// one offender's values, percentiles and distances, or the mean, median and deviation of one of
// these over the offenders.
struct Triple {
    std::vector<double> a, b, c;
};
// The rows grow with the filters: without any there are 6 values, 6 percentiles and 7 distances
// for each offender, with one or both there are 11, 11 and 12.
struct Expected {
    // 0 means no filter, 1 means F1 and 2 means F1*F2, as Fixture::Run takes it.
    int filters;
    std::vector<Triple> offenders; // values, percentiles, distances
    // The deviation divides by the count less one. The first percentiles of the three offenders
    // are 12, 8 and 16, so the mean and the median are 12 and the deviation is sqrt((0 + 16 + 16)
    // / 2) = 4.
    Triple values, percentiles, distances; // mean, median, deviation
    // Tallies of 9, 9 and 10 entries over the three offenders, with ties shared. Without filters
    // the highest values stand at positions 2, 3 and 0, which gives {1, 0, 1, 1, ...}. The lowest
    // percentiles give entry 0 two full points and half of the tie of 12 and 12, thus 2.5 and 0.5.
    // The closest entries do not follow the distance row one to one: two offenders have their
    // smallest distance at position 6, and both count at entry 5.
    std::vector<double> highest, lowest, closest;
};

// The three variants in the order none, F1, F1*F2. The first 6 values and percentiles and the
// first 7 distances of an offender are the same in all three, because a filter adds columns and
// leaves the unfiltered ones alone.
const std::vector<Expected>& References()
{
    // Static, so the table is built at the first call and the returned reference stays valid.
    static const std::vector<Expected> cases = {
    {0,
     {{{0.069249949332977054, 0.025987839827063132, 0.070174062744359333, 0.023922379961097986, 0.047618894580020096, 0.04486479379179132}, {12, 68, 12, 68, 36, 40}, {100, 282.84271247461902, 200, 141.42135623730951, 100, 100, 99.999552786654533}}, {{0.115381277403643, 0.029589543451559865, 0.014486567181242639, 0.15558505018487997, 0.072485410427601427, 0.061331419284611104}, {8, 44, 100, 12, 20, 20}, {364.0054944640259, 320.15621187164243, 320.15621187164243, 364.0054944640259, 320.15621187164243, 320.15621187164243, 321.63644072150782}}, {{0.094164379436651596, 0.021052338155743543, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046}, {16, 84, 68, 24, 24, 32}, {70.710678118654755, 212.13203435596427, 380.7886552931954, 70.710678118654755, 70.710678118654755, 212.13203435596427, 50}}},
     {{0.092931868724423883, 0.025543240478122179, 0.039413763791331879, 0.084255728886604472, 0.059237554601273029, 0.054989579238711152}, {0.094164379436651596, 0.025987839827063132, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046}, {0.023090347970151297, 0.0042859328041323285, 0.028298287982321986, 0.066516526058800735, 0.012513057653026297, 0.0088611763164107467}},
     {{12, 65.333333333333329, 60, 34.666666666666664, 26.666666666666668, 30.666666666666668}, {12, 68, 68, 24, 24, 32}, {4, 20.132891827388669, 44.542114902640172, 29.484459183327978, 8.3266639978645305, 10.066445913694333}},
     {{178.23872419422688, 271.71031956740859, 300.31495572161265, 192.04584293999673, 163.62229666343239, 210.76274874253556, 157.21199783605411}, {100, 282.84271247461902, 320.15621187164243, 141.42135623730951, 100, 212.13203435596427, 99.999552786654533}, {161.54391290426722, 54.865775861324238, 92.012993945902991, 153.06074387052732, 136.35107646027433, 110.08449306662693, 144.57363827254343}},
     {1, 0, 1, 1, 0, 0, 0, 0, 0}, {2.5, 0, 0.5, 0, 0, 0, 0, 0, 0}, {0, 0.33329999999999999, 0.33329999999999999, 0, 0.33329999999999999, 2, 0, 0, 0, 0}},
    {1,
     {{{0.069249949332977054, 0.025987839827063132, 0.070174062744359333, 0.023922379961097986, 0.047618894580020096, 0.04486479379179132, 0.16056327868030845, 0.067489010167332442, 0.1870991520155878, 0.053476756208077826, 0.10798225799679211}, {12, 68, 12, 68, 36, 40, 4, 16, 4, 28, 16}, {100, 282.84271247461902, 200, 141.42135623730951, 100, 100, 99.999552786654533, 0, 223.60679774997897, 0, 282.84271247461902, 141.42135623730951}}, {{0.115381277403643, 0.029589543451559865, 0.014486567181242639, 0.15558505018487997, 0.072485410427601427, 0.061331419284611104, 0.031096705742028809, 0.0071822637572389672, 0.0033068664516763516, 0.050248108379128603, 0.017192102931544592}, {8, 44, 100, 12, 20, 20, 48, 88, 100, 32, 48}, {364.0054944640259, 320.15621187164243, 320.15621187164243, 364.0054944640259, 320.15621187164243, 320.15621187164243, 321.63644072150782, 364.0054944640259, 492.44289008980525, 492.44289008980525, 364.0054944640259, 492.44289008980525}}, {{0.094164379436651596, 0.021052338155743543, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046, 0.063886290975051926, 0.0071651331965768492, 0.015185397454451308, 0.033668132442835987, 0.024951794933578561}, {16, 84, 68, 24, 24, 32, 28, 84, 84, 40, 44}, {70.710678118654755, 212.13203435596427, 380.7886552931954, 70.710678118654755, 70.710678118654755, 212.13203435596427, 50, 70.710678118654755, 212.13203435596427, 212.13203435596427, 212.13203435596427, 212.13203435596427}}},
     {{0.092931868724423883, 0.025543240478122179, 0.039413763791331879, 0.084255728886604472, 0.059237554601273029, 0.054989579238711152, 0.085182091799129722, 0.027278802373716087, 0.068530471973905147, 0.045797665676680803, 0.050042051953971746}, {0.094164379436651596, 0.025987839827063132, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046, 0.063886290975051926, 0.0071822637572389672, 0.015185397454451308, 0.050248108379128603, 0.024951794933578561}, {0.023090347970151297, 0.0042859328041323285, 0.028298287982321986, 0.066516526058800735, 0.012513057653026297, 0.0088611763164107467, 0.067309224677229912, 0.034823062494105557, 0.10285511066454674, 0.010627804291294327, 0.050327465783654997}},
     {{12, 65.333333333333329, 60, 34.666666666666664, 26.666666666666668, 30.666666666666668, 26.666666666666668, 62.666666666666664, 62.666666666666664, 33.333333333333336, 36}, {12, 68, 68, 24, 24, 32, 28, 84, 84, 32, 44}, {4, 20.132891827388669, 44.542114902640172, 29.484459183327978, 8.3266639978645305, 10.066445913694333, 22.030282189144408, 40.463975747982715, 51.432804058629095, 6.110100926607787, 17.435595774162696}},
     {{178.23872419422688, 271.71031956740859, 300.31495572161265, 192.04584293999673, 163.62229666343239, 210.76274874253556, 157.21199783605411, 144.90539086089356, 309.39390739858283, 234.85830814858983, 286.32674709820304, 281.99876022769303}, {100, 282.84271247461902, 320.15621187164243, 141.42135623730951, 100, 212.13203435596427, 99.999552786654533, 70.710678118654755, 223.60679774997897, 212.13203435596427, 282.84271247461902, 212.13203435596427}, {161.54391290426722, 54.865775861324238, 92.012993945902991, 153.06074387052732, 136.35107646027433, 110.08449306662693, 144.57363827254343, 193.01202436422841, 158.62885959671948, 247.00680687052542, 75.996650217246398, 185.64764702270313}},
     {1, 0, 0, 1, 0, 1, 0, 0, 0}, {2, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0.33329999999999999, 0.33329999999999999, 0, 0.33329999999999999, 1, 1, 0, 0, 0}},
    {2,
     {{{0.069249949332977054, 0.025987839827063132, 0.070174062744359333, 0.023922379961097986, 0.047618894580020096, 0.04486479379179132, 0.20150590670729202, 0.11287284469437682, 0.25117631472568025, 0.082417022076027344, 0.14906690784178336}, {12, 68, 12, 68, 36, 40, 4, 8, 4, 20, 8}, {100, 282.84271247461902, 200, 141.42135623730951, 100, 100, 99.999552786654533, 0, 141.42135623730951, 0, 141.42135623730951, 100}}, {{0.115381277403643, 0.029589543451559865, 0.014486567181242639, 0.15558505018487997, 0.072485410427601427, 0.061331419284611104, 0.01664702966499779, 0.0045814311077177639, 0.0023508929306162848, 0.024167589427680172, 0.0085400964577887484}, {8, 44, 100, 12, 20, 20, 52, 84, 100, 32, 52}, {364.0054944640259, 320.15621187164243, 320.15621187164243, 364.0054944640259, 320.15621187164243, 320.15621187164243, 321.63644072150782, 364.0054944640259, 492.44289008980525, 492.44289008980525, 364.0054944640259, 364.0054944640259}}, {{0.094164379436651596, 0.021052338155743543, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046, 0.058441439668334837, 0.0064183446728726242, 0.016563127177684614, 0.02728157378528193, 0.019967649335471301}, {16, 84, 68, 24, 24, 32, 24, 68, 52, 32, 32}, {70.710678118654755, 212.13203435596427, 380.7886552931954, 70.710678118654755, 70.710678118654755, 212.13203435596427, 50, 70.710678118654755, 212.13203435596427, 212.13203435596427, 70.710678118654755, 212.13203435596427}}},
     {{0.092931868724423883, 0.025543240478122179, 0.039413763791331879, 0.084255728886604472, 0.059237554601273029, 0.054989579238711152, 0.092198125346874882, 0.041290873491655736, 0.090030111611327054, 0.044622061762996483, 0.059191551211681133}, {0.094164379436651596, 0.025987839827063132, 0.03358066144839366, 0.073259756513835442, 0.057608358796197572, 0.058772524639731046, 0.058441439668334837, 0.0064183446728726242, 0.016563127177684614, 0.02728157378528193, 0.019967649335471301}, {0.023090347970151297, 0.0042859328041323285, 0.028298287982321986, 0.066516526058800735, 0.012513057653026297, 0.0088611763164107467, 0.096942438984865265, 0.061998608966749046, 0.13973750743520033, 0.032768406940871117, 0.078043782828833355}},
     {{12, 65.333333333333329, 60, 34.666666666666664, 26.666666666666668, 30.666666666666668, 26.666666666666668, 53.333333333333336, 52, 28, 30.666666666666668}, {12, 68, 68, 24, 24, 32, 24, 68, 52, 32, 32}, {4, 20.132891827388669, 44.542114902640172, 29.484459183327978, 8.3266639978645305, 10.066445913694333, 24.110855093366833, 40.06661120351125, 48, 6.9282032302755088, 22.030282189144408}},
     {{178.23872419422688, 271.71031956740859, 300.31495572161265, 192.04584293999673, 163.62229666343239, 210.76274874253556, 157.21199783605411, 144.90539086089356, 281.99876022769303, 234.85830814858983, 192.04584293999673, 225.37917627333005}, {100, 282.84271247461902, 320.15621187164243, 141.42135623730951, 100, 212.13203435596427, 99.999552786654533, 70.710678118654755, 212.13203435596427, 212.13203435596427, 141.42135623730951, 212.13203435596427}, {161.54391290426722, 54.865775861324238, 92.012993945902991, 153.06074387052732, 136.35107646027433, 110.08449306662693, 144.57363827254343, 193.01202436422841, 185.64764702270313, 247.00680687052542, 153.06074387052732, 132.50034095628897}},
     {1, 0, 0, 1, 0, 1, 0, 0, 0}, {2, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0.33329999999999999, 0.33329999999999999, 0, 0.33329999999999999, 1, 1, 0, 0, 0}},
    };
    return cases;
}

// Owns everything a run reads. Run hands out pointers to these members, so the fixture must
// outlive the computation.
struct Fixture {
    TestFolder folder;
    CBayesGrid grid;
    CBayesOffenders offenders;
    CBayesTripTable trips;
    CBayesPoints filter1, filter2;
    CDecayNegExponential decay{1.0, 0.01};

    // Uses EXPECT throughout, since the fatal assertions return from the function and cannot be
    // used in a constructor. A failed step is reported, and the construction goes on.
    Fixture()
    {
        std::unique_ptr<CGridPointSet> g = MakeBayesGrid();
        grid = CBayesGrid::From(*g);
        // The tables are written before they are read back below, so the tests cover the readers
        // with the same data.
        EXPECT_TRUE(WriteBayesTrips(folder / "trips.dbf"));
        EXPECT_TRUE(WriteBayesFilter(folder / "f1.dbf", BayesFilter1()));
        EXPECT_TRUE(WriteBayesFilter(folder / "f2.dbf", BayesFilter2()));
        std::string message;
        // The column names are given in the order of the structure's fields: the origin's
        // identifier and place, the destination's place, then the number of trips.
        EXPECT_TRUE(ReadBayesTrips(folder / "trips.dbf",
                                   CBayesTripColumns{"ORIG_ID", "ORIG_X", "ORIG_Y", "DEST_X", "DEST_Y", "TRIPS"}, trips,
                                   message));
        EXPECT_TRUE(ReadBayesFilter(0, folder / "f1.dbf", "X", "Y", "INTENSITY", filter1, message));
        EXPECT_TRUE(ReadBayesFilter(1, folder / "f2.dbf", "X", "Y", "INTENSITY", filter2, message));
        // The solved rows are split into parallel vectors: entry i of each one belongs to the same
        // row, so all five must be filled together.
        std::vector<double> x, y, ox, oy;
        std::vector<std::string> ids;
        for (const BayesSolvedRow& r : BayesSolved()) {
            x.push_back(r.x);
            y.push_back(r.y);
            ox.push_back(r.ox);
            oy.push_back(r.oy);
            ids.push_back(r.id);
        }
        // Rows with the same identifier are brought together; the tests rely on three offenders
        // coming out.
        offenders = GroupBayesOffenders(x, y, ox, oy, ids);
    }

    // Computes one variant. literal chooses the full origin set instead of the shared pass, and
    // workers goes to the executor; both are there for the test that compares the two ways.
    CDiagnosticsResult Run(int filters, bool literal = false, int workers = 0)
    {
        CDiagnosticsInput in;
        in.grid = &grid;
        in.function = &decay;
        in.offenders = &offenders;
        in.trips = &trips;
        // The same distance setting as the grid's, so that cells, trips and residences are
        // measured alike.
        in.distance = grid.distance;
        // F1 takes part in variants 1 and 2, F2 in variant 2 only. A filter that is not set here
        // keeps the input's default.
        if (filters >= 1)
            in.filter[0] = &filter1;
        if (filters == 2)
            in.filter[1] = &filter2;
        in.literal = literal;
        // The executor is local to the call, so each run has its own and the result is returned by
        // value.
        CExecutor executor(workers);
        return ComputeBayesDiagnostics(in, executor);
    }
};

// Compares the leading entries, as the actual vector may be longer than the reference when a
// variant does not fill all columns. A shorter one stops the helper before it reads past the end.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_GE(actual.size(), expected.size()) << what;
    // The tolerance is absolute up to 1 and relative above it: 1e-9 for a value of 0.069, but
    // about 3.6e-7 for a distance of 364.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << what << " " << i;
}
} // namespace

// Runs each variant once and compares the offenders' rows first, then the summaries and the
// tallies, so that a wrong mean can be traced to its row.
TEST(BayesJtcDiagnostics, TheThreeVariantsMatchTheReference)
{
    Fixture f;
    // Fatal, because the lines below index the results by offender.
    ASSERT_EQ(f.offenders.Count(), 3);
    // The identifiers are ordered as text, which puts "12" before "3". The reference rows and
    // homeCell use the same order.
    EXPECT_EQ(f.offenders.ids, (std::vector<std::string>{"12", "3", "7"}));
    for (const Expected& e : References()) {
        const CDiagnosticsResult r = f.Run(e.filters);
        const std::string v = "filters " + std::to_string(e.filters);
        EXPECT_EQ(r.filters, e.filters);
        // The residence cells do not depend on the filters, so the same three are expected in each
        // variant.
        EXPECT_EQ(r.homeCell, (std::vector<int>{12, 4, 15})) << v;
        for (std::size_t k = 0; k < e.offenders.size(); ++k) {
            ExpectNear(r.value[k], e.offenders[k].a, v + " values");
            // Percentiles are compared exactly, as the references are whole multiples of 4. Only
            // as many leading entries are taken as the variant has; the actual row must be at
            // least that long.
            EXPECT_EQ(std::vector<double>(r.percentile[k].begin(), r.percentile[k].begin() + e.offenders[k].b.size()),
                      e.offenders[k].b)
                << v;
            ExpectNear(r.distance[k], e.offenders[k].c, v + " distances");
        }
        // The summaries go through the tolerance, since a mean such as 65.333333333333329 carries
        // rounding.
        ExpectNear(r.values.mean, e.values.a, v + " mean");
        ExpectNear(r.values.median, e.values.b, v + " median");
        ExpectNear(r.values.deviation, e.values.c, v + " deviation");
        ExpectNear(r.percentiles.mean, e.percentiles.a, v + " percentile mean");
        ExpectNear(r.percentiles.median, e.percentiles.b, v + " percentile median");
        ExpectNear(r.percentiles.deviation, e.percentiles.c, v + " percentile deviation");
        ExpectNear(r.distances.mean, e.distances.a, v + " distance mean");
        ExpectNear(r.distances.median, e.distances.b, v + " distance median");
        ExpectNear(r.distances.deviation, e.distances.c, v + " distance deviation");
        // The tallies are plain arrays without a size of their own, so the lengths 9, 9 and 10 are
        // written out to make vectors of them.
        ExpectNear(std::vector<double>(r.highest, r.highest + 9), e.highest, v + " highest");
        ExpectNear(std::vector<double>(r.lowest, r.lowest + 9), e.lowest, v + " lowest");
        ExpectNear(std::vector<double>(r.closest, r.closest + 10), e.closest, v + " closest");
    }
}

// Compares the two ways of computing in each filter variant, with different numbers of workers as
// well.
TEST(BayesJtcDiagnostics, TheSharedPassGivesTheNumbersOfTheLiteralOriginSet)
{
    Fixture f;
    for (int filters = 0; filters <= 2; ++filters) {
        // Three workers here against one below, so a result that depended on how the work is
        // divided would show up too.
        const CDiagnosticsResult shared = f.Run(filters, false, 3);
        const CDiagnosticsResult literal = f.Run(filters, true, 1);
        // Exact equality on purpose: the two ways must agree to the last bit, so a change in the
        // order of the additions can make this fail even when the numbers stay close.
        EXPECT_EQ(shared.ojtc, literal.ojtc);
        EXPECT_EQ(shared.jtc, literal.jtc);
        EXPECT_EQ(shared.value, literal.value);
        EXPECT_EQ(shared.distance, literal.distance);
    }
}

// Checks the helpers on small inputs whose answers can be worked out by hand.
TEST(BayesJtcDiagnostics, ContestsMediansAndResidenceCells)
{
    struct Case {
        std::vector<double> entries;
        // True lets the largest entry win, false the smallest.
        bool highest;
        std::vector<double> tally;
    };
    // A single winner gets 1 and tied winners share it, cut off after four decimals: three get
    // 0.3333 each, and six get 0.1666, not 0.1667. With seven tied entries nobody gets anything.
    const std::vector<Case> cases = {
        {{1, 3, 2}, true, {0, 1, 0}},
        {{3, 3, 2}, true, {0.5, 0.5, 0}},
        {{1, 1, 1, 2}, false, {0.3333, 0.3333, 0.3333, 0}},
        {{5, 5, 5, 5, 5, 5}, false, {0.1666, 0.1666, 0.1666, 0.1666, 0.1666, 0.1666}},
        {{5, 5, 5, 5, 5, 5, 5}, true, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Sized from the entries, because the function receives a bare pointer and cannot check
        // the length, and set to zero so that losers show as 0.
        std::vector<double> tally(c.entries.size(), 0.0);
        BayesContest(c.entries, c.highest, tally.data());
        EXPECT_EQ(tally, c.tally);
    }
    // The input need not be sorted. An odd count gives the middle value; an even one gives the
    // mean of the middle two, so 1, 2, 3, 4 gives 2.5.
    EXPECT_EQ(BayesMedian({4.0}), 4.0);
    EXPECT_EQ(BayesMedian({3.0, 1.0, 2.0}), 2.0);
    EXPECT_EQ(BayesMedian({4.0, 1.0, 2.0, 3.0}), 2.5);
    const std::vector<double> one = {7.0};
    // A single value has deviation 0; dividing by the count less one would otherwise mean dividing
    // by zero.
    EXPECT_EQ(BayesDeviation(one, 7.0), 0.0);
    Fixture f;
    // At a cell centre, outside the grid, between four cells (the first).
    EXPECT_EQ(BayesResidenceCell(f.grid, 250, 250), 12);
    // A point outside the grid gets the nearest cell. The answers fit rows of five cells counted
    // along x first, with centres at 50, 150 and so on: (250, 250) is row 2, column 2, thus 2 * 5
    // + 2 = 12.
    EXPECT_EQ(BayesResidenceCell(f.grid, 700, 50), 4);
    // Equally far from the cells 15, 16, 20 and 21; the lowest number wins.
    EXPECT_EQ(BayesResidenceCell(f.grid, 100, 400), 15);
    EXPECT_EQ(BayesResidenceCell(f.grid, 50, 50), 0);
}

// Checks the search for the nearest destination and the order of the origins in the trip table
// read by the fixture.
TEST(BayesJtcDiagnostics, TripMatchingTakesTheNearestDestinationAndItsTrips)
{
    Fixture f;
    // MatchDestination returns its answer through these two, as a range in byDestination that
    // includes first and leaves out last.
    int first = 0, last = 0;
    // (420, 80): no trip ends there; (400, 100) is nearest, with two trips.
    f.trips.MatchDestination(420, 80, f.grid.distance, first, last);
    // Fatal, so that first is not used as an index when the range is empty or of another length.
    ASSERT_EQ(last - first, 2);
    EXPECT_EQ(f.trips.byDestination[static_cast<std::size_t>(first)].destX, 400.0);
    // A second place, which also has two trips; the old range is overwritten.
    f.trips.MatchDestination(150, 150, f.grid.distance, first, last);
    EXPECT_EQ(last - first, 2);
    // The origins are in text order, which puts "A10" between "A1" and "B2".
    EXPECT_EQ(f.trips.originIds, (std::vector<std::string>{"A1", "A10", "B2", "C3", "M5", "Z9"}));
    // One entry for each origin, in the order of the identifiers above: A1 has 4, A10 has 2 and Z9
    // has 5.
    EXPECT_EQ(f.trips.origins.value, (std::vector<double>{4, 2, 3, 4, 3, 5}));
}
