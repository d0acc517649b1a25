// Every example session as a new user runs it: the program started from
// another folder with a fresh HOME, the session's own first lines making the
// folders it writes into. The examples and the output folders the repository
// keeps are copied into the test's folder as committed (so that the sessions
// may run side by side, each writing into its own copy). Each must end with
// exit status 0, save its reports and leave layers that open, their lines
// between origins and destinations naming both ends. And every example
// parameter file names only folders that a fresh checkout has, and the files
// README says a first run writes are those it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/StringTrim.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRepository = fs::path(ZENTRAFEL_TEST_DATA) / "../..";
const fs::path kExamples = kRepository / "examples";

// Every session that ends by itself (start.script leaves the program to the
// user).
std::vector<std::string> Sessions()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kExamples))
        if (entry.path().extension() == ".script" && entry.path().stem() != "start")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The examples and the output folders as committed.
fs::path CopyExamples(const TestFolder& folder)
{
    return CopyCommittedExamples(folder, kRepository);
}

class ExampleSession : public ::testing::TestWithParam<std::string> { };

TEST_P(ExampleSession, RunsFromAnotherFolderOnAFreshHomeAndLeavesReportsAndLayersThatOpen)
{
    TestFolder folder;
    const fs::path repository = CopyExamples(folder);
    const fs::path elsewhere = fs::path(folder.Path()) / "elsewhere";
    const fs::path home = fs::path(folder.Path()) / "home";
    fs::create_directories(elsewhere);
    fs::create_directories(home);
    const fs::path script = repository / "examples" / (GetParam() + ".script");
    const std::string text = ReadText(script.string());
    const fs::path output = repository / "output";
    ASSERT_TRUE(fs::exists(output / "demo/layers/.gitkeep"));

    const RunResult run
        = RunProgramScript(folder, script.string(), 600, ProgramPlace {elsewhere.string(), home.string(), ""});
    ASSERT_EQ(run.status, 0) << run.errors;

    // Every "save-results" folder holds the reports of the session's pages.
    const std::regex saved("save-results +([^\\n#]+)");
    int folders = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), saved); it != std::sregex_iterator(); ++it) {
        std::string named = (*it)[1].str();
        named.erase(named.find_last_not_of(" \t\r") + 1);
        // The session's paths are taken from the repository's folder.
        const fs::path results = repository / named;
        ++folders;
        int reports = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(results))
            if (entry.path().extension() == ".txt") {
                ++reports;
                EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
            }
        EXPECT_GT(reports, 0) << results;
    }
    EXPECT_GT(folders, 0) << "the session saves no results";

    // Its layers and tables open.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(output)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".shp") {
            CShapeFile layer;
            EXPECT_TRUE(layer.Open(entry.path().string(), true)) << entry.path() << ": " << layer.GetErrorText();
        } else if (extension == ".dbf") {
            CDbfFile table;
            EXPECT_TRUE(table.Open(entry.path().string(), true)) << entry.path();
            // Drawn trips name both their ends (a network's links need not).
            const int origin = table.FindField("ORIGIN"), dest = table.FindField("DEST");
            if (origin < 0 || dest < 0 || entry.path().filename().string().rfind("DRAW", 0) != 0)
                continue;
            int unnamed = 0;
            for (int i = 0; i < table.GetRecordCount(); ++i)
                unnamed += TrimWhitespace(table.ReadText(i, origin)).empty()
                    || TrimWhitespace(table.ReadText(i, dest)).empty();
            EXPECT_EQ(unnamed, 0) << entry.path() << ": records without ORIGIN or DEST";
        } else if (extension == ".asc") {
            EXPECT_EQ(ReadText(entry.path().string()).rfind("ncols", 0), 0u) << entry.path();
        }
    }
    // Nothing was left in the folder the program was started from.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Every example parameter file.
std::vector<std::string> ParameterFiles()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kExamples))
        if (entry.path().extension() == ".param")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExampleParameterFile : public ::testing::TestWithParam<std::string> { };

// A person who loads the file by hand in the program run.sh starts (its
// working folder is the repository's) finds every folder it names there:
// its paths are relative to the repository, and each folder under output/
// is kept by its placeholder (git keeps no empty folder). A path whose last
// part has a dot names a file, any other a folder.
TEST_P(ExampleParameterFile, NamesOnlyFoldersAFreshCheckoutHas)
{
    std::istringstream in(ReadText((kExamples / GetParam()).string()));
    std::string line;
    int paths = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '[' || equals == std::string::npos)
            continue;
        const fs::path value = line.substr(equals + 1);
        if (value.string().find('/') == std::string::npos)
            continue;
        ++paths;
        EXPECT_TRUE(value.is_relative()) << line;
        const fs::path folder = value.filename().string().find('.') == std::string::npos ? value : value.parent_path();
        EXPECT_TRUE(fs::is_directory(kRepository / folder)) << line;
        if (*folder.begin() == "output")
            EXPECT_TRUE(fs::is_regular_file(kRepository / folder / ".gitkeep")) << line;
        else
            EXPECT_EQ(*folder.begin(), "examples") << line;
    }
    EXPECT_GT(paths, 0);
}

// The first run's parameter files loaded by hand in a fresh checkout (the
// committed examples and output folders, nothing made beforehand) from the
// program started in the repository's folder, as run.sh starts it: Compute
// writes into the folders the files name. A folder missing there would stop
// these outputs with a message.
TEST(ExampleParameterFiles, LoadedByHandInAFreshCheckoutWriteIntoItsFolders)
{
    struct Case {
        const char* param;
        const char* page;
        const char* written;
    };
    const Case cases[] = {
        {"demo.param", "Spatial Distribution", "output/demo/layers/DMharrowgate.shp"},
        {"kernel.param", "Interpolation I", "output/demo/kernel/Kharrowgate.asc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        TestFolder folder;
        const fs::path repository = CopyExamples(folder);
        const fs::path home = fs::path(folder.Path()) / "home";
        fs::create_directories(home);
        const RunResult run = RunProgram(folder,
            std::string("load examples/") + c.param + "\nselect " + c.page + "\ncompute\nwait 300\nquit\n", 300,
            ProgramPlace {repository.string(), home.string(), ""});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors.find("does not exist"), std::string::npos) << run.errors;
        EXPECT_TRUE(fs::is_regular_file(repository / c.written)) << run.errors;
        // A file README says is written into that folder is there (every
        // layer has its routine's prefix before the chosen name).
        const std::string readme = ReadText((kRepository / "README.md").string());
        const std::regex named("`(output/[^`]*/[^`/]+\\.[a-z]+)`");
        for (auto it = std::sregex_iterator(readme.begin(), readme.end(), named); it != std::sregex_iterator(); ++it) {
            const fs::path file = (*it)[1].str();
            if (file.parent_path() == fs::path(c.written).parent_path()) {
                EXPECT_TRUE(fs::is_regular_file(repository / file)) << "README names " << file;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleParameterFile, ::testing::ValuesIn(ParameterFiles()),
    [](const ::testing::TestParamInfo<std::string>& info) { return fs::path(info.param).stem().string(); });

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSession, ::testing::ValuesIn(Sessions()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
