// Every example parameter file loaded into a fresh program (in a copy of the
// examples and output folders as a fresh checkout has them) and computed at
// once, no page shown: the run ends well (no refusal, no error in any report,
// no message box), and its reports are line for line those of the same file
// computed after every page was shown. A file that needs a step a parameter
// file cannot hold (a street network, another example's outputs) says so in
// its first comment lines and README lists it; the step runs first here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ExampleSteps.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCheckout = fs::path(ZENTRAFEL_TEST_DATA) / "../..";

std::vector<std::string> ExampleFiles()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCheckout / "examples"))
        if (entry.path().extension() == ".param")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The captions of every page, in the order a saved parameter file has them.
std::vector<std::string> PageCaptions()
{
    std::vector<std::string> captions;
    std::istringstream in(ReadText((kCheckout / "tests/app/fixtures/saved_examples/demo.param").string()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            captions.push_back(line.substr(1, line.size() - 2));
    }
    return captions;
}

// A report's lines with its clock times ("10:02:03 AM, 12/15/2026") made one.
std::vector<std::string> ReportLines(const fs::path& file)
{
    static const std::regex time("[0-9]{1,2}:[0-9]{2}:[0-9]{2} *[AP]M, *[0-9]{2}/[0-9]{2}/[0-9]{4}");
    std::vector<std::string> lines;
    std::istringstream in(ReadText(file.string()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::regex_replace(line, time, "<time>"));
    }
    return lines;
}

struct Computed {
    RunResult run;
    fs::path results;
    std::map<std::string, std::vector<std::string>> reports;
};

// One fresh program in a fresh copy: the step, the load, every page shown
// or none, Compute and the saved reports. A change, when given, is made to
// the copy's parameter file first (its text in, the text to load out).
void Compute(const TestFolder& folder, const std::string& name, bool showEveryPage, Computed& computed,
    const std::function<std::string(const std::string&)>& change = {})
{
    const fs::path repository = CopyCommittedExamples(folder, kCheckout);
    if (change) {
        const fs::path file = repository / "examples" / (name + ".param");
        const std::string text = change(ReadText(file.string()));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    computed.results = fs::path(folder.Path()) / "results";
    fs::create_directories(computed.results);
    std::string script;
    const auto step = Steps().find(name);
    if (step != Steps().end())
        script += step->second.before;
    script += "load examples/" + name + ".param\n";
    if (step != Steps().end())
        script += step->second.afterLoad;
    if (showEveryPage)
        for (const std::string& caption : PageCaptions())
            script += "select " + caption + "\n";
    script += "compute\nwait 900\nsave-results " + computed.results.string() + "\nquit\n";
    computed.run = RunProgram(folder, script, 1200, ProgramPlace {repository.string(), "", ""});
    for (const fs::directory_entry& entry : fs::directory_iterator(computed.results))
        computed.reports[entry.path().filename().string()] = ReportLines(entry.path());
}

// The message boxes of a run other than the closing question.
std::vector<std::string> MessageBoxes(const std::string& errors)
{
    std::vector<std::string> boxes;
    const std::string start = "zentrafel script: message box \"";
    for (std::size_t at = errors.find(start); at != std::string::npos; at = errors.find(start, at + 1)) {
        const std::string box = errors.substr(at + start.size(), errors.find('\n', at) - at - start.size());
        if (box.rfind("Exit program?", 0) != 0)
            boxes.push_back(box);
    }
    return boxes;
}

class ExampleCompute : public ::testing::TestWithParam<std::string> { };

TEST_P(ExampleCompute, ComputesWhenLoadedAloneAsAfterEveryPageWasShown)
{
    const std::string name = GetParam();
    TestFolder plainFolder, shownFolder;
    Computed plain, shown;
    std::thread other([&] { Compute(shownFolder, name, true, shown); });
    Compute(plainFolder, name, false, plain);
    other.join();

    ASSERT_EQ(plain.run.status, 0) << plain.run.errors;
    ASSERT_EQ(shown.run.status, 0) << shown.run.errors;
    EXPECT_EQ(MessageBoxes(plain.run.errors), std::vector<std::string>()) << plain.run.errors;
    EXPECT_EQ(MessageBoxes(shown.run.errors), std::vector<std::string>()) << shown.run.errors;
    ASSERT_FALSE(plain.reports.empty());
    for (const auto& [report, lines] : plain.reports) {
        SCOPED_TRACE(report);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("Error!"), std::string::npos) << line;
            EXPECT_EQ(line.find("ERROR MESSAGE"), std::string::npos) << line;
            EXPECT_EQ(line.find("Irrecoverable error"), std::string::npos) << line;
        }
        const auto other = shown.reports.find(report);
        ASSERT_NE(other, shown.reports.end());
        EXPECT_EQ(lines, other->second);
    }
    EXPECT_EQ(plain.reports.size(), shown.reports.size());
}

