// The diagnostics routine from end to end over the fixture of
// tools/verify/bayes_jtc_reference.py: the calibration table and its ID
// column read and grouped, the report with the reference values in the
// three variants, the saved text, and the refusals before the first phase.
#include <gtest/gtest.h>

#include <fstream>

#include "data/StringUtil.h"
#include "data/formats/DataFileInfo.h"
#include "platform/TextFile.h"
#include "routines/interpolation/CalcBayJtc.h"
#include "tests/routines/interpolation/BayesJtcFixture.h"
#include "tests/routines/interpolation/RowReport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
using DiagnosticsRoutine = CRowRoutineAdapter<CBayesianJtcSettings, CBayesDiagnosticsState, CBayesDiagnosticsReport>;

// The using declaration makes OnSaveRows public here, so RunDiagnostics can call it directly on a
// routine whose run has ended. Nothing else about the routine changes; it is built with the same
// kBayesDiagnosticsRoutine that MakeDiagnosticsRoutine uses.
class SavingBayJtc : public DiagnosticsRoutine {
public:
    explicit SavingBayJtc(const CBayesianJtcSettings& settings) : DiagnosticsRoutine(kBayesDiagnosticsRoutine, settings)
    {
    }
    using DiagnosticsRoutine::OnSaveRows;
};

std::unique_ptr<DiagnosticsRoutine> MakeDiagnosticsRoutine(const CBayesianJtcSettings& settings)
{
    return MakeRoutine(kBayesDiagnosticsRoutine, settings);
}

// What a run leaves behind: the page and the messages as they stood at the end, whether the
// routine's own result says done, and the bytes of the saved file. The last stays empty unless
// RunDiagnostics is given a path to save to.
struct Outcome {
    std::vector<std::string> lines, messages;
    bool done = false;
    std::string saved;
};

