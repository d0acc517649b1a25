// The program as a user runs it: started offscreen with a scripted session.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include "app/shell/MainDlg.h"
#include "platform/Registry.h"
#include "tests/support/TestFolder.h"

#include "tests/support/ProgramRun.h"
#include "tests/support/SessionFiles.h"

TEST(Program, StartsOffscreenAndQuits)
{
    TestFolder folder;
    const RunResult run = RunProgram(folder, "# nothing but quitting\nquit\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("\"Exit program?\" answered yes"), std::string::npos) << run.errors;
}

// Where there is no display (a server, a container) a scripted session runs
// offscreen by itself instead of aborting.
TEST(Program, AScriptWithoutADisplayRunsOffscreenAndSaysSo)
{
    TestFolder folder;
    ProgramPlace place;
    place.withoutDisplay = true;
    const RunResult run = RunProgram(folder, "select Spatial Distribution\nquit\n", 60, place);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("the session runs offscreen"), std::string::npos) << run.errors;
}

// A session started on two processors (as by taskset -c 0,1) runs its
// routines on two workers; ZENTRAFEL_WORKERS sets the number instead.
TEST(Program, ASessionOnTwoProcessorsTakesTwoWorkers)
{
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 2)
        GTEST_SKIP() << "one processor only";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    const char* variable = std::getenv("ZENTRAFEL_WORKERS");
    const std::string kept = variable ? variable : "";
    struct Case {
        const char* workers; // ZENTRAFEL_WORKERS, nullptr: unset
        const char* printed;
    };
    for (const Case c : {Case{nullptr, "workers 2\n"}, Case{"3", "workers 3\n"}}) {
        TestFolder folder;
        if (c.workers)
            ::setenv("ZENTRAFEL_WORKERS", c.workers, 1);
        else
            ::unsetenv("ZENTRAFEL_WORKERS");
        // The program inherits the processors of the thread that starts it.
        ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
        const RunResult run = RunProgram(folder, "workers\nquit\n");
        ::sched_setaffinity(0, sizeof saved, &saved);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, c.printed) << (c.workers ? c.workers : "unset");
    }
    if (variable)
        ::setenv("ZENTRAFEL_WORKERS", kept.c_str(), 1);
    else
        ::unsetenv("ZENTRAFEL_WORKERS");
}

TEST(Program, AnUnknownCommandEndsTheProgramNamingTheLine)
{
    TestFolder folder;
    const RunResult run = RunProgram(folder, "select Options\n\nfly away\nquit\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("line 3"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("fly"), std::string::npos) << run.errors;
}

TEST(Program, AFailingCommandEndsTheProgramNamingTheLine)
{
    struct Case {
        const char* script;
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"select Options\nselect No Such Page\nquit\n", "line 2", "no page titled"},
        {"load /nonexistent/x.param\nquit\n", "line 1", "no file"},
        {"set Options 1316 7\nquit\n", "line 1", "0 or 1"},
        {"click Options 9999\nquit\n", "line 1", "no button"},
        {"answer maybe\n", "line 1", "yes, no"},
        {"close-results\n", "line 1", "no results window"},
        {"wait 0\n", "line 1", "wait SECONDS"},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        const RunResult run = RunProgram(folder, c.script);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << c.script << run.errors;
        EXPECT_NE(run.errors.find(c.why), std::string::npos) << c.script << run.errors;
    }
}

TEST(Program, ComputeWithoutAPrimaryFileSaysSo)
{
    TestFolder folder;
    const RunResult run = RunProgram(folder, "compute\nwait 10\nquit\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("\"All calculations require at least a primary data set.\" answered ok"), std::string::npos) << run.errors;
}

TEST(Program, SettingsSavedAndLoadedThroughTheOptionsPage)
{
    TestFolder folder;
    const std::string first = folder / "first.param";
    const std::string second = folder / "second.param";
    const std::string shot = folder / "options.png";
    std::ostringstream script;
    script << "set Options 1316 1\n"
           << "set Options 1317 /data/dumps here\n"
           << "save " << first << "\n"
           << "set Options 1316 0\n"
           << "load " << first << "\n"
           << "save " << second << "\n"
           << "screenshot " << shot << "\n"
           << "quit\n";
    const RunResult run = RunProgram(folder, script.str());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string saved = ReadText(first);
    EXPECT_NE(saved.find("DumpSimData=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DumpPath=/data/dumps here"), std::string::npos) << saved;
    EXPECT_EQ(ReadText(second), saved) << "loading and saving again gives the same settings";
    QImage image(QString::fromStdString(shot));
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
}

