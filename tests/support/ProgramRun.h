#pragma once
// Runs the program offscreen on a scripted session (settings in the test's
// folder, the fixed seed set), as a user would start it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestFolder.h"

extern char** environ;

struct RunResult {
    int status = -1; // exit status, -1 when it did not end in time
    std::string errors; // standard error
    std::string output; // standard output
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the program runs: its working folder and HOME (empty: the test's
// own; with a HOME the settings file goes under it, as on a fresh machine).
struct ProgramPlace {
    std::string workingFolder;
    std::string home;
    // The folder for temporary files (TMPDIR); empty: the tests' own.
    std::string temporary;
    // Started as where there is no display: DISPLAY, WAYLAND_DISPLAY and
    // QT_QPA_PLATFORM unset (the program must choose offscreen itself).
    bool withoutDisplay = false;
};

// Runs the program on the script file (offscreen, the fixed seed set).
inline RunResult RunProgramScript(const TestFolder& folder, const std::string& scriptPath, int timeoutSeconds,
                                  const ProgramPlace& place = ProgramPlace())
{
    const std::string errorPath = folder / "stderr.txt";
    const std::string outputPath = folder / "stdout.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ZENTRAFEL_SCRIPT=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0
            || entry.rfind("ZENTRAFEL_CONFIG_DIR=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0
            || entry.rfind("ZENTRAFEL_SEED=", 0) == 0 || (!place.home.empty() && entry.rfind("HOME=", 0) == 0)
            || (!place.temporary.empty() && entry.rfind("TMPDIR=", 0) == 0)
            || (place.withoutDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)))
            continue;
        env.push_back(entry);
    }
    env.push_back("ZENTRAFEL_SCRIPT=" + scriptPath);
    env.push_back("ZENTRAFEL_SEED=2026");
    if (!place.withoutDisplay)
        env.push_back("QT_QPA_PLATFORM=offscreen");
    if (place.home.empty())
        env.push_back("ZENTRAFEL_CONFIG_DIR=" + (folder / "config"));
    else
        env.push_back("HOME=" + place.home);
    if (!place.temporary.empty())
        env.push_back("TMPDIR=" + place.temporary);
    // The program's scripting service listens in the test's own folder.
    env.push_back("XDG_RUNTIME_DIR=" + folder.Path());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = std::string(ZENTRAFEL_BUILD_DIR) + "/app/zentrafel";
    std::vector<char*> argv = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!place.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, place.workingFolder.c_str());
    pid_t pid = 0;
    RunResult result;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.errors = ReadText(errorPath);
            result.output = ReadText(outputPath);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = ReadText(errorPath);
    result.output = ReadText(outputPath);
    return result;
}

// Runs the program with the script (offscreen, settings in the folder).
inline RunResult RunProgram(const TestFolder& folder, const std::string& script, int timeoutSeconds = 60,
                            const ProgramPlace& place = ProgramPlace())
{
    const std::string scriptPath = folder / "session.zs";
    {
        std::ofstream out(scriptPath, std::ios::binary);
        out << script;
    }
    return RunProgramScript(folder, scriptPath, timeoutSeconds, place);
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The regression routines' work files and folders in a folder (none may be
// left once a session has ended).
inline std::vector<std::string> RegressionWorkFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "tempdata2" || name.rfind("olsreg2", 0) == 0 || name.rfind("zentrafel-regression-", 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}
