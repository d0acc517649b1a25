#pragma once
// What the tests of the example sessions share: the examples copied into a
// test's folder with their outputs redirected there, the saved reports read
// back as lines, the temporary folder of a scope, and the script run by two
// copies of the program at once.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

// Copies the examples (the repository's examples folder) into
// <folder>/repository/examples: those that
// `rewrite` names with "output/" turned into <folder>/out/
// (their outputs go to the test's folder), those that `copy` names as they
// are. Returns <folder>/repository.
inline std::filesystem::path CopyExamples(const TestFolder& folder, const std::filesystem::path& examples,
                                          const std::function<bool(const std::filesystem::path&)>& rewrite,
                                          const std::function<bool(const std::filesystem::path&)>& copy)
{
    namespace fs = std::filesystem;
    const fs::path repository = fs::path(folder.Path()) / "repository";
    fs::create_directories(repository / "examples");
    const std::string out = folder / "out/";
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        const fs::path target = repository / "examples" / entry.path().filename();
        if (rewrite(entry.path())) {
            std::ofstream file(target, std::ios::binary);
            file << ReplaceAll(ReadText(entry.path().string()), "output/", out);
        } else if (copy(entry.path())) {
            fs::copy_file(entry.path(), target);
        }
    }
    return repository;
}

// The repository's examples and output folders as a fresh checkout has them:
// the examples in <folder>/repository/examples, the folders under output/
// with only their placeholders (nothing an earlier run left there). Returns
// <folder>/repository, the working folder a parameter file's paths hold in.
inline std::filesystem::path CopyCommittedExamples(const TestFolder& folder, const std::filesystem::path& repository)
{
    namespace fs = std::filesystem;
    const fs::path copy = CopyExamples(
        folder, repository / "examples", [](const fs::path&) { return false; }, [](const fs::path&) { return true; });
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repository / "output")) {
        const fs::path target = copy / fs::relative(entry.path(), repository);
        if (entry.is_directory())
            fs::create_directories(target);
        else if (entry.path().filename() == ".gitkeep")
            fs::copy_file(entry.path(), target);
    }
    return copy;
}

// A saved report's lines (line ends of either kind) without the start and
// end times and without the lines that start with one of `droppedStarts`.
inline std::vector<std::string> SavedReportLines(const std::string& text,
                                                 const std::vector<std::string>& droppedStarts = {})
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool dropped = line.find("time....") != std::string::npos;
        for (const std::string& start : droppedStarts)
            dropped = dropped || line.rfind(start, 0) == 0;
        if (!dropped)
            lines.push_back(line);
    }
    return lines;
}

// The regressions' work folders ("zentrafel-regression-...") in a folder.
inline size_t RegressionWorkFolders(const std::filesystem::path& folder)
{
    size_t count = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().rfind("zentrafel-regression-", 0) == 0;
    return count;
}

// TMPDIR set to the folder for the scope.
class TemporaryFolderScope {
public:
    explicit TemporaryFolderScope(const std::string& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderScope()
    {
        if (m_old.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_old.c_str(), 1);
    }
    TemporaryFolderScope(const TemporaryFolderScope&) = delete;
    TemporaryFolderScope& operator=(const TemporaryFolderScope&) = delete;

private:
    std::string m_old;
};

// Two copies of the program, each with the examples in a folder of its own,
// running one script at once while TMPDIR is a third folder: what each run
// left and how it ended.
struct TwoCopiesAtOnce {
    TestFolder first, second, temporary;
    RunResult a, b;

    // Copies the examples (as CopyExamples does) into both folders and runs
    // examples/<script> in both at once.
    TwoCopiesAtOnce(const std::string& script, const std::function<std::filesystem::path(const TestFolder&)>& copy,
                    int timeoutSeconds = 600)
    {
        const std::filesystem::path one = copy(first);
        const std::filesystem::path two = copy(second);
        TemporaryFolderScope scope(temporary.Path());
        std::thread other([&] { b = RunProgramScript(second, (two / "examples" / script).string(), timeoutSeconds); });
        a = RunProgramScript(first, (one / "examples" / script).string(), timeoutSeconds);
        other.join();
    }
};