// A file that needs a step says so in its first comment lines, and README
// lists it; no other file says it needs one.
TEST_P(ExampleCompute, NamesTheStepItNeedsInItsFirstLinesAndInReadme)
{
    const std::string name = GetParam();
    const std::string text = ReadText((kCheckout / "examples" / (name + ".param")).string());
    const bool commented = text.rfind(";", 0) == 0;
    const bool needsStep = Steps().count(name) > 0;
    EXPECT_EQ(commented, needsStep) << name;
    // README's table of these files: the first cell of a row names it.
    std::istringstream readme(ReadText((kCheckout / "README.md").string()));
    const std::string listed = "`" + name + ".param`";
    bool inTable = false;
    std::string line;
    while (std::getline(readme, line))
        if (line.rfind("| `", 0) == 0 && line.find(" |", 2) != std::string::npos)
            inTable = inTable || line.substr(0, line.find(" |", 2)).find(listed) != std::string::npos;
    EXPECT_EQ(inTable, needsStep) << listed;
}

// The gravity model's constraint is a group of three buttons: a file's 7 is
// none of them. The load's summary says so and the model runs with the
// default (destinations), its reports those of a file that chooses it; it
// does not run as no constraint (a calibration without rows).
TEST(ExampleComputeChoices, AConstraintOutsideItsListRunsAsTheDefaultAndTheLoadSaysSo)
{
    const auto constraint = [](const char* value) {
        return [value](const std::string& text) {
            const std::string key = "SETODconstraintype=2";
            const std::size_t at = text.find(key);
            EXPECT_NE(at, std::string::npos);
            std::string changed = text;
            if (at != std::string::npos)
                changed.replace(at, key.size(), std::string("SETODconstraintype=") + value);
            return changed;
        };
    };
    TestFolder outsideFolder, defaultFolder;
    Computed outside, byDefault;
    std::thread other([&] { Compute(defaultFolder, "gravity_cali2", false, byDefault, constraint("1")); });
    Compute(outsideFolder, "gravity_cali2", false, outside, constraint("7"));
    other.join();

    ASSERT_EQ(outside.run.status, 0) << outside.run.errors;
    ASSERT_EQ(byDefault.run.status, 0) << byDefault.run.errors;
    EXPECT_NE(outside.run.errors.find(
                  "Setup origin-destination model: SETODconstraintype=7 is none of 0, 1, 2; 1 was taken."),
        std::string::npos)
        << outside.run.errors;
    EXPECT_EQ(byDefault.run.errors.find("SETODconstraintype"), std::string::npos) << byDefault.run.errors;
    ASSERT_FALSE(byDefault.reports.empty());
    EXPECT_EQ(outside.reports, byDefault.reports);
    // The calibration's rows: its predicted B of each destination zone.
    bool rows = false;
    for (const auto& [report, lines] : byDefault.reports)
        for (const std::string& line : lines)
            rows = rows || line.find("Column Number     Predicted B") != std::string::npos;
    EXPECT_TRUE(rows) << "the calibration reports its rows";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCompute, ::testing::ValuesIn(ExampleFiles()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
