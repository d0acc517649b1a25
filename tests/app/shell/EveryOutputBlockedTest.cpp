// Every output of every routine that writes files, each blocked in turn (a
// folder takes its name) over the files of an earlier run of the same
// settings: the scripted session ends with status 3, none of the run's
// files replaces its earlier one (nor is anything left beside them), and
// the run's report (or a message) names the file with the reason. The
// routines run on the examples' parameter files (small data), each case in
// one copy of the examples that all its runs share; a first run learns which
// files the run writes, and they must be the outputs the case lists, so a
// routine that gains an output without a case for it fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/support/ExampleSteps.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCheckout = fs::path(ZENTRAFEL_TEST_DATA) / "../..";

// The routines of one example parameter file and their outputs, run by
// run (a routine's run puts its files in place all or none; the runs of one
// Compute are each their own).
struct RoutineOutputs {
    const char* parameters; // examples/<parameters>.param
    // One file of each output, from the repository's folder: a layer's .shp,
    // a table, a grid, a text; for simulated data sets, the first run's.
    std::vector<std::vector<std::string>> runs;
};

void PrintTo(const RoutineOutputs& routine, std::ostream* out)
{
    *out << routine.parameters;
}

// What identifies a file's content in place: a file replaced by another
// (renamed over it) has another inode; one written again, another time.
struct Identity {
    std::uintmax_t inode = 0;
    std::int64_t modified = 0;
    std::uintmax_t size = 0;
    bool operator==(const Identity&) const = default;
};

// Every file under the repository's output folder (hidden ones too), by its
// path from the repository's folder.
std::map<std::string, Identity> Files(const fs::path& repository)
{
    std::map<std::string, Identity> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repository / "output")) {
        if (!entry.is_regular_file() || entry.path().filename() == ".gitkeep")
            continue;
        struct stat st { };
        if (::stat(entry.path().c_str(), &st) != 0)
            continue;
        files[fs::relative(entry.path(), repository).string()] = {
            st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, static_cast<std::uintmax_t>(st.st_size)};
    }
    return files;
}

// The output a file belongs to: its path without the extension (a layer's
// files are one output); the data sets of simulation runs, one output of
// their routine ("..._<run>" dropped).
std::string OutputOf(const std::string& file)
{
    static const std::regex run("^(.*/sim_data_[^/]*)_[0-9]+$");
    std::string stem = (fs::path(file).parent_path() / fs::path(file).stem()).string();
    std::smatch m;
    if (std::regex_match(stem, m, run))
        return m[1].str() + "_<run>";
    return stem;
}

std::string SessionLines(const std::string& parameters, const fs::path& results)
{
    const auto step = Steps().find(parameters);
    return "load examples/" + parameters + ".param\n" + (step != Steps().end() ? step->second.afterLoad : "")
        + "compute\nwait 900\nsave-results " + results.string() + "\nquit\n";
}

RunResult Session(const TestFolder& folder, const fs::path& repository, const std::string& script)
{
    return RunProgram(folder, script, 1200, ProgramPlace {repository.string(), "", ""});
}