// Runs the routine over a copy of the settings with two threads, and afterwards, if saveTo is
// given, saves from the same routine object, because the rows come from the result it still holds.
// A refused run also passes the two expectations on the run itself; callers tell success from
// refusal by Outcome::done.
Outcome RunDiagnostics(const CBayesianJtcSettings& settings, const CPointSet* grid, CPointSet* primary,
                       const std::string& saveTo = std::string())
{
    CBayesianJtcSettings withWorkers = settings;
    withWorkers.threads = 2;
    SavingBayJtc routine(withWorkers);
    // The page texts cover both ways a run can finish: the summary heading of a full report, and
    // the two spellings an error can have. Refusals begin with "    Error!", the trip table's
    // message with "ERROR", and the match is by case, so both are listed.
    const RoutineOutput run = RunRoutineToEnd(routine, primary,
        {.workers = 4,
            .done = UntilPageShows({" Number of times where:", "    Error!", "ERROR"}),
            .referenceGrid = grid});
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    Outcome out;
    out.lines = run.pageAtEnd;
    out.messages = run.messages;
    // GetResult() is tested before it is followed, so a run that stopped without a result gives
    // false instead of a null access.
    out.done = routine.GetResult() && routine.GetResult()->done;
    if (!saveTo.empty()) {
        auto request = std::make_unique<CSaveRowsRequest>();
        request->file = std::make_unique<CTextFile>();
        // The file is opened under the name that replacement.Add returns, yet the text is read
        // back from saveTo below. The save must therefore have put its output at saveTo by the
        // time OnSaveRows returns.
        EXPECT_TRUE(request->file->Open(request->replacement.Add(saveTo),
                                        CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        // Rows count from 1 here, unlike the half-open range from 0 that BayesFileReport takes.
        // With three offenders, 2 and 0 select offenders 2 and 3, which is why the saved text says
        // "Displaying 2 points(s) starting from 2".
        request->firstRow = 2;
        request->lastRow = 0; // to the last offender
        routine.OnSaveRows(std::move(request));
        // Binary mode keeps the line ends as written; the caller looks for "\r\n" in the saved
        // text.
        std::ifstream in(saveTo, std::ios::binary);
        out.saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Holds the input files on disk for as long as it lives. Settings() returns paths into this
// folder, so the object has to outlast the runs that use them.
struct Files {
    TestFolder folder;
    Files()
    {
        EXPECT_TRUE(WriteBayesTrips(folder / "trips.dbf"));
        EXPECT_TRUE(WriteBayesFilter(folder / "filter1.dbf", BayesFilter1()));
        EXPECT_TRUE(WriteBayesFilter(folder / "filter2.dbf", BayesFilter2()));
        std::ofstream csv(folder / "solved.csv", std::ios::binary);
        for (const BayesSolvedRow& r : BayesSolved())
            csv << r.x << "," << r.y << "," << r.ox << "," << r.oy << "\r\n";
        csv.close();
        WriteIds(folder / "ids.dbf", BayesSolved().size());
    }
    // Writes count IDs, one record per incident in the order of solved.csv, since the routine
    // pairs the two by position. The modulo starts the list again if count exceeds the fixture; a
    // smaller count gives a table that is too short, as the refusal test needs. It returns void
    // because the ASSERT macros leave the function with a plain return.
    static void WriteIds(const std::string& path, std::size_t count)
    {
        CDbfFile t;
        ASSERT_TRUE(t.Create(path));
        ASSERT_TRUE(t.AddField("ID", CDbfFile::FIELD_TEXT, 8, 0));
        for (std::size_t i = 0; i < count; ++i) {
            const int r = t.AppendRecord();
            ASSERT_TRUE(t.WriteText(r, 0, std::string(" ") + BayesSolved()[i % BayesSolved().size()].id));
        }
        t.Close();
    }
    // Here filters is a number of filters, not a mask: 1 turns on the first, 2 turns on both. The
    // second filter alone cannot be asked for this way, so a test that wants it sets filter[1].on
    // itself.
    CBayesianJtcSettings Settings(int filters) const
    {
        CBayesianJtcSettings s = BayesSettings(folder.Path(), 0);
        s.estimateOrigin = false;
        s.calcWeight = true;
        s.filter[0].on = filters >= 1;
        s.filter[1].on = filters == 2;
        CDataFileInfo info;
        info.DescribeText(folder / "solved.csv", ",", 4, 0);
        s.offenders.AddFile(&info);
        // Slot and column number are the same because solved.csv is written as x, y, ox, oy, the
        // order of the slots. The file has no heading line, so columns are known by position only;
        // changing the order in the constructor means changing it here.
        for (int slot = 0; slot < 4; ++slot)
            s.offenders.SetVariable(slot, 0, slot, "<None>");
        s.offenderCoordinateIndex = 1; // projected
        s.offenderUnitIndex = DATA_METRES;
        s.offenderIdFile = folder / "ids.dbf";
        s.offenderIdColumn = " ID ";
        s.offenderOutputUnit = OUT_METRES;
        return s;
    }
};
} // namespace

TEST(CCalcBayJtc, TheReportCarriesTheReferenceValues)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> primary = MakeBayesIncidents();
    const Outcome none = RunDiagnostics(files.Settings(0), grid.get(), primary.get(), files.folder / "none.txt");
    ASSERT_TRUE(none.done);
    EXPECT_TRUE(Has(none.lines, "    Probability function......: Distance decay (negative exponential)"));
    EXPECT_TRUE(Has(none.lines, "    Reference points..........: 25"));
    EXPECT_TRUE(Has(none.lines, "    Number of offenders in calibration file:..........: 3"));
    // Offender "12" (the first in byte order), values of the reference.
    EXPECT_TRUE(Has(none.lines, Format(" %05d   %10s        %12.6f    %12.6f       %12.6f     %12.6f    %12.6f", 1, "12",
                                       0.069249949332977054, 0.025987839827063132, 0.070174062744359333,
                                       0.04486479379179132, 0.023922379961097986)));
    EXPECT_TRUE(Has(none.lines, " Jtc produces the lowest percentile................................:       2.500"));
    EXPECT_TRUE(Has(none.lines, " Cmd produces the closest distance.................................:       2.000"));
    EXPECT_TRUE(Has(none.lines, "    Displaying 3 points(s) starting from 1"));
    // The file from offender 2 to the last.
    EXPECT_NE(none.saved.find("    Displaying 2 points(s) starting from 2\r\n"), std::string::npos) << none.saved;
    // Numbers belong to the full list and do not restart with the saved range: offender 1 is
    // absent and the last row is still 00003. It carries ID "7", which comes after "12" in byte
    // order although it is the smaller number.
    EXPECT_EQ(none.saved.find(" 00001 "), std::string::npos);
    EXPECT_NE(none.saved.find(" 00003              7 "), std::string::npos);

    const Outcome f1 = RunDiagnostics(files.Settings(1), grid.get(), primary.get());
    EXPECT_TRUE(Has(f1.lines, " Jtc*F1 produces the highest probability...........................:       1.000"));
    const Outcome f1f2 = RunDiagnostics(files.Settings(2), grid.get(), primary.get());
    EXPECT_TRUE(Has(f1f2.lines, " Jtc*F1*F2 produces the highest probability........................:       1.000"));
    // Filter 2 without filter 1: no filter.
    CBayesianJtcSettings s = files.Settings(0);
    // Starts from Settings(0), so filter 1 stays off while filter 2 is on.
    s.filter[1].on = true;
    const Outcome f2 = RunDiagnostics(s, grid.get(), primary.get());
    for (const std::string& line : f2.lines)
        EXPECT_EQ(line.find("F2"), std::string::npos) << line;
}

// Each case spoils one thing in settings that are otherwise good, so the message on the page can
// be tied to that one change. The two blocks after the loop cover failures that are reported
// differently: one by a message, one by a page line with another prefix.
TEST(CCalcBayJtc, RefusalsBeforeTheFirstPhase)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> primary = MakeBayesIncidents();
    struct Case {
        std::function<void(CBayesianJtcSettings&)> change;
        bool withGrid;
        std::string error;
    };
    const std::string shortIds = files.folder / "short.dbf";
    // Five IDs against the seven incidents of solved.csv; both counts appear in the expected
    // message, so a change to the fixture's size must be carried over there.
    Files::WriteIds(shortIds, 5);
    std::ofstream(files.folder / "empty.csv", std::ios::binary) << "";
    const std::vector<Case> cases = {
        {[](CBayesianJtcSettings& s) { s.offenderIdFile.clear(); }, true, "Calibration file is not selected!"},
        {[](CBayesianJtcSettings& s) { s.offenderIdColumn = "<none>"; }, true,
            "FromNode ID and ToNode ID must be defined!"},
        {[](CBayesianJtcSettings&) {}, false, "This routine requires a reference file to be defined."},
        {[&](CBayesianJtcSettings& s) { s.offenderIdFile = shortIds; }, true,
            "The offender ID file '" + shortIds
                + "' holds 5 records, the calibration file 7 incidents; an ID belongs to each incident."},
        {[](CBayesianJtcSettings& s) { s.offenderUnitIndex = DATA_FEET; }, true,
            "The calibration file's coordinate system or data unit differs from that of the data setup pages."},
        {[&](CBayesianJtcSettings& s) {
             // The file set is replaced, not added to, or solved.csv would still supply incidents.
             // The ID table keeps its seven records, so the expected message also shows that an
             // empty file is noticed before the two counts are compared.
             CDataFileInfo info;
             info.DescribeText(files.folder / "empty.csv", ",", 4, 0);
             s.offenders = CInputFileSet();
             s.offenders.AddFile(&info);
             for (int slot = 0; slot < 4; ++slot)
                 s.offenders.SetVariable(slot, 0, slot, "<None>");
         },
            true, "The calibration file holds no incidents."},
        {[](CBayesianJtcSettings& s) { s.function = static_cast<DecayFunctionType>(9); }, true,
            "Unknown function specification!"},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so that one change does not carry over into the next.
        CBayesianJtcSettings s = files.Settings(0);
        c.change(s);
        const Outcome out = RunDiagnostics(s, c.withGrid ? grid.get() : nullptr, primary.get());
        EXPECT_TRUE(Has(out.lines, "    Error! " + c.error)) << c.error << "\n" << (out.lines.empty() ? "" : out.lines.back());
        EXPECT_FALSE(out.done);
    }
    // A calibrated curve that cannot be read: the message, and the run ends.
    {
        CBayesianJtcSettings s = files.Settings(0);
        s.useFormula = JtcDecayForm::Calibrated;
        s.calibrationFile = files.folder / "none.txt";
        const Outcome out = RunDiagnostics(s, grid.get(), primary.get());
        ASSERT_EQ(out.messages.size(), 1u);
        // The user's file is not there: the reason alone, no program fault.
        EXPECT_EQ(out.messages[0], "The input file " + s.calibrationFile + " does not exist.");
        EXPECT_FALSE(out.done);
    }
    // A missing trip table stops the routine after its message.
    CBayesianJtcSettings s = files.Settings(0);
    s.tripFile.clear();
    const Outcome out = RunDiagnostics(s, grid.get(), primary.get());
    EXPECT_TRUE(Has(out.lines, "ERROR: Observed orgin-destination trips file is not specified."));
    EXPECT_FALSE(out.done);
}

TEST(CCalcBayJtc, TheReportMatchesItsGoldenText)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> primary = MakeBayesIncidents();
    CBayesianJtcSettings s = files.Settings(1);
    s.threads = 2;
    HeadlessRun run(4);
    run.referenceGrid = grid.get();
    // Declared after run and the data sets but before the routine. Locals are destroyed in reverse
    // order, so the routine goes first, then end, then run, and the grid and incidents that were
    // lent by pointer go last.
    WorkersEnd end{run};
    auto routine = MakeDiagnosticsRoutine(s);
    ExpectRowGolden(RunRowReport(*routine, run, primary.get(), nullptr, 2, 2, 3), "bayjtc_diagnostics");
}
