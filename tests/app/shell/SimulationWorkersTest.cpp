// Every routine with simulation runs gives the same numbers on any number of
// workers under the fixed seed, as README promises: the examples of the
// thirteen such routines, each with 19 runs, computed by the program on 1, 2,
// 3 and 8 workers (ZENTRAFEL_WORKERS, side by side, each in a copy of the
// examples of its own); each routine's saved report shows its runs' table
// and is the same on every worker count, line for line (its clock times and
// the copy's folder aside). The row routines' further passes start row
// workers from the routine's thread, and the batches of runs go side by side
// as the workers allow: neither may change what the runs draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCheckout = fs::path(ZENTRAFEL_TEST_DATA) / "../..";

// An example parameter file with its runs set (and the routines beside them
// that have none left out), and the reports of its routines with runs, each
// with a text its table of the runs shows.
struct Example {
    const char* file;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::pair<std::string, std::string>> reports;
};

const std::vector<Example>& Examples()
{
    static const std::vector<Example> examples {
        {"distance",
            {{"ripleyksimulations", "19"}, {"calcnna", "0"}, {"calcassignprim", "0"}, {"calcdismatrix", "0"},
                {"calcintermatrix", "0"}, {"calcprimgrid", "0"}, {"calcsecondgrid", "0"}},
            {{"RipleyK.txt", "L(t)99.5"}}},
        {"autocorrelation", {{"GetisOrdSimNum", "19"}, {"CalcSapd", "0"}, {"CalcGearyC", "0"}, {"DumpSimData", "0"}},
            {{"Getis-Ord.txt", "    Percentile            G"}}},
        {"correlogram",
            {{"MoranCorrelogramSimuNum", "19"}, {"GearyCorrSimNum", "19"}, {"GetisOrdCorrSimNum", "19"},
                {"DumpSimData", "0"}},
            {{"MoranCorr.txt", "I(B)99.5"}, {"GearyCorr.txt", "C(B)99.5"}, {"GetisOrdCorr.txt", "G(B)99.5"}}},
        {"hotspot_zones", {{"m_nAMCLRun", "19"}, {"m_nGOSimRun", "19"}, {"nnhsimulations", "19"}},
            {{"LMoran.txt", "I(B)99.5"}, {"Local Getis-Ord.txt", "G(B)99.5"},
                {"ZNNH.txt", "Distribution of the number of clusters found in simulation"}}},
        {"hotspots", {{"nnhsimulations", "19"}, {"nnhminpoints", "5"}, {"calcfuzzymode", "0"}, {"calcmode", "0"}},
            {{"NNH.txt", "Distribution of the number of clusters found in simulation"}}},
        {"hotspots2", {{"nnhsimulations", "19"}, {"stacparam_SimulationRuns", "19"}, {"CalcKMean", "0"}},
            {{"RNNH.txt", "Distribution of the number of clusters found in simulation"},
                {"STAC.txt", "Distribution of the number of clusters found in simulation"}}},
        {"spacetime", {{"KnoxSimulations", "19"}, {"MantelSimulations", "19"}},
            {{"Knox.txt", "Distribution of simulated index"}, {"Mantel.txt", "Distribution of simulated index"}}},
    };
    return examples;
}

// The parameter file with each key's value replaced (a key it lacks is
// named in `missing`).
std::string WithKeys(
    std::string text, const std::vector<std::pair<std::string, std::string>>& keys, std::vector<std::string>& missing)
{
    for (const auto& [key, value] : keys) {
        const std::regex line("(^|\\n)" + key + "=[^\\r\\n]*");
        if (!std::regex_search(text, line))
            missing.push_back(key);
        text = std::regex_replace(text, line, "$1" + key + "=" + value);
    }
    return text;
}

// Every example computed by one program on `workers` workers in a copy of
// its own: the reports of each example, by file name, with their clock
// times and the copy's folder made one.
struct Computed {
    RunResult run;
    std::vector<std::string> missingKeys;
    std::map<std::string, std::map<std::string, std::string>> reports;
};

void ComputeOn(int workers, const TestFolder& folder, Computed& computed)
{
    const fs::path repository = CopyCommittedExamples(folder, kCheckout);
    std::string script;
    for (const Example& example : Examples()) {
        const fs::path file = repository / "examples" / (std::string(example.file) + ".param");
        const std::string text = WithKeys(ReadText(file.string()), example.keys, computed.missingKeys);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        const fs::path results = repository / "results" / example.file;
        fs::create_directories(results);
        script += "load examples/" + std::string(example.file) + ".param\ncompute\nwait 900\nsave-results "
            + results.string() + "\nclose-results\nwait 60\n";
    }
    script += "quit\n";
    ProgramPlace place {repository.string(), "", ""};
    place.workers = workers;
    computed.run = RunProgram(folder, script, 1200, place);
    static const std::regex time("[0-9]{1,2}:[0-9]{2}:[0-9]{2} *[AP]M, *[0-9]{2}/[0-9]{2}/[0-9]{4}");
    for (const Example& example : Examples()) {
        const fs::path results = repository / "results" / example.file;
        for (const fs::directory_entry& entry : fs::directory_iterator(results))
            computed.reports[example.file][entry.path().filename().string()] = std::regex_replace(
                ReplaceAll(ReadText(entry.path().string()), repository.string(), "<repository>"), time, "<time>");
    }
}

// The first line where two reports differ, with both (empty when none do).
std::string FirstDifference(const std::string& got, const std::string& expected)
{
    std::istringstream a(got), b(expected);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(a, x)), also = static_cast<bool>(std::getline(b, y));
        if (!more && !also)
            return std::string();
        if (!more || !also || x != y)
            return "line " + std::to_string(line) + ":\n  " + (more ? x : "(none)") + "\nagainst\n  "
                + (also ? y : "(none)");
    }
}
} // namespace

TEST(SimulationWorkers, EveryRoutineWithRunsReportsTheSameOnOneTwoThreeAndEightWorkers)
{
    const int counts[] = {1, 2, 3, 8};
    TestFolder folders[4];
    Computed computed[4];
    std::vector<std::thread> programs;
    for (std::size_t k = 0; k < 4; ++k)
        programs.emplace_back([&, k] { ComputeOn(counts[k], folders[k], computed[k]); });
    for (std::thread& program : programs)
        program.join();
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(computed[k].run.status, 0) << counts[k] << " workers\n" << computed[k].run.errors;
        ASSERT_EQ(computed[k].missingKeys, std::vector<std::string>());
    }
    int routines = 0;
    for (const Example& example : Examples())
        for (const auto& [report, table] : example.reports) {
            SCOPED_TRACE(report);
            ++routines;
            const auto& reports = computed[0].reports[example.file];
            const auto one = reports.find(report);
            ASSERT_NE(one, reports.end());
            EXPECT_NE(one->second.find(table), std::string::npos) << one->second;
            for (std::size_t k = 1; k < 4; ++k) {
                const auto other = computed[k].reports[example.file].find(report);
                ASSERT_NE(other, computed[k].reports[example.file].end()) << counts[k] << " workers";
                EXPECT_EQ(FirstDifference(other->second, one->second), "") << counts[k] << " workers against 1";
            }
        }
    EXPECT_EQ(routines, 13);
}