TEST(Program, ATabColourChosenOnTheOptionsPageIsThereAtTheNextStart)
{
    TestFolder folder;
    const RunResult run = RunProgram(folder, "colour 10 120 30\nclick Options 1310\nquit\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string settings = ReadText(folder / "config/settings.ini");
    EXPECT_NE(settings.find("Hot Spot Analysis=dword:001e780a"), std::string::npos) << settings;

    // The next start reads the settings folder named by the environment.
    const char* previous = std::getenv("ZENTRAFEL_CONFIG_DIR");
    const std::string saved = previous ? previous : "";
    ::setenv("ZENTRAFEL_CONFIG_DIR", (folder / "config").c_str(), 1);
    SetRegistryFolder(std::string());
    {
        CMainDlg dlg;
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(2), RGB(10, 120, 30));
        EXPECT_EQ(dlg.GetGroup(2)->GetTabCtrl().GetDefaultColor(), RGB(10, 120, 30));
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(1), 26112u) << "the others keep their defaults";
    }
    if (previous)
        ::setenv("ZENTRAFEL_CONFIG_DIR", saved.c_str(), 1);
    else
        ::unsetenv("ZENTRAFEL_CONFIG_DIR");

    // A malformed colour command names its line.
    const RunResult bad = RunProgram(folder, "colour 10 x 30\nquit\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.errors.find("line 1"), std::string::npos) << bad.errors;
}

TEST(Program, TheSplashIsClickedAwayAndTheAboutBoxIsNoObstacle)
{
    TestFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProgram(folder, "select Spatial Distribution\nquit\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 15)
        << "the session does not wait for the splash's 20 seconds";
}

// The first run a new user meets: the example settings and session of
// examples/, with their files and outputs moved into the test's folder.
TEST(Program, TheExampleDemonstrationRunsTheSixCentrographyRoutines)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/demo", folder.Path());
    };
    std::filesystem::create_directories(folder / "layers");
    std::filesystem::create_directories(folder / "results");
    {
        std::ofstream out(folder / "demo.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/demo.param"));
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/demo.script"), "examples/demo.param", folder / "demo.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    EXPECT_EQ(run.status, 0) << run.errors;
    // The toolkit's notices about the offscreen platform do not bury the
    // program's own lines.
    EXPECT_EQ(run.errors.find("This plugin does not support"), std::string::npos) << run.errors;
    for (const char* report : {"Mcsd", "Sde", "Mcmd", "DMean", "MdnCntr", "CHull"})
        EXPECT_TRUE(std::filesystem::exists(folder / ("results/" + std::string(report) + ".txt"))) << report;
    // Figures of tools/verify/centrography_reference.py on examples/incidents.txt.
    const std::string mcsd = ReadText(folder / "results/Mcsd.txt");
    EXPECT_NE(mcsd.find("Sample size ...........:  240"), std::string::npos);
    EXPECT_NE(mcsd.find("Mean ..................:  2149920.261872 620246.732766"), std::string::npos) << mcsd;
    EXPECT_NE(mcsd.find("Standard Deviation ....:   6262.220047  6540.119377"), std::string::npos) << mcsd;
    EXPECT_NE(mcsd.find("Std Dist Dev ..........:  9058.61 ft"), std::string::npos) << mcsd;
    const std::string median = ReadText(folder / "results/MdnCntr.txt");
    EXPECT_NE(median.find("Median of X ...........:    2150206.30000"), std::string::npos) << median;
    EXPECT_NE(median.find("Median of Y ...........:     620334.35000"), std::string::npos) << median;
    EXPECT_NE(ReadText(folder / "results/CHull.txt").find("Points in the convex hull: 11"), std::string::npos);
    for (const char* layer : {"MC", "XYD", "SDD", "GM", "HM", "SDE", "2SDE", "Mcmd", "MdnCntr", "DM", "TM", "TMWT", "CHull"})
        EXPECT_TRUE(std::filesystem::exists(folder / ("layers/" + std::string(layer) + "harrowgate.shp"))) << layer;
    EXPECT_TRUE(std::filesystem::exists(folder / "results-window.png"));
}

