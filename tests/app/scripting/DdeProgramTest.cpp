// The scripting service as another program uses it: the program runs
// offscreen and zentrafel-dde talks to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

#include "tests/support/ForeignSocket.h"
#include "tests/support/TestFolder.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(ZENTRAFEL_BUILD_DIR) + "/app/zentrafel";
const std::string kClient = std::string(ZENTRAFEL_BUILD_DIR) + "/app/zentrafel-dde";

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A process started by the test, killed if it is still running at the end.
class Process {
public:
    Process() = default;
    ~Process()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stdin >= 0)
            ::close(m_stdin);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the program with the environment; standard output and error go
    // to the files; with pipeInput the test writes its standard input.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& out, const std::string& err, bool pipeInput = false)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& extra : extraEnv)
                replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
            if (!replaced && entry.rfind("ZENTRAFEL_SCRIPT=", 0) != 0)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& arg : args)
            argp.push_back(arg.data());
        argp.push_back(nullptr);

        int input[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeInput) {
            if (::pipe(input) != 0)
                return false;
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
            posix_spawn_file_actions_addclose(&actions, input[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeInput) {
            ::close(input[0]);
            m_stdin = input[1];
        }
        return spawned == 0;
    }

    bool Write(const std::string& text) { return m_stdin >= 0 && ::write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size()); }
    void CloseInput()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        m_stdin = -1;
    }

    // The exit status, -1 when it has not ended within the time.
    int Wait(int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_ended = false;
};

struct ClientRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A running program with its own settings and runtime folders.
class RunningProgram {
public:
    explicit RunningProgram(bool scripted = true)
    {
        ::mkdir((m_folder / "run").c_str(), 0700);
        std::ofstream(m_folder / "session.zs") << "# the scripting service's clients drive this session\n";
        m_env = {"QT_QPA_PLATFORM=offscreen", "ZENTRAFEL_CONFIG_DIR=" + (m_folder / "config"), "XDG_RUNTIME_DIR=" + (m_folder / "run")};
        std::vector<std::string> env = m_env;
        if (scripted)
            env.push_back("ZENTRAFEL_SCRIPT=" + (m_folder / "session.zs"));
        m_started = m_process.Start({kProgram}, env, m_folder / "program.out", m_folder / "program.err");
    }

    bool WaitForService(int timeoutMs = 20000) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Exists(SocketPath())) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string SocketPath() const { return (m_folder / "run") + "/zentrafel-" + std::to_string(::getuid()) + ".sock"; }
    const TestFolder& Folder() const { return m_folder; }
    const std::vector<std::string>& Env() const { return m_env; }
    bool Started() const { return m_started; }
    Process& Program() { return m_process; }
    std::string Errors() const { return ReadFileBytes(m_folder / "program.err"); }

    // Waits until the program's standard error holds the text.
    bool WaitForError(const std::string& text, int timeoutMs = 10000) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Errors().find(text) == std::string::npos) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Runs zentrafel-dde with the arguments and waits for it.
    ClientRun Client(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kClient};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = m_folder / ("client" + std::to_string(m_clients) + ".out");
        const std::string err = m_folder / ("client" + std::to_string(m_clients) + ".err");
        ++m_clients;
        Process client;
        ClientRun run;
        if (!client.Start(argv, m_env, out, err))
            return run;
        run.status = client.Wait(30000);
        run.out = ReadFileBytes(out);
        run.err = ReadFileBytes(err);
        return run;
    }

private:
    TestFolder m_folder;
    std::vector<std::string> m_env;
    Process m_process;
    bool m_started = false;
    int m_clients = 0;
};

bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs = 10000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadFileBytes(path).find(text) == std::string::npos) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace

TEST(DdeProgram, OneConversationAtATime)
{
    RunningProgram program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForService()) << program.Errors();

    // The first client keeps its conversation open.
    Process first;
    const std::string firstOut = program.Folder() / "first.out";
    ASSERT_TRUE(first.Start({kClient, "System"}, program.Env(), firstOut, program.Folder() / "first.err", true));
    ASSERT_TRUE(WaitForFileText(firstOut, "CONNECTED\n")) << ReadFileBytes(program.Folder() / "first.err");

    // The first has just spoken: another program is told the service is
    // busy (exit status 3), which is not the answer to a wrong name.
    ASSERT_TRUE(first.Write("request Status\n"));
    EXPECT_TRUE(WaitForFileText(firstOut, "DATA\tBusy\\0\n"));
    const ClientRun busy = program.Client({"System", "request", "Status"});
    EXPECT_EQ(busy.status, 3) << busy.out << busy.err;
    EXPECT_NE(busy.err.find("the service is busy: it holds another program's conversation"), std::string::npos)
        << busy.err;

    first.CloseInput();
    EXPECT_EQ(first.Wait(10000), 0);

    const ClientRun accepted = program.Client({"System", "request", "Status"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "Busy\n");

    // A topic the service does not have is no conversation.
    EXPECT_EQ(program.Client({"Nowhere", "execute", "SELECT"}).status, 2);

    const auto asked = Clock::now();
    EXPECT_EQ(program.Client({"System", "execute", "quit"}).status, 0);
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30));
    // A quit asked through the service asks nobody.
    EXPECT_EQ(program.Errors().find("Exit program?"), std::string::npos) << program.Errors();
    EXPECT_FALSE(Exists(program.SocketPath()));
}

TEST(DdeProgram, SystemItems)
{
    RunningProgram program;
    ASSERT_TRUE(program.WaitForService()) << program.Errors();

    const ClientRun topics = program.Client({"System", "request", "Topics"});
    ASSERT_EQ(topics.status, 0) << topics.err;
    EXPECT_EQ(topics.out.rfind("System,Primary File,Secondary File,Reference File,Measurement Parameters,Spatial Distribution,", 0), 0u) << topics.out;
    EXPECT_NE(topics.out.find(",Regression I,Regression II,"), std::string::npos) << topics.out;
    EXPECT_GE(topics.out.size(), 9u);
    EXPECT_EQ(topics.out.substr(topics.out.size() - 9), ",Options\n") << topics.out;
    EXPECT_EQ(std::count(topics.out.begin(), topics.out.end(), ','), 28) << topics.out;
    EXPECT_EQ(topics.out.find(", "), std::string::npos);

    const ClientRun formats = program.Client({"System", "request", "Formats", "UNICODETEXT"});
    ASSERT_EQ(formats.status, 0) << formats.err;
    EXPECT_EQ(formats.out, Utf16("TEXT\tUNICODETEXT") + std::string(2, '\0'));
    EXPECT_EQ(program.Client({"System", "request", "formats", "TEXT"}).out, "TEXT\tUNICODETEXT\n");

    EXPECT_EQ(program.Client({"System", "request", "SysItems"}).out, "TopicItemList, Formats, Help, ReturnMessage, Status, SysItems, Topics\n");
    for (const char* item : {"TopicItemList", "ReturnMessage", "Nothing"})
        EXPECT_EQ(program.Client({"System", "request", item}).status, 1) << item;

    const ClientRun help = program.Client({"system", "request", "Help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("The Zentrafel service supports the following topics, items, and respective data\n"
                             "These topics/items can be used in poke/request commands.\n"
                             "Data fields are separated by the vertical bar (|)\n\n"
                             "  System\n    Topics\n    SysItems\n    ReturnMessage\n    Status\n    Formats\n    Help\n    TopicItemList\n"
                             "  Primary File\n    File\n      RemoveAll\n",
                  0),
        0u)
        << help.out;
    EXPECT_NE(help.out.find("  Options\n    Not available\n\n"), std::string::npos) << help.out;
    const std::string tail = "\nthe following commands (execute)\n  quit\n  compute\n  load <parameter file name>\n\n"
                             "and the following data formats:\n  TEXT\n  UNICODETEXT\n\n\n";
    ASSERT_GE(help.out.size(), tail.size());
    EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail);

    EXPECT_EQ(program.Client({"System", "execute", "QUIT"}).status, 0);
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
}

