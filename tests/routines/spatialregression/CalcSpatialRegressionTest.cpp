// The spatial regression: its statistic called directly (posterior means near
// the truth of simulated data for CAR and SAR, several blocks, a stop, a
// block too large for the memory) and the routine run as its thread runs it
// (refusals in the report, reproducible reports under ZENTRAFEL_SEED, the
// tables read back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/SpatialRegressionRun.h"
#include "tests/support/TestFolder.h"

namespace {

// Truth of the simulated data: intercept 1.0, X1 0.8, X2 -0.5, overdispersion
// taupsi 4, a smooth spatial field with mean 0 over a 10 x 10 grid (1 mile).
constexpr double kIntercept = kSimIntercept, kB1 = kSimB1, kB2 = kSimB2;

using RunOutcome = SpatialRunOutcome;

// The counts table: ID, X, Y, CRIMES, X1, X2.
const DbfField kCountFields[] = {{"ID", CDbfFile::FIELD_INTEGER, 8, 0},    {"X", CDbfFile::FIELD_DECIMAL, 12, 4},
                                 {"Y", CDbfFile::FIELD_DECIMAL, 12, 4},    {"CRIMES", CDbfFile::FIELD_INTEGER, 8, 0},
                                 {"X1", CDbfFile::FIELD_DECIMAL, 15, 6},   {"X2", CDbfFile::FIELD_DECIMAL, 15, 6}};

// Holds one point per valid record, in record order. With a missing X it is one shorter than the
// table, and row k of an output table belongs to points[k], not to file record k.
struct Simulated {
    std::vector<TestRecord> points;
};

// Writes the table (ID, X, Y, CRIMES, X1, X2; record 5's X missing when
// asked) and returns the points of the valid records.
Simulated Simulate(const std::string& path, int side, bool missingX = false)
{
    CDbfFile table;
    EXPECT_TRUE(CreateTable(table, path, kCountFields));
    Simulated sim;
    const std::vector<SimulatedZone> zones = SimulatePoissonGammaGrid(side);
    for (int r = 0; r < static_cast<int>(zones.size()); ++r) {
        const SimulatedZone& z = zones[static_cast<size_t>(r)];
        // The ID is the record index plus 1000, so a row read back from an output table tells
        // which file record it came from: 1006 is record 6.
        table.WriteInt(r, 0, 1000 + r);
        // Empty text leaves the field blank, which the "<Blank>" rule in Settings takes as
        // missing. A written 0 would be an ordinary coordinate.
        if (missingX && r == 5)
            table.WriteText(r, 1, "");
        else
            table.WriteDouble(r, 1, z.x);
        table.WriteDouble(r, 2, z.y);
        table.WriteInt(r, 3, z.count);
        table.WriteDouble(r, 4, z.x1);
        table.WriteDouble(r, 5, z.x2);
        // The point is left out together with its record. The routine refuses a point set whose
        // size differs from the number of valid records, as the case with 15 points and 16 records
        // shows.
        if (!(missingX && r == 5))
            sim.points.push_back(TestRecord{z.x, z.y, 1, 1, 0});
    }
    // The table is closed before it is used, because the routine opens the same path for itself.
    table.Close();
    return sim;
}

// A baseline that runs to its end. Each test changes just the fields it is about, so a changed
// default here reaches every test in this file that calls it.
CRegressionSettings Settings(const std::string& path, SpatialTerm form)
{
    CRegressionSettings s;
    SetSpatialChain(s, path, form, "CRIMES", 2500, 500, 60);
    s.dataFileIndex = 0;
    // Index 2 stands for a data file that is neither Primary nor Secondary. A refusal case below
    // sets dataFileIndex to the same 2 and is told that the records' locations are needed.
    s.otherIndex = 2;
    s.xMissingRule = "<Blank>";
    return s;
}

// Takes the path through the routine definition, so the outcome holds the report lines and any
// tables as well as the result. Statistic below calls the computation alone; comparing the two
// shows that the routine adds nothing to the numbers.
RunOutcome RunRoutine(const CRegressionSettings& s, const std::vector<TestRecord>& points)
{
    return RunSpatialRoutine(kSpatialRegressionRoutine, s, points);
}

// Gives the bare result without report or tables. CSpatialModel is the Poisson-Gamma model here,
// as the report line checked further down says.
CSpatialRegressionResult Statistic(const CRegressionSettings& s, const std::vector<TestRecord>& points)
{
    return SpatialStatistic(&SpatialRegressionOf<CSpatialModel>, s, points);
}

} // namespace