// The example settings loaded where their layers' folder does not exist (as
// after a reboot): one message for the run names the folder and the six
// routines, each report says which files were not written and why, the
// figures are kept and the session ends with status 3.
TEST(Program, AMissingOutputFolderIsToldOnceForTheRun)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    std::filesystem::create_directories(folder / "results");
    {
        std::ofstream out(folder / "demo.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/demo.param"), "examples/", root + "/examples/"),
            "output/demo/layers", folder / "gone");
    }
    const std::string script
        = "load " + (folder / "demo.param") + "\ncompute\nwait 120\nsave-results " + (folder / "results") + "\nquit\n";
    const RunResult run = RunProgram(folder, script, 300);
    EXPECT_EQ(run.status, 3) << run.errors;
    std::size_t boxes = 0;
    for (std::size_t at = run.errors.find("message box"); at != std::string::npos;
         at = run.errors.find("message box", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u) << "the folder's message and Exit program?: " << run.errors;
    const std::size_t told = run.errors.find("An output folder does not exist; nothing was written into it:");
    ASSERT_NE(told, std::string::npos) << run.errors;
    const std::string message = run.errors.substr(told, run.errors.find("answered", told) - told);
    EXPECT_NE(message.find(folder / "gone/"), std::string::npos) << message;
    for (const char* routine : {"Standard Deviational Ellipse", "Convex Hull", "Median Center", "Directional mean"})
        EXPECT_NE(message.find(routine), std::string::npos) << routine << ": " << message;
    const std::string ellipse = ReadText(folder / "results/Sde.txt");
    EXPECT_NE(
        ellipse.find(folder / "gone/SDEharrowgate.shp was not written: the folder does not exist."), std::string::npos)
        << ellipse;
    EXPECT_NE(ellipse.find("Area of ellipse"), std::string::npos) << ellipse;
}

// Regression I's "Calibrate model" ticked, then a file that ticks the travel
// demand's: the load's summary says which tick was dropped and why.
TEST(Program, ALoadSaysWhichCalibrateTickTheOtherPageRefused)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    const std::string script = "cd " + root + "\nload examples/regression.param\nload examples/travel.param\nquit\n";
    const RunResult run = RunProgram(folder, script, 120);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Calibrate model (Crime Travel Demand): Regression I's \"Calibrate model\" is ticked "
                              "and only one of the two can be; it was not ticked."),
        std::string::npos)
        << run.errors;
}

// Ripley's K takes 0 to 9999 simulation runs: a file's 200000 is cut with a
// line in the load's summary, and the box refuses a typed 200000 with the
// range named when the page is left.
TEST(Program, ValuesOutsideAFieldsRangeAreCutOnLoadAndRefusedOnThePage)
{
    TestFolder folder;
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples";
    std::string param = ReplaceAll(ReadText(examples + "/distance.param"), "examples/", examples + "/");
    param = ReplaceAll(param, "ripleyksimulations=99", "ripleyksimulations=200000");
    {
        std::ofstream out(folder / "runs.param", std::ios::binary);
        out << param;
    }
    const std::string script = "load " + (folder / "runs.param")
        + "\nset Distance Analysis I 2012 200000\nselect Spatial Distribution\nquit\n";
    const RunResult run = RunProgram(folder, script, 120);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Distance Analysis I: ripleyksimulations=200000 lies outside 0 to 9999; 9999 was taken."),
        std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("Please enter an integer between 0 and 9999."), std::string::npos) << run.errors;
}

