// Journey to crime over the kernel fixture: the five formulas with the page
// defaults (values from tools/verify/jtc_reference.py, numpy and scipy), a
// calibrated curve on foot and on metre data, the peak, the report window
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "data/DataPoint.h"
#include "data/formats/LayerWriter.h"
#include "routines/common/DecayFunction.h"
#include "routines/interpolation/CalcJtc.h"
#include "tests/routines/interpolation/KernelFixture.h"
#include "tests/routines/interpolation/RowReport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
struct JtcOutcome {
    std::vector<double> likelihoods;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    int peak = -1;
    // The first three cells as the window and the saved text show them.
    std::vector<std::string> windowRows, fileRows;
};

// The routine run as the run controller runs it.
JtcOutcome RunJtc(const CJourneyToCrimeSettings& settings, const CPointSet* grid, CPointSet* primary)
{
    auto routine = MakeRoutine(kJtcRoutine, settings);
    // A refused routine's finish step is queued before the page's quit message.
    const RoutineOutput run = RunRoutineToEnd(
        *routine, primary, {.workers = 4, .done = UntilPageShows({"    End time"}), .referenceGrid = grid});
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    JtcOutcome out;
    if (routine->GetResult()) {
        out.likelihoods = routine->GetResult()->likelihoods;
        out.peak = routine->GetResult()->peakCell;
    }
    out.lines = run.pageAtEnd;
    out.messages = run.messages;
    for (int row = 0; row < 3 && row < static_cast<int>(out.likelihoods.size()); ++row) {
        std::string text;
        routine->FormatRow(text, row);
        out.windowRows.push_back(text);
        routine->FormatFileRow(text, row);
        out.fileRows.push_back(text);
    }
    return out;
}

// The surface on no thread (refusals throw).
CJtcResult Surface(const CJourneyToCrimeSettings& settings, const CPointSet* grid, const CPointSet* primary)
{
    return CallRowStatistic(JourneyToCrime, primary, settings, {.referenceGrid = grid});
}

CJourneyToCrimeSettings Formula(int function, double p1, double p2, double p3)
{
    CJourneyToCrimeSettings s;
    s.calcJtc = true;
    s.referenceDefined = true;
    s.method = DecayMethod::Formula;
    s.function = static_cast<DecayFunctionType>(function);
    s.param1 = p1;
    s.param2 = p2;
    s.param3 = p3;
    s.unit = MeasureUnit::Miles;
    return s;
}

} // namespace

TEST(CCalcJtc, TheFiveFormulasWithThePageDefaults)
{
    struct Case {
        int function;
        double cell0, cell37, cell79;
        int peak;
        double peakValue;
    } cases[] = {
        {0, 22.531441140589429, 22.591751458651579, 22.522178949106795, 35, 22.613734458499962},
        {1, 20.675232472175217, 20.496955548419844, 20.702607160728363, 71, 20.722398686572667},
        {2, 197.38140353420067, 291.20266060118945, 157.11463436310447, 27, 504.76222997337391},
        {3, 22.721093030220104, 22.75319739473343, 22.716166733965576, 35, 22.764870807249569},
        {4, 45.371507623438859, 26.911498028279762, 48.204127969795394, 71, 50.249062791727695},
    };
    const double defaults[5][3] = {{1.89, -0.06, 0.0}, {4.2, 4.6, 29.5}, {4.2, 4.6, 8.6}, {1.9, -0.06, 0.0}, {13.8, 0.4, -0.2}};
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const double* p = defaults[c.function];
        const CJtcResult r = Surface(Formula(c.function, p[0], p[1], p[2]), grid.get(), points.get());
        ASSERT_EQ(r.likelihoods.size(), 80u);
        // The normal and lognormal constant sqrt(6.2831854) is scipy's to 1e-8.
        EXPECT_NEAR(r.likelihoods[0], c.cell0, c.cell0 * 1e-9);
        EXPECT_NEAR(r.likelihoods[37], c.cell37, c.cell37 * 1e-9);
        EXPECT_NEAR(r.likelihoods[79], c.cell79, c.cell79 * 1e-9);
        EXPECT_EQ(r.peakCell, c.peak);
        EXPECT_NEAR(r.peakLikelihood, c.peakValue, 5e-7);
        EXPECT_EQ(r.functionName, MakeDecayFunction(static_cast<DecayFunctionType>(c.function), 1, 1, 1)->GetName());
        // The routine's page prints them.
        JtcOutcome out = RunJtc(Formula(c.function, p[0], p[1], p[2]), grid.get(), points.get());
        EXPECT_EQ(out.likelihoods, r.likelihoods);
        char line[128];
        std::snprintf(line, sizeof(line), "    Peak likelihood...........: %.6f", r.peakLikelihood);
        EXPECT_TRUE(Has(out.lines, line)) << line;
        EXPECT_TRUE(Has(out.lines, "    Probability function......: " + r.functionName));
        EXPECT_TRUE(Has(out.lines, "    Reference points..........: 80"));
        EXPECT_TRUE(Has(out.lines, "    Location points...........: 12"));
    }
}