TEST(CalcSpatialRegression, ParsesBetaTexts)
{
    std::vector<double> beta;
    // An empty text is valid and means a start of 0 for each of the three variables, so the vector
    // is filled to the requested count rather than left empty.
    EXPECT_TRUE(ParseBetaValues("", 3, beta));
    EXPECT_EQ(beta, (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(ParseBetaValues(" 0.5 ", 1, beta));
    EXPECT_EQ(beta, (std::vector<double>{0.5}));
    // Two values for three variables are refused, not padded with zeros; just the wholly empty
    // text gets the zeros.
    EXPECT_FALSE(ParseBetaValues("1, 2", 3, beta));
    // A trailing comma ends the second value and does not open a third, so the count is still 2.
    EXPECT_TRUE(ParseBetaValues("1, 2,", 2, beta));
    EXPECT_EQ(beta, (std::vector<double>{1, 2}));
    EXPECT_FALSE(ParseBetaValues("1, 2, 3", 2, beta));
}

TEST(CalcSpatialRegression, RefusalsNameTheirCasesAndRunNothing)
{
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 4);
    const struct {
        // Each case makes one change to settings that otherwise run, so the line found in the
        // report belongs to that change.
        std::function<void(CRegressionSettings&)> change;
        std::string line;
        // The 4 x 4 grid gives 16 points. The case with 15 leaves the settings alone and drops the
        // last point, which makes the point set and the file disagree.
        int points = 16;
    } cases[] = {
        {[](CRegressionSettings& s) { s.independentVariables.clear(); }, "    Error!  No independent variables chosen."},
        {[](CRegressionSettings& s) { s.spatialModel = static_cast<SpatialTerm>(3); },
         "    Error!  No such regression model."},
        {[](CRegressionSettings& s) { s.dataFileIndex = 2; },
         "    Error!  The spatial regression needs the records' locations: choose the Primary or Secondary data file."},
        {[](CRegressionSettings& s) { s.spatialParams.alpha = 0.1; }, "    Error! Alpha must be a negative number!"},
        {[](CRegressionSettings& s) { s.spatialParams.betaText = "1, 2"; },
         "The number of beta values has to equal the number of independent variables"},
        {[](CRegressionSettings&) {}, "The data set has 15 points but the data file has 16 valid records.", 15},
        {[](CRegressionSettings& s) {
             // The 16 records exceed a threshold of 5, so the run samples blocks, and an average
             // block size of 0 then leaves the draw empty. Both changes are needed to reach this
             // refusal.
             s.blockThreshold = 5;
             s.blockSize = 0;
         },
         "No records were drawn for a block; increase the average block size."},
    };
    for (const auto& c : cases) {
        CRegressionSettings s = Settings(path, SpatialTerm::Car);
        // A short chain keeps the test quick even if a case wrongly gets past its refusal and
        // runs.
        s.iterations = 200;
        s.burnIn = 100;
        c.change(s);
        std::vector<TestRecord> points(sim.points.begin(), sim.points.begin() + c.points);
        // A new recorder for each case, installed before the routine runs, so the events checked
        // below can come from this case alone.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        const RunOutcome o = RunRoutine(s, points);
        EXPECT_TRUE(Has(o.lines, c.line)) << c.line;
        EXPECT_FALSE(o.computed) << c.line;
        EXPECT_TRUE(host.Events().empty()) << c.line << ": the refusal is in the report, not in a window";
    }
}

TEST(CalcSpatialRegression, ABlockTooLargeForTheMemoryIsRefused)
{
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 4);
    SpatialPoints data(sim.points);
    const CRunContext context;
    CExecutor executor(2);
    CProgress progress;
    const CSpatialModel gamma;
    // The 1000.0 is the memory the run may use. One 16 by 16 matrix of doubles already takes 16 *
    // 16 * 8 = 2048 bytes, so the single block does not fit. The other tests go through
    // SpatialRegressionOf, which takes no such limit.
    const CSpatialRegressionResult r = RunSpatialRegression(CSpatialRun {gamma, std::string(), 1000.0},
        RoutineInputsOf(data.set, {.context = &context}), Settings(path, SpatialTerm::Car), executor, progress);
    // The failure is the error banner followed by the reason. The need prints as 0.0 GB because a
    // few kilobytes vanish at one decimal.
    EXPECT_EQ(r.failure,
        (std::vector<std::string> {
            ErrorBannerText(), "A block of 16 records needs 0.0 GB; lower the block sampling threshold."}));
    // The refusal comes before a block is started, so there is no entry at all. A chain that is
    // stopped halfway does leave one, as the stop test below expects.
    EXPECT_TRUE(r.blockRuns.empty());
    EXPECT_FALSE(r.computed);
}