// A list's count far beyond what a table's fields can be (2000000000 names
// read one by one never ended, memory growing) is cut to the most fields a
// table can have, for each page's list; the load's summary names the page,
// the key and the limit, and the settings save.
TEST(Program, AHugeListCountIsCutToTheMostFieldsATableHasAndTheSummarySaysSo)
{
    TestFolder folder;
    struct Case {
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {"Regression I", "SRindependvarnum"},
        {"Regression II", "regressionindependvarnum"},
        {"Calibrate model", "CTDindependvarnum"},
        {"Make prediction", "MPindependvarnum"},
        {"Discrete Choice I", "DCindependvarnum"},
        {"Discrete Choice II", "DCindependvarnum"},
    };
    // The pages read only with a dBase table as the primary file: the
    // example's table, and the huge counts in sections before the example's
    // (the first section of a name is the one read).
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples";
    {
        std::ofstream out(folder / "huge.param", std::ios::binary);
        for (const Case& c : cases)
            out << "[" << c.section << "]\r\n" << c.key << "=2000000000\r\n";
        out << ReplaceAll(ReadText(examples + "/prediction_mle.param"), "examples/", examples + "/");
    }
    const std::string script = "load " + (folder / "huge.param") + "\nsave " + (folder / "saved.param") + "\nquit\n";
    const RunResult run = RunProgram(folder, script, 120);
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const Case& c : cases)
        EXPECT_NE(run.errors.find(std::string(c.section) + ": " + c.key
                      + "=2000000000: a list of a table's fields holds at most 65536 names; 65536 were read."),
            std::string::npos)
            << c.section << ": " << run.errors.substr(0, 2000);
    // Saved again, the list is empty: the 65536 names read are all empty,
    // none of them a field of the table, and are dropped when the page takes
    // the declared data.
    const std::string saved = ReadText(folder / "saved.param");
    EXPECT_NE(saved.find("\r\nregressionindependvarnum=0\r\n"), std::string::npos);
}

// Ripley's K draws its own simulated sets: with the dump asked for they are
// written like every routine's, and a dump folder that does not exist is said
// in its report (it said nothing).
TEST(Program, RipleysKDumpsItsRunsOrSaysWhyNot)
{
    TestFolder folder;
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples";
    std::string param = ReplaceAll(ReadText(examples + "/distance.param"), "examples/", examples + "/");
    param = ReplaceAll(param, "output/distance", folder.Path());
    param = ReplaceAll(param, "ripleyksimulations=99", "ripleyksimulations=3");
    std::filesystem::create_directories(folder / "tables");
    std::filesystem::create_directories(folder / "dumps");
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "a dump folder" : "none");
        const std::string dumps = folder / (there ? "dumps" : "no-dumps");
        {
            std::ofstream out(folder / "dump.param", std::ios::binary);
            out << param << "\n[Options]\nDumpSimData=1\nDumpPath=" << dumps << "\n";
        }
        std::filesystem::remove_all(folder / "results");
        std::filesystem::create_directories(folder / "results");
        const std::string script = "load " + (folder / "dump.param") + "\ncompute\nwait 120\nsave-results "
            + (folder / "results") + "\nquit\n";
        const RunResult run = RunProgram(folder, script, 300);
        const std::string report = ReadText(folder / "results/RipleyK.txt");
        if (there) {
            EXPECT_TRUE(std::filesystem::exists(dumps + "/sim_data_RipleyK_3.dbf")) << run.errors;
            EXPECT_EQ(report.find("Simulated data could not be written"), std::string::npos) << report;
        } else {
            EXPECT_EQ(run.status, 3) << run.errors;
            EXPECT_NE(report.find("    Simulated data could not be written to " + dumps
                          + "/sim_data_RipleyK_1.dbf: the folder does not exist"),
                std::string::npos)
                << report;
        }
    }
}

// What Compute starts runs with the settings of the moment Compute was
// pressed: a box ticked just before counts, boxes changed at once afterwards
// (the mean centre unticked, the ellipse ticked, a parameter file loaded over
// the page) change nothing of the run.
TEST(Program, APageEditedDuringARunDoesNotChangeWhatTheRunUses)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    std::filesystem::create_directories(folder / "layers");
    std::filesystem::create_directories(folder / "results");
    const std::string demo = ReadText(root + "/examples/demo.param");
    const std::string primary = ReplaceAll(demo.substr(0, demo.find("[Spatial Distribution]")), "examples/", root + "/examples/");
    {
        std::ofstream out(folder / "run.param", std::ios::binary);
        out << primary << "[Spatial Distribution]\r\nMcsdOutput_filetype=2\r\nMcsdOutput_selection=1\r\nMcsdOutput_filename="
            << (folder / "layers/first.shp") << "\r\nCalcMcsd=0\r\n";
        std::ofstream other(folder / "other.param", std::ios::binary);
        other << primary << "[Spatial Distribution]\r\nMcsdOutput_filetype=2\r\nMcsdOutput_selection=1\r\nMcsdOutput_filename="
              << (folder / "layers/second.shp") << "\r\nCalcMcsd=0\r\nCalcConvexHull=1\r\n";
    }
    const std::string script = "load " + (folder / "run.param") +
                               "\nselect Spatial Distribution\n"
                               "set \"Spatial Distribution\" 1052 1\n"
                               "compute\n"
                               "set \"Spatial Distribution\" 1052 0\n"
                               "set \"Spatial Distribution\" 1053 1\n"
                               "load " + (folder / "other.param") +
                               "\nwait 120\nsave-results " + (folder / "results") + "\nquit\n";
    const RunResult run = RunProgram(folder, script, 180);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(folder / "results/Mcsd.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "results/Sde.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "results/CHull.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "layers/MCfirst.shp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "layers/MCsecond.shp"));
    EXPECT_NE(ReadText(folder / "results/Mcsd.txt").find("Sample size ...........:  240"), std::string::npos);
}

