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
#include <sys/resource.h>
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
    // Started without the privileges of root: a test that runs as root
    // starts it through setpriv with no capability left (the same user, whom
    // read-only folders and files then bind as they bind anyone). See
    // CanRunUnprivileged.
    bool unprivileged = false;
    // The largest file the program may write, in bytes (RLIMIT_FSIZE: a write
    // past it fails, "File too large", as on a full disk); 0: no limit.
    unsigned long fileSizeLimit = 0;
    // The workers the program computes on (ZENTRAFEL_WORKERS); 0: as the
    // test's own environment says.
    int workers = 0;
};

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Whether ProgramPlace::unprivileged can be had here (why not when not): a
// test that runs as another user than root is unprivileged already; root
// needs setpriv and the right to drop its capabilities.
inline bool CanRunUnprivileged(std::string& why)
{
    if (::geteuid() != 0)
        return true;
    std::vector<std::string> words = {kSetpriv, "--bounding-set=-all", "--inh-caps=-all", "/bin/true"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (::access(kSetpriv, X_OK) != 0 || posix_spawn(&pid, kSetpriv, nullptr, nullptr, argv.data(), environ) != 0
        || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "this test runs as root and cannot drop its privileges (it needs " + std::string(kSetpriv)
            + " and the right to drop capabilities)";
        return false;
    }
    return true;
}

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
            || (place.workers > 0 && entry.rfind("ZENTRAFEL_WORKERS=", 0) == 0)
            || (!place.temporary.empty() && entry.rfind("TMPDIR=", 0) == 0)
            || (place.withoutDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)))
            continue;
        env.push_back(entry);
    }
    env.push_back("ZENTRAFEL_SCRIPT=" + scriptPath);
    env.push_back("ZENTRAFEL_SEED=2026");
    if (place.workers > 0)
        env.push_back("ZENTRAFEL_WORKERS=" + std::to_string(place.workers));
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
    std::vector<std::string> words = {program};
    if (place.unprivileged && ::geteuid() == 0)
        words = {kSetpriv, "--bounding-set=-all", "--inh-caps=-all", program};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Under a limit of file sizes standard error goes through a pipe (a
    // file would be cut at the limit too).
    int errorPipe[2] = {-1, -1};
    if (place.fileSizeLimit != 0 && ::pipe2(errorPipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
        ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::string piped;
    auto drain = [&] {
        char chunk[4096];
        ssize_t n = 0;
        while (errorPipe[0] >= 0 && (n = ::read(errorPipe[0], chunk, sizeof chunk)) > 0)
            piped.append(chunk, static_cast<std::size_t>(n));
    };
    auto errors = [&] {
        if (errorPipe[0] < 0)
            return ReadText(errorPath);
        drain();
        ::close(errorPipe[0]);
        errorPipe[0] = -1;
        return piped;
    };
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!place.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, place.workingFolder.c_str());
    pid_t pid = 0;
    RunResult result;
    // The limit of file sizes is the child's from its start: set here for
    // the spawn (with the signal a write past it raises ignored, so that
    // the write fails instead) and given back at once.
    rlimit sizes {};
    ::getrlimit(RLIMIT_FSIZE, &sizes);
    struct sigaction ignore {
    }, previousAction {};
    if (place.fileSizeLimit != 0) {
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previousAction);
        rlimit limited = sizes;
        limited.rlim_cur = place.fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (place.fileSizeLimit != 0) {
        ::setrlimit(RLIMIT_FSIZE, &sizes);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (errorPipe[1] >= 0)
        ::close(errorPipe[1]);
    if (spawned != 0) {
        errors();
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.errors = errors();
            result.output = ReadText(outputPath);
            return result;
        }
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = errors();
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

// Writes the parameters into the folder as <name>.param, loads them, brings
// the page forward, computes and saves every result page into the folder
// (<short name>.txt) before it quits.
inline RunResult ComputeParameters(const TestFolder& folder, const std::string& name, const std::string& parameters,
    const std::string& page, int timeoutSeconds = 300)
{
    const std::string path = folder / (name + ".param");
    {
        std::ofstream out(path, std::ios::binary);
        out << parameters;
    }
    return RunProgram(folder,
        "load " + path + "\nselect " + page + "\ncompute\nwait 120\nsave-results " + folder.Path() + "\nquit\n",
        timeoutSeconds);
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
