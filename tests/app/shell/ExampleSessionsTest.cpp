// Every example session as a new user runs it: the program started from
// another folder with a fresh HOME, the session's own first lines making the
// folders it writes into. The examples are copied with their output folders
// moved into the test's folder (so that the sessions may run side by side);
// everything else of each session is as committed. Each must end with exit
// status 0, save its reports and leave layers that open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(ZENTRAFEL_TEST_DATA) / "../../examples";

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

// The examples in <folder>/repository/examples, their outputs under
// <folder>/out instead of the system's temporary folder.
fs::path CopyExamples(const TestFolder& folder)
{
    return CopyExamples(
        folder, kExamples, [](const fs::path& p) { return p.extension() == ".param" || p.extension() == ".script"; },
        [](const fs::path&) { return true; });
}

class ExampleSession : public ::testing::TestWithParam<std::string> {};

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
    ASSERT_EQ(fs::exists(fs::path(folder.Path()) / "out"), false);

    const RunResult run = RunProgramScript(folder, script.string(), 600, ProgramPlace{elsewhere.string(), home.string(), ""});
    ASSERT_EQ(run.status, 0) << run.errors;

    // Every "save-results" folder holds the reports of the session's pages.
    const std::regex saved("save-results +([^\\n#]+)");
    int folders = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), saved); it != std::sregex_iterator(); ++it) {
        std::string results = (*it)[1].str();
        results.erase(results.find_last_not_of(" \t\r") + 1);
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
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(folder.Path()) / "out")) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".shp") {
            CShapeFile layer;
            EXPECT_TRUE(layer.Open(entry.path().string(), true)) << entry.path() << ": " << layer.GetErrorText();
        } else if (extension == ".dbf") {
            CDbfFile table;
            EXPECT_TRUE(table.Open(entry.path().string(), true)) << entry.path();
        } else if (extension == ".asc") {
            EXPECT_EQ(ReadText(entry.path().string()).rfind("ncols", 0), 0u) << entry.path();
        }
    }
    // Nothing was left in the folder the program was started from.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSession, ::testing::ValuesIn(Sessions()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