TEST(DdeProgram, CommandsAndPokes)
{
    RunningProgram program;
    ASSERT_TRUE(program.WaitForService()) << program.Errors();
    const std::string noPrimary = "All calculations require at least a primary data set.";

    // Compute in any case, with words after it, or as the start of a word;
    // without a primary data set it is refused with the program's reason
    // (not acknowledged and then refused on screen).
    for (const char* command : {"compute", "CoMpUtE now", "COMPUTEALL"}) {
        const ClientRun run = program.Client({"System", "execute", command});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, "zentrafel-dde: " + noPrimary + "\n") << command;
    }
    const ClientRun notACommand = program.Client({"System", "execute", "COMPUT"});
    EXPECT_EQ(notACommand.status, 1);
    EXPECT_EQ(notACommand.err.find(noPrimary), std::string::npos) << notACommand.err;
    EXPECT_EQ(program.Client({"Options", "execute", "compute"}).status, 1);

    // LOAD: the command word in any case, the file name as written.
    ::mkdir((program.Folder() / "Params").c_str(), 0700);
    const std::string file = program.Folder() / "Params/MixedCase.Param";
    std::ofstream(file) << "[Options]\r\nDumpSimData=0\r\nDumpPath=/tmp/\r\n";
    std::string upper = file;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct LoadCase {
        std::string command;
        int status;
    };
    const LoadCase loads[] = {
        {"LOAD", 1}, {"LOAD ", 1}, {"LOAD    ", 1}, {"LOAD " + upper, 1}, {"LOAD " + file, 0}, {"load " + file, 0}, {"Load   " + file + "  ", 0},
        {"LOAD " + program.Folder().Path() + "/Params", 1},
    };
    for (const LoadCase& c : loads)
        EXPECT_EQ(program.Client({"System", "execute", c.command}).status, c.status) << c.command;
    EXPECT_EQ(program.Errors().find("Failed to load"), std::string::npos) << program.Errors();

    // SELECT on a page topic, in any case, and nothing after it.
    const struct {
        const char* topic;
        const char* command;
        int status;
    } selects[] = {
        {"Options", "SELECT", 0}, {"options", "select", 0}, {"Measurement Parameters", "Select", 0}, {"Options", "SELECT x", 1},
        {"Options", "SELECTED", 1}, {"Options", "  SELECT", 1}, {"System", "SELECT", 1},
    };
    for (const auto& c : selects)
        EXPECT_EQ(program.Client({c.topic, "execute", c.command}).status, c.status) << c.topic << " " << c.command;

    // Pokes: neither System nor Options takes one, nor a page without items.
    EXPECT_EQ(program.Client({"System", "poke", "Topics", "x"}).status, 1);
    EXPECT_EQ(program.Client({"Options", "poke", "DumpPath", "/tmp"}).status, 1);
    EXPECT_EQ(program.Client({"Spatial Distribution", "poke", "Anything", "1|2"}).status, 1);
    // A page gives no data.
    EXPECT_EQ(program.Client({"Options", "request", "DumpPath"}).status, 1);

    // The Primary File page takes its items.
    const std::string table = std::string(ZENTRAFEL_TEST_DATA) + "/../data/fixtures/incidents.dbf";
    const std::string layers = std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/shapefile/";
    const std::string polygons = layers + "polygons.shp", pointz = layers + "pointz.shp";
    const struct {
        const char* item;
        std::string value;
        int status;
        std::string reason; // the client's standard error (empty: none)
    } pokes[] = {
        {"File", "AddDbfFile|" + table, 0, ""},
        // A file that does not exist is refused with its reason, as Compute is.
        {"file", "AddDbfFile|" + program.Folder().Path() + "/none.dbf", 1,
            "zentrafel-dde: The file " + program.Folder().Path() + "/none.dbf does not exist.\n"},
        {"Intensity", table + "|INTENS", 0, ""},
        {"Intensity", table + "|NO_SUCH_COLUMN", 1, "zentrafel-dde: not processed\n"},
        {"Colour", "red", 1, "zentrafel-dde: not processed\n"},
        {"File", "", 1, "zentrafel-dde: not processed\n"},
        // A text file that does not exist is refused, as a table is.
        {"File", "AddTextFile|" + program.Folder().Path() + "/none.txt|3|,|0", 1,
            "zentrafel-dde: The file " + program.Folder().Path() + "/none.txt does not exist.\n"},
        {"File", "AddTextFile|" + program.Folder().Path() + "/session.zs|3|,|0", 0, ""},
        // A shapefile of other shapes than points is refused with the reason;
        // one of points with Z is taken.
        {"File", "AddShpFile|" + polygons, 1,
            "zentrafel-dde: '" + polygons
                + "' holds polygons, not points: a data file of incidents is a point layer.\n"},
        {"File", "AddShpFile|" + pointz, 0, ""},
    };
    for (const auto& c : pokes) {
        const ClientRun poked = program.Client({"Primary File", "poke", c.item, c.value});
        EXPECT_EQ(poked.status, c.status) << c.item << " " << c.value;
        EXPECT_EQ(poked.err, c.reason) << c.item << " " << c.value;
    }
    // The program showed none of these refusals.
    EXPECT_EQ(program.Errors().find(noPrimary), std::string::npos) << program.Errors();

    // With points to read, Compute is pressed (and says that no routine is ticked).
    const std::string points = std::string(ZENTRAFEL_TEST_DATA) + "/../data/fixtures/incidents.shp";
    EXPECT_EQ(program.Client({"Primary File", "poke", "File", "RemoveAll"}).status, 0);
    EXPECT_EQ(program.Client({"Primary File", "poke", "File", "AddShpFile|" + points}).status, 0);
    EXPECT_EQ(program.Client({"Primary File", "poke", "X", points + "|X"}).status, 0);
    EXPECT_EQ(program.Client({"Primary File", "poke", "Y", points + "|Y"}).status, 0);
    EXPECT_EQ(program.Client({"System", "execute", "compute"}).status, 0);
    EXPECT_TRUE(program.WaitForError("\"No routine was selected.\" answered ok")) << program.Errors();

    EXPECT_EQ(program.Client({"System", "execute", "quit now"}).status, 0);
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
}