TEST(Program, ASessionWhoseSimulationDumpCannotBeWrittenEndsWithStatusThree)
{
    // The example autocorrelation settings dump their simulated data sets;
    // here into a folder that does not exist: the runs go on, the report
    // says so once, and the session's exit status says a write failed.
    TestFolder folder;
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples";
    std::ostringstream script;
    script << "cd " << examples << "/..\n"
           << "load examples/autocorrelation.param\n"
           << "set Options 1317 " << (folder / "no-such-folder") << "\n"
           << "compute\nwait 300\nmkdir " << (folder / "results") << "\nsave-results " << (folder / "results")
           << "\nquit\n";
    const RunResult run = RunProgram(folder, script.str(), 300);
    EXPECT_EQ(run.status, 3) << run.errors;
    // No box per run: the folder is named once in the report.
    EXPECT_EQ(run.errors.find("Output path is wrong"), std::string::npos) << run.errors;
    std::string report;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "results"))
        report += ReadText(entry.path().string());
    EXPECT_NE(report.find((folder / "no-such-folder") + "/sim_data_"), std::string::npos) << report;
    EXPECT_NE(report.find(": its folder does not exist"), std::string::npos) << report;
}

TEST(Program, QuittingDuringASimulationOfTwoHundredThousandRunsEndsTheProgram)
{
    // The example correlograms with 200,000 runs each (minutes of work):
    // quitting a few seconds in stops every routine at its next run and the
    // program ends well before the runs would have.
    TestFolder folder;
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples";
    std::string param = ReplaceAll(ReadText(examples + "/correlogram.param"), "examples/", examples + "/");
    for (const std::string key : {"MoranCorrelogramSimuNum=", "GearyCorrSimNum=", "GetisOrdCorrSimNum="})
        param = ReplaceAll(param, key + "99", key + "200000");
    param = ReplaceAll(param, "DumpSimData=1", "DumpSimData=0");
    param = ReplaceAll(param, "output/correlogram", folder.Path());
    {
        std::ofstream out(folder / "long.param", std::ios::binary);
        out << param;
    }
    const std::string script = "load " + (folder / "long.param") + "\nselect Spatial Autocorrelation\ncompute\npause 3\nquit\n";
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProgram(folder, script, 60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.errors;
    std::printf("session with a 3 s pause ended after %.1f s\n", seconds);
}

namespace {
// A session whose output cannot be written: an output's name taken by a
// folder. Either an example parameter file computed on its page, its outputs
// redirected into the test's folder ("out/"), or an example session run
// whole in a scratch copy of examples/ and of the output folders (its paths
// then taken from the copy's folder).
struct UnwritableOutput {
    const char* name; // the case's name in the test's
    const char* what;
    std::vector<const char*> taken; // outputs whose names folders take
    const char* parameters = nullptr; // the example parameter file
    const char* page = nullptr; // the page selected before Compute
    const char* outputs = nullptr; // the folder its outputs name (replaced by the test's)
    const char* script = nullptr; // or: the example session
};

void PrintTo(const UnwritableOutput& session, std::ostream* out)
{
    *out << session.what;
}

RunResult RunWithOutputsTaken(const TestFolder& folder, const UnwritableOutput& session)
{
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    std::filesystem::create_directories(folder / "out");
    std::filesystem::create_directories(folder / "results");
    for (const char* taken : session.taken)
        std::filesystem::create_directories(folder / ("out/" + std::string(taken)));
    {
        std::ofstream out(folder / "case.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/" + session.parameters), session.outputs, folder / "out"),
            "examples/", root + "/examples/");
    }
    const std::string script = "load " + (folder / "case.param") + "\nselect " + session.page
        + "\ncompute\nwait 600\nsave-results " + (folder / "results") + "\nquit\n";
    return RunProgram(folder, script, 900);
}