TEST(CCalcJtc, ACalibratedCurveGivesTheSameSurfaceOnFootAndMetreData)
{
    TestFolder folder;
    const std::string file = folder / "curve.txt";
    // Bins of 50, 150 and 400 metres written in miles from metre data.
    const double bins[3] = {50.0, 150.0, 400.0}, densities[3] = {0.5, 0.3, 0.05};
    ASSERT_TRUE(WriteCalibrationFile(file, 1, bins, densities, 3, 12, 400.0, DistanceUnitFactor(DATA_METRES, OUT_MILES),
                                     1.0, OUT_MILES));
    CJourneyToCrimeSettings s = Formula(0, 0, 0, 0);
    s.method = DecayMethod::Calibrated;
    s.calibrationFile = file;
    std::unique_ptr<CPointSet> feet = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> feetGrid = MakeKernelGrid();
    const double metresPerFoot = 0.3048;
    std::unique_ptr<CPointSet> metres = MakeKernelSet(KernelRecords(metresPerFoot), DATA_METRES);
    auto metreGrid = std::make_unique<CGridPointSet>(0.0, 0.0, 1000.0 * metresPerFoot, 800.0 * metresPerFoot,
                                                     100.0 * metresPerFoot, COORD_PROJECTED, DISTANCE_DIRECT,
                                                     DATA_METRES, TIME_DAYS);
    const CJtcResult a = Surface(s, feetGrid.get(), feet.get());
    const CJtcResult b = Surface(s, metreGrid.get(), metres.get());
    ASSERT_EQ(a.likelihoods.size(), 80u);
    ASSERT_EQ(b.likelihoods.size(), 80u);
    // Cell 0 by hand: the interpolated densities of its twelve distances in metres.
    CDecayCalibrated curve(file, 1.0);
    ASSERT_EQ(curve.Initialize(), 1);
    double expected = 0.0;
    for (int i = 0; i < metres->GetCount(); ++i)
        expected += curve.Lookup(metreGrid->GetPoint(0)->Distance(*metres->GetPoint(i)));
    EXPECT_NEAR(a.likelihoods[0], expected, 1e-9);
    for (std::size_t i = 0; i < 80; ++i)
        EXPECT_NEAR(a.likelihoods[i], b.likelihoods[i], 1e-9) << i;
    EXPECT_EQ(a.peakCell, b.peakCell);
    EXPECT_EQ(a.functionName, "Calibrated distribution");
}

TEST(CCalcJtc, RefusalsAndErrors)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    // Bad parameters: the report shows the error and nothing is computed.
    EXPECT_EQ(
        Surface(Formula(1, 4.2, 0.0, 29.5), grid.get(), points.get()).functionError, "Standard deviation is 0.0!");
    JtcOutcome bad = RunJtc(Formula(1, 4.2, 0.0, 29.5), grid.get(), points.get());
    EXPECT_TRUE(Has(bad.lines, "    Error! Standard deviation is 0.0!"));
    EXPECT_TRUE(bad.likelihoods.empty());
    JtcOutcome positive = RunJtc(Formula(3, 1.9, 0.06, 0.0), grid.get(), points.get());
    EXPECT_TRUE(Has(positive.lines, "    Error! Slope is positive!"));
    JtcOutcome unknown = RunJtc(Formula(7, 1, 1, 1), grid.get(), points.get());
    EXPECT_TRUE(Has(unknown.lines, "    Probability function......: Unknown"));
    EXPECT_TRUE(Has(unknown.lines, "    Error! Unknown function specification!"));
    // No grid; a calibration file that cannot be read: a message, and the run ends.
    JtcOutcome noGrid = RunJtc(Formula(0, 1.89, -0.06, 0), nullptr, points.get());
    ASSERT_EQ(noGrid.messages.size(), 1u);
    EXPECT_EQ(noGrid.messages[0], "This routine requires a reference file to be defined.");
    TestFolder folder;
    CJourneyToCrimeSettings s = Formula(0, 0, 0, 0);
    s.method = DecayMethod::Calibrated;
    s.calibrationFile = folder / "none.txt";
    JtcOutcome missing = RunJtc(s, grid.get(), points.get());
    ASSERT_EQ(missing.messages.size(), 1u);
    // A file that is not there is said so (not "corrupted", no program fault).
    EXPECT_EQ(missing.messages[0], "The input file " + s.calibrationFile + " does not exist.");
    // Incidents chosen from a secondary file that holds no data set.
    CJourneyToCrimeSettings secondary = Formula(0, 1.89, -0.06, 0);
    secondary.locPrimary = false;
    JtcOutcome noSecondary = RunJtc(secondary, grid.get(), points.get());
    ASSERT_EQ(noSecondary.messages.size(), 1u);
    EXPECT_EQ(noSecondary.messages[0], "The secondary file, chosen for the incidents, holds no data set.");
    EXPECT_TRUE(noSecondary.likelihoods.empty());
}

