// The manual's examples are the program's: every example a page names runs
// once (a parameter file loaded into a fresh program and computed, or a
// session run as it is, in a fresh copy of examples/ and output/ with the
// fixed seed), each excerpt is compared with the report it shows, and each
// routine page's Field tables with the dBase files its examples wrote.
// ZENTRAFEL_WRITE_MANUAL=1 writes the excerpts anew from the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "data/formats/DbfFile.h"
#include "tests/manual/ManualChecks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(ZENTRAFEL_TEST_DATA) / "../..";
const fs::path kManual = kRoot / "docs/manual";

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One run of an example: a parameter file, or a session and the folder its
// save-results wrote into.
struct ExampleRun {
    std::string source;
    std::string in;
    std::unique_ptr<TestFolder> folder = std::make_unique<TestFolder>();
    fs::path repository; // the copy the run worked in
    fs::path results; // where its reports are
    RunResult result;

    std::string Key() const { return source + "|" + in; }
    std::string Describe() const { return source + (in.empty() ? "" : " (" + in + ")"); }
};

void RunExample(ExampleRun& run)
{
    run.repository = CopyCommittedExamples(*run.folder, kRoot);
    if (run.source.ends_with(".param")) {
        run.results = run.repository / "manual-results";
        fs::create_directories(run.results);
        const std::string script
            = "load " + run.source + "\ncompute\nwait 900\nsave-results " + run.results.string() + "\nquit\n";
        ProgramPlace place;
        place.workingFolder = run.repository.string();
        run.result = RunProgram(*run.folder, script, 1000, place);
    } else {
        run.results = run.repository / run.in;
        run.result = RunProgramScript(*run.folder, (run.repository / run.source).string(), 1000);
    }
}

// The files a report names as written.
std::vector<std::string> WrittenFiles(const std::vector<std::string>& report)
{
    static const std::regex written(R"(^\s*File written\.*: '(.*)'\s*$)");
    std::vector<std::string> files;
    for (const std::string& line : report) {
        std::smatch m;
        if (std::regex_match(line, m, written))
            files.push_back(m[1]);
    }
    return files;
}

std::vector<std::string> DbfFields(const fs::path& file, std::string& why)
{
    CDbfFile dbf;
    std::vector<std::string> fields;
    if (!dbf.Open(file.string(), true)) {
        why = file.string() + " cannot be read";
        return fields;
    }
    for (int i = 0; i < dbf.GetFieldCount(); ++i) {
        std::string name;
        int width = 0, decimals = 0;
        dbf.GetFieldInfo(i, name, width, decimals);
        fields.push_back(name);
    }
    return fields;
}

// The report's lines an example shows, "..." between its ranges.
std::vector<std::string> Excerpt(
    const CManualExample& example, const std::vector<std::string>& report, std::string& why)
{
    std::vector<std::string> lines;
    for (size_t r = 0; r < example.lines.size(); ++r) {
        if (r > 0)
            lines.push_back("...");
        for (int n = example.lines[r].first; n <= example.lines[r].second; ++n) {
            if (n > static_cast<int>(report.size())) {
                why = "the report has " + std::to_string(report.size()) + " lines, the example shows line "
                    + std::to_string(n);
                return lines;
            }
            lines.push_back(report[static_cast<size_t>(n - 1)]);
        }
    }
    return lines;
}

} // namespace