// Every line of the saved reports and of standard error.
std::vector<std::string> SaidLines(const fs::path& results, const std::string& errors)
{
    std::vector<std::string> lines;
    std::string line;
    for (const fs::directory_entry& entry : fs::directory_iterator(results)) {
        std::istringstream in(ReadText(entry.path().string()));
        while (std::getline(in, line))
            lines.push_back(line);
    }
    std::istringstream in(errors);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class EveryOutputBlocked : public ::testing::TestWithParam<RoutineOutputs> { };

TEST_P(EveryOutputBlocked, EndsWithStatusThreeReplacesNothingAndNamesTheFileWithTheReason)
{
    const RoutineOutputs& routine = GetParam();
    TestFolder folder;
    const fs::path repository = CopyCommittedExamples(folder, kCheckout);
    const auto step = Steps().find(routine.parameters);
    if (step != Steps().end() && !step->second.before.empty()) {
        const RunResult first = Session(folder, repository, step->second.before + "quit\n");
        ASSERT_EQ(first.status, 0) << first.errors;
    }
    // The earlier run: what it writes.
    const std::map<std::string, Identity> before = Files(repository);
    const fs::path earlier = fs::path(folder.Path()) / "earlier";
    fs::create_directories(earlier);
    const RunResult reference = Session(folder, repository, SessionLines(routine.parameters, earlier));
    ASSERT_EQ(reference.status, 0) << reference.errors;
    std::map<std::string, Identity> files = Files(repository);
    std::set<std::string> written;
    for (const auto& [file, identity] : files)
        if (!before.contains(file) || before.at(file) != identity)
            written.insert(OutputOf(file));
    std::set<std::string> listed;
    for (const std::vector<std::string>& run : routine.runs)
        for (const std::string& output : run)
            listed.insert(OutputOf(output));
    ASSERT_EQ(written, listed) << "the outputs the run writes are not those the case lists";

    int k = 0;
    for (const std::vector<std::string>& outputs : routine.runs) {
        // The files of the run.
        std::set<std::string> ofTheRun;
        for (const std::string& output : outputs)
            ofTheRun.insert(OutputOf(output));
        for (const std::string& output : outputs) {
            SCOPED_TRACE(output);
            const fs::path blocked = repository / output;
            ASSERT_TRUE(fs::is_regular_file(blocked));
            const std::string content = ReadText(blocked.string());
            fs::remove(blocked);
            fs::create_directory(blocked);
            files = Files(repository);
            const fs::path results = fs::path(folder.Path()) / ("blocked" + std::to_string(++k));
            fs::create_directories(results);
            const RunResult run = Session(folder, repository, SessionLines(routine.parameters, results));
            EXPECT_EQ(run.status, 3) << run.errors;
            // None of the run's files replaced, nothing left beside them
            // (the other routines' runs put theirs in place).
            const std::map<std::string, Identity> after = Files(repository);
            std::vector<std::string> changed;
            for (const auto& [file, identity] : files)
                if (!after.contains(file) || (ofTheRun.contains(OutputOf(file)) && after.at(file) != identity))
                    changed.push_back(file);
            for (const auto& [file, identity] : after)
                if (!files.contains(file))
                    changed.push_back(file);
            EXPECT_EQ(changed, std::vector<std::string>()) << "replaced, left or removed";
            EXPECT_TRUE(fs::is_empty(blocked));
            // The file named with the reason (a folder in its way).
            const std::vector<std::string> said = SaidLines(results, run.errors);
            const std::string name = blocked.filename().string();
            const std::string reason = std::strerror(EISDIR);
            EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                [&](const std::string& line) {
                    return line.find(name) != std::string::npos && line.find(reason) != std::string::npos;
                }))
                << "no line names " << name << " with the reason:\n"
                << Joined(said);
            fs::remove(blocked);
            std::ofstream(blocked, std::ios::binary) << content;
        }
    }
}