TEST(CalcSpatialRegression, CarAndSarRecoverTheTruthAndRepeatUnderTheSeed)
{
    // The seed has to stay in force for the whole test: the direct call and both runs of the
    // routine must draw the same random numbers for the exact comparisons below to hold.
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 10);
    for (SpatialTerm form : {SpatialTerm::Car, SpatialTerm::Sar}) {
        const CRegressionSettings s = Settings(path, form);
        const CSpatialRegressionResult a = Statistic(s, sim.points);
        ASSERT_TRUE(a.computed);
        const std::string model = form == SpatialTerm::Car ? "CAR" : "SAR";
        EXPECT_EQ(a.blocks, 1);
        // Slopes within 3 posterior standard deviations (and 0.3) of the truth.
        const double truth[2] = {kB1, kB2};
        for (int j = 0; j < 2; ++j) {
            // SLOT_BETA is the intercept, so slope j sits one further on: X1 at SLOT_BETA + 1 and
            // X2 at SLOT_BETA + 2.
            const double mean = Mean(a, SLOT_BETA + 1 + j), sd = Sd(a, SLOT_BETA + 1 + j);
            // The smaller of the two limits applies. A standard deviation of 0.05 allows 0.15,
            // while one of 0.2 would allow 0.6 and is cut to 0.3, so a very wide posterior cannot
            // pass merely by being wide.
            EXPECT_LT(std::fabs(mean - truth[j]), std::min(0.3, 3.0 * sd)) << model << " " << j << " " << mean;
        }
        // The level: intercept plus the mean effect.
        EXPECT_NEAR(Mean(a, SLOT_BETA) + Mean(a, SLOT_MEANPHI), kIntercept, 0.35) << model;
        // The precision and rho get loose bounds instead of a distance from a true value: taupsi
        // was simulated as 4 and has to exceed 1, and rho has to lie between 0 and 1.
        EXPECT_GT(Mean(a, SLOT_TAUPSI), 1.0) << model;
        EXPECT_GT(Mean(a, SLOT_RHO), 0.0) << model;
        EXPECT_LT(Mean(a, SLOT_RHO), 1.0) << model;
        // The routine twice: its model and number of samples, the same chains
        // and report.
        const RunOutcome b = RunRoutine(s, sim.points);
        EXPECT_TRUE(Has(b.lines, " Type of regression model:          Poisson-Gamma-" + model));
        EXPECT_TRUE(Has(b.lines, " Number of samples:                 1"));
        // Exact equality, not nearness: under one seed the routine must run the very chain of the
        // direct call, so an extra random draw on either path would show here.
        EXPECT_EQ(b.result.slots, a.slots) << model;
        const RunOutcome c = RunRoutine(s, sim.points);
        // The times in a report differ from run to run, so they are taken out before the lines are
        // compared.
        EXPECT_EQ(WithoutTimes(b.lines), WithoutTimes(c.lines)) << model;
    }
}