// The folder whose <taken> names the session cannot write to: <folder>/out
// for a parameter file, the copy of the repository for an example script.
std::filesystem::path TakenBase(const TestFolder& folder, const UnwritableOutput& session)
{
    return std::filesystem::path(folder.Path()) / (session.script ? "repository" : "out");
}

// The examples and the repository's output folders as committed
// (CopyCommittedExamples: not what earlier runs left in them), the taken
// names made folders there; runs the copy's examples/<script>.script.
RunResult RunExampleWithOutputsTaken(const TestFolder& folder, const UnwritableOutput& session)
{
    namespace fs = std::filesystem;
    const fs::path copy = CopyCommittedExamples(folder, fs::path(ZENTRAFEL_TEST_DATA) / "../..");
    for (const char* taken : session.taken)
        fs::create_directories(copy / taken);
    return RunProgramScript(folder, (copy / "examples" / (std::string(session.script) + ".script")).string(), 600);
}

class UnwritableOutputSession : public ::testing::TestWithParam<UnwritableOutput> { };
} // namespace

// Whatever output cannot be written (a layer, a kernel grid, a regression
// table, a routine's dBase table or text report, a travel-demand table,
// layer or network copy), the session ends with status 3 and the folder that
// took its name is left as it was.
TEST_P(UnwritableOutputSession, EveryOutputThatCannotBeWrittenEndsTheSessionWithStatusThree)
{
    const UnwritableOutput& session = GetParam();
    TestFolder folder;
    const RunResult run
        = session.script ? RunExampleWithOutputsTaken(folder, session) : RunWithOutputsTaken(folder, session);
    EXPECT_EQ(run.status, 3) << run.errors;
    for (const char* taken : session.taken) {
        const std::filesystem::path path = TakenBase(folder, session) / taken;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << taken;
        EXPECT_TRUE(std::filesystem::is_empty(path)) << taken;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutputSession,
    ::testing::Values(UnwritableOutput {.name = "DistributionLayer",
                          .what = "a Spatial Distribution layer",
                          .taken = {"MCharrowgate.shp"},
                          .parameters = "demo.param",
                          .page = "Spatial Distribution",
                          .outputs = "output/demo/layers"},
        UnwritableOutput {.name = "KernelGrid",
            .what = "a kernel density grid",
            .taken = {"Kharrowgate.asc"},
            .parameters = "kernel.param",
            .page = "Interpolation I",
            .outputs = "output/demo/kernel"},
        UnwritableOutput {.name = "RegressionTable",
            .what = "a Regression I table",
            .taken = {"RegOutzones.dbf"},
            .parameters = "regression_mle_ols.param",
            .page = "Regression I",
            .outputs = "output/regression/mle/ols"},
        UnwritableOutput {.name = "ForecastTable",
            .what = "a forecast's dBase table",
            .taken = {"TS_Fforecast.dbf", "TS_Cforecast.dbf"},
            .parameters = "forecast.param",
            .page = "Time Series Forecasting",
            .outputs = "output/forecast"},
        // The statistics report is named "SPTS" + the chosen name.
        UnwritableOutput {.name = "ForecastReport",
            .what = "a forecast's text report",
            .taken = {"SPTSforecast.txt"},
            .parameters = "forecast.param",
            .page = "Time Series Forecasting",
            .outputs = "output/forecast"},
        UnwritableOutput {.name = "CalibratedODCoefficients",
            .what = "the origin-destination calibration's table",
            .taken = {"output/demo/gravity/coeff0.dbf"},
            .script = "gravity"},
        UnwritableOutput {.name = "AppliedODTable",
            .what = "the applied origin-destination model's table",
            .taken = {"output/demo/gravity/predicted.dbf"},
            .script = "gravity"},
        UnwritableOutput {.name = "ModeSplitTable",
            .what = "a mode split's table",
            .taken = {"output/demo/modesplit/TMode1result.dbf"},
            .script = "mode_split"},
        UnwritableOutput {.name = "AssignedVolumesTable",
            .what = "the assignment's network copy (its table)",
            .taken = {"output/demo/assignment/measure/VOLassign.dbf"},
            .script = "assignment"},
        UnwritableOutput {.name = "OneWayShapes",
            .what = "the assignment's one-way network copy (its shapes)",
            .taken = {"output/demo/assignment/measure/assign_oneway.shp"},
            .script = "assignment"},
        UnwritableOutput {.name = "ObservedODTable",
            .what = "the observed origin-destination trips' table",
            .taken = {"output/demo/odtrips/OBSERVEDtrips.dbf"},
            .script = "od_trips"},
        UnwritableOutput {.name = "ObservedODLinks",
            .what = "the observed origin-destination trips' links layer",
            .taken = {"output/demo/odtrips/ODTtrips.shp"},
            .script = "od_trips"},
        UnwritableOutput {.name = "TripLengthBins",
            .what = "the trip-length comparison's table",
            .taken = {"output/demo/compare/comparison.dbf"},
            .script = "compare_trips"}),
    [](const ::testing::TestParamInfo<UnwritableOutput>& info) { return std::string(info.param.name); });

// A routine whose run ends in an error (here the forecast refuses a table it
// cannot open) ends the session with status 4; with an output that could not
// be written as well, the session ends with 3.
TEST(Program, ARoutineWhoseRunEndsInAnErrorEndsTheSessionWithStatusFour)
{
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    for (const bool alsoUnwritable : {false, true}) {
        SCOPED_TRACE(alsoUnwritable ? "with a layer that cannot be written" : "alone");
        TestFolder folder;
        std::filesystem::create_directories(folder / "out");
        std::filesystem::create_directories(folder / "results");
        if (alsoUnwritable)
            std::filesystem::create_directories(folder / "out/MCharrowgate.shp");
        {
            std::ofstream out(folder / "forecast.param", std::ios::binary);
            out << ReplaceAll(ReplaceAll(ReplaceAll(ReadText(root + "/examples/forecast.param"), "examples/forecast.dbf",
                                             folder / "no-such-table.dbf"),
                                  "output/forecast", folder / "out"),
                "examples/", root + "/examples/");
        }
        std::string script = "load " + (folder / "forecast.param") + "\nselect Time Series Forecasting\ncompute\nwait 300\n"
            + "save-results " + (folder / "results") + "\nclose-results\nwait 60\n";
        if (alsoUnwritable) {
            std::ofstream out(folder / "demo.param", std::ios::binary);
            out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/demo.param"), "output/demo/layers", folder / "out"),
                "examples/", root + "/examples/");
            script += "load " + (folder / "demo.param") + "\nselect Spatial Distribution\ncompute\nwait 300\n";
        }
        script += "quit\n";
        const RunResult run = RunProgram(folder, script, 600);
        EXPECT_EQ(run.status, alsoUnwritable ? 3 : 4) << run.errors;
    }
}