TEST(DdeProgram, ASecondCopyLeavesTheLiveServiceAlone)
{
    RunningProgram program;
    ASSERT_TRUE(program.WaitForService()) << program.Errors();

    // A second copy with the same runtime folder ends by its own script.
    std::ofstream(program.Folder() / "second.zs") << "quit\n";
    std::vector<std::string> env = program.Env();
    env.push_back("ZENTRAFEL_SCRIPT=" + (program.Folder() / "second.zs"));
    Process second;
    ASSERT_TRUE(second.Start({kProgram}, env, program.Folder() / "second.out", program.Folder() / "second.err"));
    EXPECT_EQ(second.Wait(30000), 0) << ReadFileBytes(program.Folder() / "second.err");
    EXPECT_NE(ReadFileBytes(program.Folder() / "second.err").find("another running copy"), std::string::npos);

    EXPECT_TRUE(Exists(program.SocketPath()));
    EXPECT_EQ(program.Client({"System", "request", "SysItems"}).status, 0);
    EXPECT_EQ(program.Client({"System", "execute", "quit"}).status, 0);
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
}

TEST(DdeProgram, AConnectingClientClosesTheSplash)
{
    // No script: the splash stays its 20 seconds unless a client closes it.
    RunningProgram program(false);
    ASSERT_TRUE(program.WaitForService()) << program.Errors();
    const auto start = Clock::now();
    // "quit" is acknowledged once the main window is there to be closed.
    bool quitAccepted = false;
    while (!quitAccepted && Clock::now() - start < std::chrono::seconds(10)) {
        quitAccepted = program.Client({"System", "execute", "quit"}).status == 0;
        if (!quitAccepted)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(quitAccepted);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // Nobody is there to answer "Exit program?": the program ends without
    // asking (an unattended driver does not hang on it).
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
    EXPECT_FALSE(Exists(program.SocketPath()));
}

TEST(DdeProgram, ClientArguments)
{
    TestFolder folder;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{}, 64}, {{"System", "fly"}, 64}, {{"--help"}, 64},
        // No program listens at the socket.
        {{"--socket", folder / "none.sock", "System", "request", "Topics"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kClient};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process client;
        ASSERT_TRUE(client.Start(argv, {"XDG_RUNTIME_DIR=" + folder.Path()}, folder / "out", folder / "err"));
        EXPECT_EQ(client.Wait(10000), c.status) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(DdeProgram, AnOpenConversationDoesNotKeepTheProgramFromEnding)
{
    RunningProgram program;
    ASSERT_TRUE(program.WaitForService()) << program.Errors();
    Process client;
    const std::string out = program.Folder() / "holder.out";
    ASSERT_TRUE(client.Start({kClient, "System"}, program.Env(), out, program.Folder() / "holder.err", true));
    ASSERT_TRUE(WaitForFileText(out, "CONNECTED\n"));
    ASSERT_TRUE(client.Write("execute quit\n"));
    EXPECT_TRUE(WaitForFileText(out, "CONNECTED\nACK\n"));
    const auto asked = Clock::now();
    EXPECT_EQ(program.Program().Wait(30000), 0) << program.Errors();
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30));
    // The client learns that the conversation has ended at its next step.
    ASSERT_TRUE(client.Write("request Status\n"));
    EXPECT_EQ(client.Wait(10000), 2);
}