TEST(CCalcJtc, PeakTiesGoToTheLowerCellAndTheWindowShowsWhatIsLeft)
{
    EXPECT_EQ(FindJtcPeak({1.0, 3.0, 3.0, 2.0}), 1);
    EXPECT_EQ(FindJtcPeak({}), -1);
    EXPECT_EQ(FindJtcPeak({-2.0, -1.0, -1.0}), 1);
    // 100 cells from cell 80: 21 shown.
    const std::vector<std::string> lines = SurfaceWindowHeader(79, 100);
    EXPECT_EQ(lines[0], "    Displaying 21 points(s) starting from 80");
    EXPECT_EQ(lines[2], "    Reference     Likelihood");
}

// The window's and the saved text's rows, golden: cell 1 of the negative
// exponential with the page defaults (tools/verify/jtc_reference.py).
TEST(CCalcJtc, WindowAndSavedTextRows)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    JtcOutcome out = RunJtc(Formula(0, 1.89, -0.06, 0.0), grid.get(), points.get());
    ASSERT_EQ(out.windowRows.size(), 3u);
    EXPECT_EQ(out.windowRows[0], "      00001       22.531441");
    EXPECT_EQ(out.fileRows[0], "        00001,  22.531441");
    EXPECT_EQ(out.windowRows[2].substr(0, 18), "      00003       ");
    EXPECT_EQ(out.fileRows[2].substr(0, 16), "        00003,  ");
}

// The surface is saved with its prefix and named once, by the routine's own
// line: the lines that end every run's report leave its files out (a
// shapefile under a name without its extension: none of its three files).
TEST(CCalcJtc, TheGridIsSavedWithItsPrefixAndNamedOnce)
{
    const struct {
        int code;
        const char* name;
        const char* written;
        const char* named;
    } cases[] = {{OUTPUT_ASCII_GRID, "surface.asc", "JTCsurface.asc", "JTCsurface.asc"},
        {OUTPUT_SHAPEFILE, "surface", "JTCsurface.shx", "JTCsurface"}};
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        CJourneyToCrimeSettings s = Formula(0, 1.89, -0.06, 0.0);
        s.output = COutputSelection(c.code, folder / c.name);
        JtcOutcome out = RunJtc(s, grid.get(), points.get());
        EXPECT_TRUE(std::filesystem::exists(folder / c.written));
        EXPECT_TRUE(Has(out.lines, "    Result saved to file...: '" + (folder / c.named) + "'"));
        for (const std::string& line : out.lines)
            EXPECT_EQ(line.find("    File written"), std::string::npos) << line;
    }
}

TEST(CCalcJtc, TheReportsMatchTheirGoldenTexts)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    // The negative exponential with the page defaults; a formula that does
    // not exist (the report says why there is no surface).
    CJourneyToCrimeSettings missing = Formula(9, 1.0, 1.0, 1.0);
    for (const auto& [stem, s, row] : {std::tuple<const char*, CJourneyToCrimeSettings, int>{"jtc", Formula(0, 1.89, -0.06, 0.0), 46},
                                       std::tuple<const char*, CJourneyToCrimeSettings, int>{"jtc_no_curve", missing, 1}}) {
        SCOPED_TRACE(stem);
        HeadlessRun run(4);
        run.referenceGrid = grid.get();
        WorkersEnd end{run};
        auto routine = MakeRoutine(kJtcRoutine, s);
        ExpectRowGolden(RunRowReport(*routine, run, points.get(), nullptr, row, 2, 4), stem);
    }
}