TEST(CalcSpatialRegression, SeveralBlocksAreDrawnUnderTheSeedAndAveraged)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 10);
    CRegressionSettings s = Settings(path, SpatialTerm::Sar);
    // The 100 records exceed a threshold of 50, so blocks are sampled. In the test above the same
    // grid with unchanged settings runs as 1 block.
    s.blockThreshold = 50;
    s.iterations = 600;
    s.burnIn = 200;
    const CSpatialRegressionResult a = Statistic(s, sim.points);
    ASSERT_TRUE(a.computed);
    ASSERT_EQ(a.blockRecords.size(), 2u);
    ASSERT_EQ(a.blockRuns.size(), 2u);
    EXPECT_EQ(a.blockRuns[1].cases, static_cast<int>(a.blockRecords[1].size()));
    // The weights add up to the records of both blocks together: blocks of 55 and 62 records would
    // give 117.
    EXPECT_DOUBLE_EQ(a.weightSum, static_cast<double>(a.blockRecords[0].size() + a.blockRecords[1].size()));
    const RunOutcome b = RunRoutine(s, sim.points);
    // The block sizes are themselves random, so equal sizes show that the draw of the blocks
    // follows the seed and not just the chains within them.
    EXPECT_EQ(b.blockSizes, BlockSizes(a));
    EXPECT_TRUE(Has(b.lines, " Number of samples:                 2"));
    EXPECT_TRUE(Has(b.lines, " (based on average of block sample estimates)"));
    EXPECT_TRUE(Has(b.lines, " Sample number: ......... 2."));
    const RunOutcome c = RunRoutine(s, sim.points);
    EXPECT_EQ(b.blockSizes, c.blockSizes);
    EXPECT_EQ(WithoutTimes(b.lines), WithoutTimes(c.lines));
}

// The block's rows are made on the executor's workers: one worker (rows
// above the diagonal, mirrored) and five (whole rows) give the same weights,
// so the same chains, bit for bit.
TEST(CalcSpatialRegression, AnyNumberOfWorkersGivesTheSameChains)
{
    // Both runs start from the same seed, which leaves the number of workers as the one thing that
    // differs between them.
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 6);
    CRegressionSettings s = Settings(path, SpatialTerm::Sar);
    s.iterations = 300;
    s.burnIn = 100;
    SpatialPoints data(sim.points);
    const CRunContext context;
    std::vector<CSpatialRegressionResult> results;
    // The second count is taken from the constant, so the whole-row path stays covered if
    // kWholeRowWorkers is changed.
    for (int workers : {1, CBlockWeights::kWholeRowWorkers + 1}) {
        CExecutor executor(workers);
        CProgress progress;
        results.push_back(SpatialRegressionOf<CSpatialModel>(
            RoutineInputsOf(data.set, {.context = &context}), s, executor, progress));
        ASSERT_TRUE(results.back().computed) << workers;
    }
    // These compare doubles exactly. A sum taken in another order could differ in its last bit,
    // and the chain would then drift apart, so a tolerance would hide the very difference this
    // test looks for.
    EXPECT_EQ(results[0].slots, results[1].slots);
    EXPECT_EQ(results[0].predicted, results[1].predicted);
    EXPECT_EQ(results[0].conditionDistance, results[1].conditionDistance);
    EXPECT_EQ(results[0].conditionCD, results[1].conditionCD);
}

TEST(CalcSpatialRegression, TablesHoldValidRecordsAndTheFlagOfThePhiChoice)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    // The 5 x 5 grid has 25 records and record 5 has no X, which leaves 24 valid ones. That is the
    // row count expected of the tables below.
    const Simulated sim = Simulate(path, 5, true);
    for (bool phi : {false, true}) {
        CRegressionSettings s = Settings(path, SpatialTerm::Car);
        s.iterations = 300;
        s.burnIn = 100;
        s.outputPhi = phi;
        s.idVariable = "ID";
        // All three outputs get the same name. The routine puts RegOut, RegCoeff or Phi in front
        // of it, so they end in three different files.
        s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        const RunOutcome o = RunRoutine(s, sim.points);
        ASSERT_TRUE(o.computed);
        EXPECT_TRUE(Has(o.lines, " Records skipped (X or Y missing):  1"));
        CDbfFile regOut;
        ASSERT_TRUE(regOut.Open(folder / "RegOutout.dbf", true));
        EXPECT_EQ(regOut.GetRecordCount(), 24);
        const int predicted = regOut.FindField("PREDICTED");
        // FindField gives a negative index for an absent field. The test stops here in that case,
        // since the index is used for reading next.
        ASSERT_GE(predicted, 0);
        // A dbf field holds a number as decimal text of limited length, so the value read back is
        // compared within a tolerance.
        EXPECT_NEAR(regOut.ReadDouble(0, predicted), o.result.predicted[0], 1e-6);
        // Record 5 was left out: row 5 holds file record 6.
        EXPECT_EQ(regOut.ReadValue(5, regOut.FindField("ID")), 1006);
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(folder / "RegCoeffout.dbf", true));
        // Without the phi output the Flag is 1 and the coefficient table has a Phi column. With it
        // the Flag is 2, the column is gone and the effects are in Phiout.dbf, so a reader of the
        // table can tell from the Flag where to look.
        EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), phi ? 2 : 1);
        EXPECT_EQ(coeff.FindField("Phi") >= 0, !phi);
        EXPECT_NEAR(coeff.ReadDouble(0, coeff.FindField("X1")), o.result.slots[SLOT_BETA + 1][SUM_MEAN], 1e-9);
        if (phi) {
            CDbfFile phiTable;
            ASSERT_TRUE(phiTable.Open(folder / "Phiout.dbf", true));
            EXPECT_EQ(phiTable.GetRecordCount(), 24);
            // Column 0 is the ID and column 1 the effect. The rows skip record 5 just as the
            // regression table does, so the two tables match row by row.
            EXPECT_EQ(phiTable.ReadValue(5, 0), 1006);
            EXPECT_NEAR(phiTable.ReadDouble(3, 1), o.result.phi[3], 1e-6);
        }
    }
}