namespace {
// A page of "save-results" that cannot be written: how the folder is made
// so, whether the program must run without root's privileges (or under a
// limit of file sizes, as on a full disk) for it, the reason the program
// gives, and what is in the folder after.
struct UnsavedPage {
    const char* name = nullptr;
    void (*prepare)(const std::string& results) = nullptr;
    bool unprivileged = false;
    unsigned long fileSizeLimit = 0;
    const char* reason = nullptr; // @ stands for the folder
    int error = 0; // and the system's error, in parentheses
    bool otherPageSaved = false; // MdnCntr.txt, the second page
};

void PrintTo(const UnsavedPage& page, std::ostream* out)
{
    *out << page.name;
}

constexpr const char* kKeptText = "kept on purpose\n";

void WriteKeptPage(const std::string& results, mode_t mode)
{
    std::ofstream(results + "/DMean.txt", std::ios::binary) << kKeptText;
    ::chmod((results + "/DMean.txt").c_str(), mode);
}

// The text of a system error as the program gives it: in the locale its
// environment (this process's) names.
std::string ErrorTextOfProgram(int error)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    const std::string text = locale ? ::strerror_l(error, locale) : std::strerror(error);
    if (locale)
        ::freelocale(locale);
    return text;
}

class UnsavedPageSession : public ::testing::TestWithParam<UnsavedPage> { };
} // namespace