TEST(ManualExamples, ExcerptsAndFieldsAreTheProgramsOutput)
{
    const std::vector<CManualPage> pages = ReadManual(kManual.string());
    // Each example once, however many pages name it.
    std::map<std::string, ExampleRun> runs;
    for (const CManualPage& page : pages)
        for (const CManualExample& example : page.examples) {
            ExampleRun run;
            run.source = example.source;
            run.in = example.source.find(".script") != std::string::npos ? example.in : std::string();
            const std::string key = run.Key();
            runs.try_emplace(key, std::move(run));
        }
    ASSERT_FALSE(runs.empty());
    {
        // A few at a time: each is a program with its own workers.
        const unsigned width = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
        std::vector<ExampleRun*> queue;
        for (auto& [key, run] : runs)
            queue.push_back(&run);
        std::atomic<size_t> next {0};
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < width; ++w)
            workers.emplace_back([&] {
                for (size_t i; (i = next++) < queue.size();)
                    RunExample(*queue[i]);
            });
        for (std::thread& worker : workers)
            worker.join();
    }

    const bool write = std::getenv("ZENTRAFEL_WRITE_MANUAL") != nullptr;
    for (const CManualPage& page : pages) {
        std::vector<std::string> text;
        if (write)
            text = SplitLines(ReadText((kManual / page.path).string()));
        bool changed = false;
        std::map<std::string, std::vector<std::string>> fieldsOfFiles;
        // The blocks from the last up, so that a rewritten block moves none above it.
        for (auto it = page.examples.rbegin(); it != page.examples.rend(); ++it) {
            const CManualExample& example = *it;
            const ExampleRun& run = runs.at(
                example.source + "|" + (example.source.find(".script") != std::string::npos ? example.in : ""));
            const std::string where = page.path + ":" + std::to_string(example.line) + ": " + run.Describe();
            if (!fs::exists(kRoot / example.source)) {
                ADD_FAILURE() << where << ": there is no such example";
                continue;
            }
            const fs::path reportFile = run.results / (example.report + ".txt");
            if (!fs::exists(reportFile)) {
                ADD_FAILURE() << where << ": no report \"" << example.report << "\" (status " << run.result.status
                              << ")\n"
                              << run.result.errors;
                continue;
            }
            const std::vector<std::string> report = SplitLines(ReadText(reportFile.string()));
            for (const std::string& file : WrittenFiles(report)) {
                // The dumps of simulated data sets are the simulation's (simulation-runs.md).
                if (fs::path(file).extension() != ".dbf"
                    || fs::path(file).filename().string().rfind("sim_data_", 0) == 0)
                    continue;
                std::string why;
                const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : run.repository / file;
                fieldsOfFiles[file] = DbfFields(path, why);
                if (!why.empty())
                    ADD_FAILURE() << where << ": " << why;
            }
            if (!example.excerpt || !example.blockFound)
                continue;
            std::string why;
            const std::vector<std::string> shown = Excerpt(example, report, why);
            if (!why.empty()) {
                ADD_FAILURE() << where << ": " << why;
                continue;
            }
            // The same lines but for their clock times: the page keeps its own.
            const bool same = shown.size() == example.block.size()
                && std::equal(shown.begin(), shown.end(), example.block.begin(),
                    [](const std::string& a, const std::string& b) { return MaskReportLine(a) == MaskReportLine(b); });
            if (write) {
                if (!same) {
                    const auto first = text.begin() + (example.blockFirst - 1);
                    text.erase(first, first + static_cast<long>(example.block.size()));
                    text.insert(text.begin() + (example.blockFirst - 1), shown.begin(), shown.end());
                    changed = true;
                }
                continue;
            }
            const size_t count = std::max(shown.size(), example.block.size());
            for (size_t i = 0; i < count; ++i) {
                const std::string want = i < example.block.size() ? example.block[i] : "(nothing)";
                const std::string have = i < shown.size() ? shown[i] : "(nothing)";
                if (MaskReportLine(want) != MaskReportLine(have)) {
                    ADD_FAILURE() << page.path << ":" << example.blockFirst + static_cast<int>(i)
                                  << ": the example's line is not the report's (" << run.Describe() << ", "
                                  << example.report << ")\n  page:    " << want << "\n  program: " << have
                                  << "\n(ZENTRAFEL_WRITE_MANUAL=1 writes the excerpts anew)";
                    break;
                }
            }
        }
        if (!page.routines.empty())
            for (const std::string& problem : CheckFields(page, fieldsOfFiles))
                ADD_FAILURE() << problem;
        if (changed) {
            std::ofstream out(kManual / page.path, std::ios::binary);
            for (const std::string& line : text)
                out << line << "\n";
        }
    }
}