// One parameter file for every routine that writes files (those that write
// the same files as another of the same routine are left out).
INSTANTIATE_TEST_SUITE_P(Routines, EveryOutputBlocked,
    ::testing::Values(RoutineOutputs {"demo",
                          {{"output/demo/layers/2SDEharrowgate.shp", "output/demo/layers/SDEharrowgate.shp"},
                              {"output/demo/layers/CHullharrowgate.shp"},
                              {"output/demo/layers/DMharrowgate.shp", "output/demo/layers/TMWTharrowgate.shp",
                                  "output/demo/layers/TMharrowgate.shp"},
                              {"output/demo/layers/GMharrowgate.shp", "output/demo/layers/HMharrowgate.shp",
                                  "output/demo/layers/MCharrowgate.shp", "output/demo/layers/SDDharrowgate.shp",
                                  "output/demo/layers/XYDharrowgate.shp"},
                              {"output/demo/layers/Mcmdharrowgate.shp"}, {"output/demo/layers/MdnCntrharrowgate.shp"}}},
        RoutineOutputs {"distance",
            {{"output/distance/tables/Nnaharrowgate.dbf"}, {"output/distance/tables/Ripleyharrowgate.dbf"},
                {"output/distance/tables/zones_assigned.dbf"}}},
        RoutineOutputs {"autocorrelation", {{"output/autocorrelation/dumps/sim_data_Getis-Ord_1.dbf"}}},
        RoutineOutputs {"correlogram",
            {{"output/correlogram/dumps/sim_data_GearyCorr_1.dbf", "output/correlogram/tables/GearyCorrincidents.dbf"},
                {"output/correlogram/dumps/sim_data_GetisOrdCorr_1.dbf",
                    "output/correlogram/tables/Getis-OrdCorrincidents.dbf"},
                {"output/correlogram/dumps/sim_data_MoranCorr_1.dbf",
                    "output/correlogram/tables/MoranCorrincidents.dbf"}}},
        RoutineOutputs {"hotspots",
            {{"output/demo/layers/CNNH1hotspots.shp", "output/demo/layers/NNH1hotspots.shp",
                 "output/demo/layers/NNHhotspots.dbf"},
                {"output/demo/layers/FModehotspots.dbf"}, {"output/demo/layers/Modehotspots.dbf"}}},
        RoutineOutputs {"hotspots2",
            {{"output/demo/layers/CKMkmeans.shp", "output/demo/layers/KMkmeans.dbf",
                 "output/demo/layers/KMkmeans_ellipses.shp"},
                {"output/demo/layers/CRNNH1hotspots2.shp", "output/demo/layers/CRNNH2hotspots2.shp",
                    "output/demo/layers/RNNH1hotspots2.shp", "output/demo/layers/RNNH2hotspots2.shp",
                    "output/demo/layers/RNNHhotspots2.dbf"},
                {"output/demo/layers/CSTstac.shp", "output/demo/layers/STstac.dbf"}}},
        RoutineOutputs {"hotspot_zones",
            {{"output/zones/layers/CZNNH1zones.shp", "output/zones/layers/ZNNH1zones.shp",
                 "output/zones/tables/ZNNHzones.dbf"},
                {"output/zones/tables/LGetis-Ordzones.dbf"}, {"output/zones/tables/LMoranzones.dbf"}}},
        RoutineOutputs {"kernel", {{"output/demo/kernel/DKharrowgate.asc"}, {"output/demo/kernel/Kharrowgate.asc"}}},
        RoutineOutputs {"jtc", {{"output/demo/jtc/JTCseries.asc"}}},
        RoutineOutputs {"headbang_rate", {{"output/headbang/tables/RateHBzones.dbf"}}},
        RoutineOutputs {"headbang_interp_absolute", {{"output/headbang/grids/IHBabsolute.asc"}}},
        RoutineOutputs {
            "bayes_origin_01", {{"output/demo/bayes/AccBJtcacc_01.dbf", "output/demo/bayes/BJtcorigin_01.shp"}}},
        RoutineOutputs {"spacetime",
            {{"output/spacetime/layers/Eventswalk.shp", "output/spacetime/layers/POrigLwalk.shp",
                 "output/spacetime/layers/PWwalk.shp", "output/spacetime/layers/Pathwalk.shp",
                 "output/spacetime/layers/PredDestLwalk.shp"},
                {"output/spacetime/layers/STMAstma.shp", "output/spacetime/tables/stma.dbf"},
                {"output/spacetime/tables/CWACwalk.dbf"}}},
        RoutineOutputs {
            "regression", {{"output/regression/tables/RegCoeffzones.dbf", "output/regression/tables/RegOutzones.dbf"}}},
        RoutineOutputs {"regression_mle",
            {{"output/regression/mle/nb2/RegCoeffzones.dbf", "output/regression/mle/nb2/RegOutzones.dbf"}}},
        RoutineOutputs {"regression_spatial",
            {{"output/regression/spatial/car/RegCoeffzones.dbf", "output/regression/spatial/car/RegOutzones.dbf"}}},
        RoutineOutputs {"prediction", {{"output/regression/prediction/mle/RegMakePredzones.dbf"}}},
        RoutineOutputs {"choice",
            {{"output/choice/tables/DCCoeffMNLmodes.dbf", "output/choice/tables/DCOutMNLmodes.dbf"},
                {"output/choice/tables/choice_set.dbf"}}},
        RoutineOutputs {"choice_cl",
            {{"output/choice/tables/DCCoeffCLmodes.dbf", "output/choice/tables/DCOutCLmodes.dbf"},
                {"output/choice/tables/DCMakePredMNLmodes.dbf"}}},
        RoutineOutputs {"compare_trips", {{"output/demo/compare/comparison.dbf"}}},
        RoutineOutputs {"compare_trips_draw", {{"output/demo/compare/DRAWtrips.shp"}}},
        RoutineOutputs {"forecast", {{"output/forecast/SPTSforecast.txt", "output/forecast/TS_Fforecast.dbf"}}},
        RoutineOutputs {"gravity_cali0", {{"output/demo/gravity/coeff0.dbf"}}},
        RoutineOutputs {"gravity_apply",
            {{"output/demo/gravity/PODTPointsflows.shp", "output/demo/gravity/PODTflows.shp",
                "output/demo/gravity/predicted.dbf"}}},
        RoutineOutputs {"gravity_network", {{"output/demo/gravity/network/coeff.dbf"}}},
        RoutineOutputs {"od_trips",
            {{"output/demo/odtrips/OBSERVEDtrips.dbf", "output/demo/odtrips/ODTPointstrips.shp",
                "output/demo/odtrips/ODTtrips.shp"}}},
        RoutineOutputs {"mode_split",
            {{"output/demo/modesplit/TMode1result.dbf", "output/demo/modesplit/TMode3result.dbf",
                "output/demo/modesplit/TripMode1Pointstrips.shp", "output/demo/modesplit/TripMode1trips.shp",
                "output/demo/modesplit/TripMode3Pointstrips.shp", "output/demo/modesplit/TripMode3trips.shp"}}},
        RoutineOutputs {"assignment",
            {{"output/demo/assignment/measure/ROUTEPointsassign.shp", "output/demo/assignment/measure/ROUTEassign.shp",
                "output/demo/assignment/measure/TNETassign.shp", "output/demo/assignment/measure/VOLassign.shp",
                "output/demo/assignment/measure/assign_oneway.shp"}}},
        RoutineOutputs {"travel",
            {{"output/travel/origins/TripGenCoefforigins.dbf", "output/travel/origins/TripGenOutorigins.dbf"}}},
        RoutineOutputs {"travel_predict",
            {{"output/travel/predict/TripGenMakePredzones.dbf"}, {"output/travel/predict/balanced_origins.dbf"}}},
        RoutineOutputs {"tripgen_mcmc",
            {{"output/tripgen-mcmc/gamma/TripGenCoeffgamma.dbf", "output/tripgen-mcmc/gamma/TripGenOutgamma.dbf"}}},
        RoutineOutputs {"tripgen_spatial",
            {{"output/tripgen-spatial/spatial/TripGenCoeffspatial.dbf",
                "output/tripgen-spatial/spatial/TripGenOutspatial.dbf"}}},
        RoutineOutputs {"tripgen_mcmc_predict", {{"output/tripgen-mcmc/predict/TripGenMakePredgamma.dbf"}}}),
    [](const ::testing::TestParamInfo<RoutineOutputs>& info) { return std::string(info.param.parameters); });

} // namespace