TEST(CalcSpatialRegression, AStopDuringTheChainLeavesNoResultAndAStoppedRoutineNoTables)
{
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const Simulated sim = Simulate(path, 10);
    CRegressionSettings s = Settings(path, SpatialTerm::Car);
    // The chain is made long so that the stop arrives while it is still running and not after its
    // end.
    s.iterations = 200000;
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    StoppingProgress stop(1);
    const CSpatialRegressionResult r = SpatialStatistic(&SpatialRegressionOf<CSpatialModel>, s, sim.points, &stop);
    EXPECT_FALSE(r.computed);
    // The block's entry is there although nothing was computed, which shows that the stop hit a
    // chain already begun and not the checks before it.
    EXPECT_EQ(r.blockRuns.size(), 1u);
    // A routine asked to stop writes no line and no table.
    SpatialPoints data(sim.points);
    // The routine is driven by hand here because the stop has to be requested between Init and
    // Calculate, a point that RunRoutine does not offer.
    auto routine = MakeRoutine(kSpatialRegressionRoutine, s);
    routine->Init(&data.set, nullptr, nullptr);
    routine->RequestStop();
    routine->Calculate();
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_FALSE(routine->GetResult());
    CDbfFile coeff;
    // A failed Open stands for a file that was not written. The coefficient output was chosen
    // above, so a run that was not stopped would have made this table.
    EXPECT_FALSE(coeff.Open(folder / "RegCoeffout.dbf", true));
}

// The 100 simulated records of fixtures/spatial_100.csv (coordinates in
// miles) through the CAR and SAR models against JAGS on the same model, priors and
// weights (tools/verify/spatial_jags.R 10000: negative exponential weights,
// alpha -1 per mile, 0.005 mile between records at one place). The
// coefficients' posterior means within 3 combined Monte Carlo errors; JAGS's
// precisions mix too slowly to compare (effective sizes 9 to 42 of 10,000).
TEST(CalcSpatialRegression, CarAndSarCoefficientsAgreeWithJags)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "spatial_100.dbf";
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/spatial_100.csv");
    std::string line;
    // The first line holds the column names and is read and dropped; std::stod would throw on it.
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 100u);
    std::vector<TestRecord> points;
    {
        CDbfFile table;
        ASSERT_TRUE(CreateTable(table, path, kCountFields));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int f = 0; f < 6; ++f) {
                // Columns 0 and 3 are the integer fields ID and CRIMES of kCountFields. The file's
                // columns must stand in the order of that array, since f indexes both.
                if (f == 0 || f == 3)
                    table.WriteInt(static_cast<int>(r), f, static_cast<int>(rows[r][static_cast<std::size_t>(f)]));
                else
                    table.WriteDouble(static_cast<int>(r), f, rows[r][static_cast<std::size_t>(f)]);
            }
            points.push_back(TestRecord{rows[r][1], rows[r][2], 1, 1, 0});
        }
        table.Close();
    }
    // JAGS: each coefficient's mean and Monte Carlo error (sd / sqrt(effective size)).
    struct Coefficient {
        // The reference values stand in the order intercept, X1, X2, the order of the slots from
        // SLOT_BETA on.
        double mean, mcError;
    };
    const struct {
        SpatialTerm form;
        Coefficient jags[3];
    } forms[] = {{SpatialTerm::Car, {{0.621166, 0.015429}, {0.673598, 0.004093}, {-0.539025, 0.015614}}},
                 {SpatialTerm::Sar, {{0.652578, 0.015719}, {0.664115, 0.004586}, {-0.558912, 0.016184}}}};
    for (const auto& f : forms) {
        CRegressionSettings s = Settings(path, f.form);
        // A longer chain than in the other tests: the tolerance below shrinks with the Monte Carlo
        // error, so a short chain would make this a weak comparison.
        s.iterations = 22000;
        s.burnIn = 2000;
        s.blockSize = 100;
        s.samplesDrawn = 1;
        const CSpatialRegressionResult o = Statistic(s, points);
        ASSERT_TRUE(o.computed);
        for (int k = 0; k < 3; ++k) {
            const Coefficient& j = f.jags[k];
            const double mc = o.slots[static_cast<size_t>(SLOT_BETA + k)][SUM_MC_ERROR];
            // The errors of two independent chains add as squares. For X1 under CAR, an error of
            // 0.003 here and JAGS's 0.004093 combine to about 0.0051, so the means may differ by
            // about 0.015.
            EXPECT_NEAR(Mean(o, SLOT_BETA + k), j.mean, 3.0 * std::sqrt(mc * mc + j.mcError * j.mcError))
                << (f.form == SpatialTerm::Car ? "CAR" : "SAR") << " coefficient " << k << ", Monte Carlo error " << mc;
        }
    }
}