// "save-results" saves the pages it can and fails at once with the first
// page it could not save and why (no waiting for a file that never comes):
// the session ends with status 3, an output not written. A page file the
// user may not write is refused and kept, as the program's other writers
// keep it; so is an old file whose new content could not be written.
TEST_P(UnsavedPageSession, FailsWithTheFirstPageAndItsReasonAndStatusThree)
{
    const UnsavedPage& page = GetParam();
    std::string why;
    if (page.unprivileged && !CanRunUnprivileged(why))
        GTEST_SKIP() << why;
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
    const std::string results = folder / "results";
    std::filesystem::create_directories(results);
    {
        std::ofstream out(folder / "p.param", std::ios::binary);
        out << "[Primary File]\nfilecount=1\nfilename0=" << root << "/examples/incidents.dbf\n"
            << "filetype0=1\nfilecols0=6\nfilehdrs0=0\nfilesep0=,\nfiletab0=\nvar0file=0\nvar0col=1\nvar1file=0\n"
            << "var1col=2\ncoordtype=1\ndataunit=1\ntimeunit=1\n\n[Spatial Distribution]\nCalcDMean=1\nCalcMcmd=0\n"
            << "CalcMcsd=0\nCalcSde=0\nCalcMedianCenter=1\nCalcConvexHull=0\n";
    }
    page.prepare(results);
    ProgramPlace place;
    place.unprivileged = page.unprivileged;
    place.fileSizeLimit = page.fileSizeLimit;
    const RunResult run = RunProgram(folder,
        "load " + (folder / "p.param") + "\ncompute\nwait 300\nsave-results " + results + "\nquit\n", 300, place);
    ::chmod(results.c_str(), 0755);
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(
        run.errors.find("zentrafel script: line 4 (save-results " + results + "): the page \"DMean\" was not saved: "
            + ReplaceAll(page.reason, "@", results) + " (" + ErrorTextOfProgram(page.error) + ")"),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("the time ran out"), std::string::npos) << run.errors;
    EXPECT_EQ(std::filesystem::exists(results + "/MdnCntr.txt"), page.otherPageSaved) << run.errors;
    if (page.otherPageSaved) {
        EXPECT_NE(ReadText(results + "/MdnCntr.txt").find("Median"), std::string::npos);
    }
    if (std::filesystem::is_regular_file(results + "/DMean.txt")) {
        EXPECT_EQ(ReadText(results + "/DMean.txt"), kKeptText);
    } else if (std::filesystem::is_directory(results + "/DMean.txt")) {
        EXPECT_TRUE(std::filesystem::exists(results + "/DMean.txt/inside"));
    }
    for (const auto& entry : std::filesystem::directory_iterator(results))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Pages, UnsavedPageSession,
    ::testing::Values(UnsavedPage {.name = "ReadOnlyFolder",
                          .prepare = [](const std::string& results) { ::chmod(results.c_str(), 0555); },
                          .unprivileged = true,
                          .reason = "Unable to create the file: @/DMean.txt",
                          .error = EACCES,
                          .otherPageSaved = false},
        UnsavedPage {.name = "ReadOnlyPageFile",
            .prepare = [](const std::string& results) { WriteKeptPage(results, 0444); },
            .unprivileged = true,
            .reason = "Unable to replace the file: @/DMean.txt",
            .error = EACCES,
            .otherPageSaved = true},
        UnsavedPage {.name = "FolderInThePagesWay",
            .prepare =
                [](const std::string& results) {
                    std::filesystem::create_directories(results + "/DMean.txt");
                    std::ofstream(results + "/DMean.txt/inside") << "a file of the folder\n";
                },
            .reason = "Unable to replace the file: @/DMean.txt",
            .error = EISDIR,
            .otherPageSaved = true},
        UnsavedPage {.name = "FullDisk",
            .prepare = [](const std::string& results) { WriteKeptPage(results, 0644); },
            .fileSizeLimit = 64,
            .reason = "Unable to write to the file: @/DMean.txt",
            .error = EFBIG,
            .otherPageSaved = false}),
    [](const ::testing::TestParamInfo<UnsavedPage>& info) { return std::string(info.param.name); });