TEST(DdeProgram, AnotherUserWhoTakesTheSocketsNameFirstGetsNothing)
{
    if (!ForeignSocket::CanSwitchUsers() || !Exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "acting as two other users needs root and setpriv; this test runs as uid " << ::getuid();
    // Without a runtime folder the program and its client look for the
    // service in the temporary folder, which every user shares. There a user
    // binds the name of the service of the user "nobody" (65534) first.
    const uid_t nobody = 65534;
    TestFolder shared;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    TestFolder home;
    ASSERT_EQ(::chown(home.Path().c_str(), nobody, nobody), 0);
    std::ofstream(home / "session.zs") << "# the client drives this session\n";
    // The other user's processes start in its home folder: the test's own
    // folder may be closed to them.
    auto asNobody = [&](std::vector<std::string> command) {
        std::vector<std::string> argv
            = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env", "-C",
                home.Path(), "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + shared.Path(), "HOME=" + home.Path()};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    };
    // The other user must reach the program and the client: a checkout in a
    // folder only its owner may enter (a clone in a private temporary folder,
    // or under /root) is out of its reach. Then copies in the shared folder
    // are run (both need only the system's libraries; a library out of the
    // other user's reach shows as not found), and the test is skipped when
    // those cannot be run either.
    auto nobodyCanRun = [&](const std::string& path, std::string& why) {
        Process check;
        if (!check.Start(asNobody({"/usr/bin/test", "-x", path}), {}, home / "check.out", home / "check.err")
            || check.Wait(10000) != 0) {
            why = path + " cannot be run by the user nobody (a folder on its way is closed to other users)";
            return false;
        }
        if (!Exists("/usr/bin/ldd"))
            return true;
        Process libraries;
        if (!libraries.Start(asNobody({"/usr/bin/ldd", path}), {}, home / "ldd.out", home / "ldd.err")
            || libraries.Wait(10000) != 0 || ReadFileBytes(home / "ldd.out").find("not found") != std::string::npos) {
            why = path + " needs libraries the user nobody cannot reach: " + ReadFileBytes(home / "ldd.out")
                + ReadFileBytes(home / "ldd.err");
            return false;
        }
        return true;
    };
    // The shared and the home folder lie in the temporary folder, which
    // must be open to other users.
    {
        Process reach;
        if (!reach.Start(asNobody({"/usr/bin/true"}), {}, home / "reach.out", home / "reach.err")
            || reach.Wait(10000) != 0)
            GTEST_SKIP() << "the temporary folder " << GetTemporaryFolder()
                         << " is out of the reach of other users; this test needs one they may enter ("
                         << ReadFileBytes(home / "reach.err") << ")";
    }
    std::string programPath = kProgram;
    std::string clientPath = kClient;
    std::string why;
    if (!nobodyCanRun(programPath, why) || !nobodyCanRun(clientPath, why)) {
        const std::string copies = shared / "programs";
        ASSERT_EQ(::mkdir(copies.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(copies.c_str(), 0755), 0);
        programPath = copies + "/zentrafel";
        clientPath = copies + "/zentrafel-dde";
        for (const auto& [from, to] : {std::pair {kProgram, programPath}, std::pair {kClient, clientPath}}) {
            std::error_code error;
            ASSERT_TRUE(std::filesystem::copy_file(from, to, error)) << from << ": " << error.message();
            ASSERT_EQ(::chmod(to.c_str(), 0755), 0);
        }
        std::string copyWhy;
        if (!nobodyCanRun(programPath, copyWhy) || !nobodyCanRun(clientPath, copyWhy))
            GTEST_SKIP() << "the user nobody cannot run the program: " << why << "; nor copies: " << copyWhy;
    }
    ForeignSocket squatter;
    ASSERT_TRUE(squatter.Start(shared / "zentrafel-65534.sock"));
    Process program;
    ASSERT_TRUE(program.Start(asNobody({"QT_QPA_PLATFORM=offscreen", "ZENTRAFEL_CONFIG_DIR=" + (home / "config"),
                                  "ZENTRAFEL_SCRIPT=" + (home / "session.zs"), programPath}),
        {}, home / "program.out", home / "program.err"));
    // The program serves in a folder of its own, which only it may enter.
    const std::string folder = shared / "zentrafel-65534";
    const std::string socket = folder + "/zentrafel-65534.sock";
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!Exists(socket) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Exists(socket)) << ReadFileBytes(home / "program.err");
    struct stat st { };
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Its client finds the program, not the other user's socket.
    Process client;
    ASSERT_TRUE(client.Start(
        asNobody({clientPath, "System", "request", "Topics"}), {}, home / "client.out", home / "client.err"));
    EXPECT_EQ(client.Wait(30000), 0) << ReadFileBytes(home / "client.err");
    EXPECT_EQ(ReadFileBytes(home / "client.out").rfind("System,Primary File,", 0), 0u)
        << ReadFileBytes(home / "client.out");
    EXPECT_EQ(squatter.Received(), "");
    EXPECT_EQ(ReadFileBytes(home / "program.err").find("DDE error"), std::string::npos)
        << ReadFileBytes(home / "program.err");

    // Pointed at the other user's socket, the client says whose it is and
    // tells it nothing.
    Process pointed;
    ASSERT_TRUE(pointed.Start(
        asNobody({clientPath, "--socket", shared / "zentrafel-65534.sock", "System", "request", "Topics"}), {},
        home / "pointed.out", home / "pointed.err"));
    EXPECT_EQ(pointed.Wait(30000), 2);
    EXPECT_NE(ReadFileBytes(home / "pointed.err").find("is served by another user (uid 12345)"), std::string::npos)
        << ReadFileBytes(home / "pointed.err");
    EXPECT_EQ(ReadFileBytes(home / "pointed.out"), "");
    EXPECT_EQ(squatter.Received(), "");
}