// Counts of 0 in every zone have no estimate (the coefficients' prior is
// flat): refused by name before any chain runs. A blank regressor is a
// missing value: its record is left out, counted, and " N:" is the count
// the chains use.
TEST(CalcSpatialRegression, AnAllZeroCountIsRefusedAndABlankValueIsMissing)
{
    TestFolder folder;
    const std::string path = folder / "counts.dbf";
    const std::vector<SimulatedZone> zones = SimulatePoissonGammaGrid(4);
    std::vector<TestRecord> points;
    // Writes the table anew and rebuilds the points with it, so the two stay in step between the
    // runs. A blankX1 of -1 matches no record. The ASSERT inside leaves just this lambda, not the
    // test.
    const auto write = [&](bool zeros, int blankX1) {
        CDbfFile table;
        ASSERT_TRUE(CreateTable(table, path, kCountFields));
        points.clear();
        for (int r = 0; r < static_cast<int>(zones.size()); ++r) {
            const SimulatedZone& z = zones[static_cast<size_t>(r)];
            table.WriteInt(r, 0, 1000 + r);
            table.WriteDouble(r, 1, z.x);
            table.WriteDouble(r, 2, z.y);
            table.WriteInt(r, 3, zeros ? 0 : z.count);
            if (r == blankX1)
                table.WriteText(r, 4, "");
            else
                table.WriteDouble(r, 4, z.x1);
            table.WriteDouble(r, 5, z.x2);
            // A record with a blank X1 counts as not valid, so its point is left out too;
            // otherwise the point count would not match and the run would be refused for that
            // instead.
            if (r != blankX1)
                points.push_back(TestRecord {z.x, z.y, 1, 1, 0});
        }
        table.Close();
    };
    CRegressionSettings s = Settings(path, SpatialTerm::Car);
    s.iterations = 200;
    s.burnIn = 100;
    // An output is chosen so that its absence after the refusal means something, and so that the
    // run that follows has a table to write.
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    write(true, -1);
    const RunOutcome refused = RunRoutine(s, points);
    EXPECT_TRUE(Has(refused.lines,
        "The dependent variable CRIMES is 0 in every record: the estimate does not exist; choose another."))
        << ::testing::PrintToString(refused.lines);
    EXPECT_FALSE(refused.computed);
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffout.dbf"));
    // Same path and settings, now with real counts and record 3 blank: of 16 records 15 remain,
    // which is the N in the report.
    write(false, 3);
    const RunOutcome run = RunRoutine(s, points);
    EXPECT_TRUE(run.computed) << ::testing::PrintToString(run.lines);
    EXPECT_TRUE(Has(run.lines, " N:                                 15"));
    EXPECT_TRUE(Has(run.lines, " Records skipped (value missing):   1"));
}
