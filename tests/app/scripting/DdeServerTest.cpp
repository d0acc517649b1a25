// The scripting service inside the program: conversations, commands, pokes
// and requests on the server, the wire format, and the service thread with
// a client talking over the socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dde/DdeProtocol.h"
#include "app/scripting/DdeServer.h"
#include "app/setup/OptionsPage.h"
#include "app/shell/MainApp.h"
#include "app/shell/MainDlg.h"
#include "app/shell/PlaceholderPage.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/DescriptorsUsedUp.h"
#include "tests/support/ForeignSocket.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

extern char** environ;

namespace {
// A page that takes the poke "Accept", gives "Value" on request and says
// which thread it was asked on.
class PokePage : public CPlaceholderPage {
public:
    using CPlaceholderPage::CPlaceholderPage;

    int ApplyDdeItem(const CDdePokeItem& item) override
    {
        onUiThread = IsUiThread();
        pokedItem = item.GetItem();
        fields = item.GetFields();
        history.push_back(item.GetItem() + ":" + std::to_string(item.GetFieldCount()));
        return CDdePokeItem::EqualNoCase(item.GetItem(), "Accept") ? 7 : 0;
    }
    bool DdeRequest(const std::string& item, std::string& text) override
    {
        text = item == "Value" ? "42" : "";
        return item == "Value";
    }
    void GetDdeItemHelp(std::string& text) override { text = "    Accept\n    Value"; }

    std::atomic<bool> onUiThread{false};
    std::string pokedItem;
    std::vector<std::string> fields;
    std::vector<std::string> history; // item:field count of every poke
};

PokePage* g_pokePage = nullptr;

class DdeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFolder(m_registry.Path());
        m_previous = SetCommonDialogs(&dialogs);
        CMainDlg::SetPageFactory("Primary File", [](CMainDlg* owner, unsigned id, const std::string& title) -> std::unique_ptr<CChildDlg> {
            auto page = std::make_unique<PokePage>(id, title, owner);
            g_pokePage = page.get();
            return page;
        });
        dlg = std::make_unique<CMainDlg>();
    }
    void TearDown() override
    {
        dlg.reset();
        g_pokePage = nullptr;
        SetCommonDialogs(m_previous);
        CMainDlg::ClearPageFactories();
        SetRegistryFolder(std::string());
    }

    // A confirmed conversation on the topic; 0 when refused.
    static HCONV Open(CDdeServer& server, const std::string& topic, HCONV handle)
    {
        if (server.Dispatch(XTYP_CONNECT, 0, 0, topic, "Zentrafel", "", 0, 0).value == 0)
            return 0;
        if (server.Dispatch(XTYP_CONNECT_CONFIRM, 0, handle, topic, "Zentrafel", "", 0, 0).value == 0)
            return 0;
        return handle;
    }
    static bool Execute(CDdeServer& server, HCONV conversation, const std::string& topic, const std::string& command)
    {
        return server.Dispatch(XTYP_EXECUTE, CF_TEXT, conversation, topic, "", MakeDdeData(command, CF_TEXT), 0, 0).value == DDE_FACK;
    }

    TestFolder m_registry;
    TestFolder folder;
    ScriptedDialogs dialogs;
    CommonDialogs* m_previous = nullptr;
    std::unique_ptr<CMainDlg> dlg;
};
} // namespace

TEST(DdeErrors, NamesWithoutTheirPrefix)
{
    EXPECT_EQ(DdeErrorName(0), "NO_ERROR");
    EXPECT_EQ(DdeErrorName(DMLERR_ADVACKTIMEOUT), "ADVACKTIMEOUT");
    EXPECT_EQ(DdeErrorName(DMLERR_BUSY), "BUSY");
    EXPECT_EQ(DdeErrorName(DMLERR_NOTPROCESSED), "NOTPROCESSED");
    EXPECT_EQ(DdeErrorName(DMLERR_SYS_ERROR), "SYS_ERROR");
    EXPECT_EQ(DdeErrorName(DMLERR_UNFOUND_QUEUE_ID), "UNFOUND_QUEUE_ID");
    EXPECT_EQ(DdeErrorName(0x3FFF), "UNKNOWN");
    EXPECT_EQ(DdeErrorName(0x4012), "UNKNOWN");
}

TEST(DdeProtocol, FieldsLinesAndFormats)
{
    const std::string bytes = std::string("a\tb\\c\nd\re") + '\0' + "f";
    EXPECT_EQ(EscapeField(bytes), "a\\tb\\\\c\\nd\\re\\0f");
    EXPECT_EQ(UnescapeField(EscapeField(bytes)), bytes);
    EXPECT_EQ(JoinFields({"POKE", "X Y", "1", "p|q"}), "POKE\tX Y\t1\tp|q\n");
    EXPECT_EQ(SplitFields("POKE\tX Y\t\tp\\tq"), (std::vector<std::string>{"POKE", "X Y", "", "p\tq"}));
    EXPECT_EQ(DdeFormatFromName("text"), CF_TEXT);
    EXPECT_EQ(DdeFormatFromName("UNICODETEXT"), CF_UNICODETEXT);
    EXPECT_EQ(DdeFormatFromName("13"), CF_UNICODETEXT);
    EXPECT_EQ(DdeFormatFromName("BITMAP"), 0u);
}

TEST(DdeProtocol, DataHandlesInTextAndUnicodeText)
{
    EXPECT_EQ(MakeDdeData("AB", CF_TEXT), std::string("AB\0", 3));
    EXPECT_EQ(MakeDdeData("AB", CF_UNICODETEXT), std::string("A\0B\0\0\0", 6));
    EXPECT_EQ(MakeDdeData("AB", 2), "");
    // Text up to its first NUL, or the end.
    EXPECT_EQ(ReadDdeData(std::string("ab\0cd", 5), CF_TEXT), "ab");
    EXPECT_EQ(ReadDdeData("abc", CF_TEXT), "abc");
    EXPECT_EQ(ReadDdeData("", CF_TEXT), "");
    EXPECT_EQ(ReadDdeData(std::string("h\0i\0\0\0x\0", 8), CF_UNICODETEXT), "hi");
    // Characters beyond ASCII, one beyond the basic plane among them.
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::string wide = MakeDdeData(text, CF_UNICODETEXT);
    EXPECT_EQ(wide.size(), (4 + 1 + 1 + 1 + 2 + 1) * 2u);
    EXPECT_EQ(wide.substr(6, 2), std::string("\xE9\0", 2));
    EXPECT_EQ(wide.substr(10, 2), std::string("\xAC\x20", 2));
    EXPECT_EQ(ReadDdeData(wide, CF_UNICODETEXT), text);
    // A byte that is no UTF-8 becomes the replacement character.
    EXPECT_EQ(Utf8ToUtf16Le("\xFF"), std::string("\xFD\xFF", 2));
}

TEST(DdeProtocol, SocketPathInTheRuntimeFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    const std::string uid = std::to_string(::getuid());
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77/", 1);
    EXPECT_EQ(DdeSocketFolder(), "/run/user/77");
    EXPECT_EQ(DdeSocketPath(), "/run/user/77/zentrafel-" + uid + ".sock");
    // Without a runtime folder the socket gets a folder of its own inside
    // the temporary folder, which every user shares.
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DdeSocketFolder(), GetTemporaryFolder() + "/zentrafel-" + uid);
    EXPECT_EQ(DdeSocketPath(), GetTemporaryFolder() + "/zentrafel-" + uid + "/zentrafel-" + uid + ".sock");
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

TEST(DdeSocketFolder, OnlyAFolderOfThisUserAloneIsFit)
{
    TestFolder folder;
    const std::string made = folder / "made";
    const std::string open = folder / "open";
    const std::string group = folder / "group";
    const std::string link = folder / "link";
    const std::string file = folder / "file";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(group.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(group.c_str(), 01770), 0);
    ASSERT_EQ(::symlink(folder.Path().c_str(), link.c_str()), 0);
    std::ofstream(file) << "x";
    struct Case {
        std::string folder;
        std::string reason; // empty: fit
    };
    const Case cases[] = {
        {made, ""},
        {made, ""}, // made already: still fit
        {open, "is open to other users (mode 0755); only its owner may use it (mode 0700)"},
        {group, "is open to other users (mode 1770)"},
        {link, "is a link, not a folder of its own"},
        {file, "is not a folder"},
        {folder / "no/such", std::string("cannot be made: ") + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        const std::string reason = PrepareDdeSocketFolder(c.folder);
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "") << c.folder;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.folder << ": " << reason;
            EXPECT_NE(reason.find(c.folder), std::string::npos) << reason;
        }
    }
    struct stat st { };
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // What the link points to was not changed.
    ASSERT_EQ(::stat(folder.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(DdeSocketFolder, AFolderOfAnotherUserIsRefused)
{
    if (!ForeignSocket::CanSwitchUsers())
        GTEST_SKIP() << "giving a folder to another user needs root; this test runs as uid " << ::getuid();
    TestFolder folder;
    const std::string taken = folder / "taken";
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), ForeignSocket::kOtherUser, ForeignSocket::kOtherUser), 0);
    const std::string reason = PrepareDdeSocketFolder(taken);
    EXPECT_NE(reason.find("the folder " + taken + " belongs to another user (uid 12345), not to this one (uid "
                  + std::to_string(::getuid()) + ")"),
        std::string::npos)
        << reason;
}

TEST(DdeClientConnect, AServerOfAnotherUserIsNotTalkedTo)
{
    if (!ForeignSocket::CanSwitchUsers())
        GTEST_SKIP() << "acting as a second user needs root; this test runs as uid " << ::getuid();
    // Another user took the name in a folder everyone may write to.
    TestFolder shared;
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    const std::string path = shared / "zentrafel.sock";
    ForeignSocket squatter;
    ASSERT_TRUE(squatter.Start(path));
    CDdeClient client;
    EXPECT_EQ(client.Connect("System", path), CDdeClient::Result::Foreign);
    EXPECT_NE(
        client.GetError().find("the socket " + path + " is served by another user (uid 12345)"), std::string::npos)
        << client.GetError();
    EXPECT_FALSE(client.IsConnected());
    // Nothing was said to it.
    EXPECT_EQ(squatter.Received(), "");
}

TEST_F(DdeServerTest, OneConversationPendingThenConfirmed)
{
    CDdeServer server(nullptr, dlg.get(), false);
    ASSERT_EQ(server.GetTopics().size(), 29u);
    EXPECT_EQ(server.GetTopics()[0], "System");
    EXPECT_EQ(server.GetTopics()[1], "Primary File");
    EXPECT_EQ(server.GetTopics()[28], "Options");

    EXPECT_FALSE(server.Connect("System", "Other", false));
    EXPECT_FALSE(server.Connect("No Such Page", "Zentrafel", false));
    EXPECT_TRUE(server.Connect("system", "zentrafel", true));
    // One pending at a time.
    EXPECT_FALSE(server.Connect("Options", "Zentrafel", true));
    // The confirmation must match the pending one's instance flag.
    EXPECT_FALSE(server.ConnectConfirm("System", "Zentrafel", 5, false));
    EXPECT_TRUE(server.ConnectConfirm("System", "Zentrafel", 5, true));
    EXPECT_EQ(server.GetConfirmedCount(), 1);
    EXPECT_FALSE(server.Connect("Options", "Zentrafel", false));
    EXPECT_FALSE(server.ConnectConfirm("Options", "Zentrafel", 6, false));

    const DdeReply status = server.Dispatch(XTYP_REQUEST, CF_TEXT, 5, "System", "Status", "", 0, 0);
    ASSERT_TRUE(status.data);
    EXPECT_EQ(*status.data, std::string("Busy\0", 5));

    server.Disconnect(5);
    EXPECT_EQ(server.GetConfirmedCount(), 0);
    server.Disconnect(5);
    EXPECT_EQ(server.GetConfirmedCount(), 0);
    // The handle is gone with its conversation.
    EXPECT_FALSE(server.Dispatch(XTYP_REQUEST, CF_TEXT, 5, "System", "Status", "", 0, 0).data);
    EXPECT_EQ(Open(server, "Options", 9), 9u);
    EXPECT_EQ(server.Dispatch(XTYP_ADVSTART, CF_TEXT, 9, "Options", "x", "", 0, 0).value, 0u);
}

TEST_F(DdeServerTest, LoadKeepsTheFileNameAndReportsTheLoad)
{
    CDdeServer server(nullptr, dlg.get(), false);
    const HCONV conversation = Open(server, "System", 1);
    ASSERT_NE(conversation, 0u);
    ::mkdir((folder / "Mixed").c_str(), 0700);
    const std::string file = folder / "Mixed/Run.Param";
    std::ofstream(file) << "[Options]\r\nDumpSimData=1\r\nDumpPath=/data/Dumps/\r\n";
    ASSERT_FALSE(dlg->GetOptionsPage()->m_bDumpSimData);

    EXPECT_FALSE(Execute(server, conversation, "System", "LOAD"));
    EXPECT_FALSE(Execute(server, conversation, "System", "LOAD  \t "));
    EXPECT_FALSE(Execute(server, conversation, "System", "LOAD " + folder.Path() + "/MIXED/RUN.PARAM"));
    EXPECT_FALSE(dlg->GetOptionsPage()->m_bDumpSimData);
    EXPECT_TRUE(Execute(server, conversation, "System", "lOaD  " + file + " "));
    EXPECT_TRUE(dlg->GetOptionsPage()->m_bDumpSimData);
    EXPECT_EQ(dlg->GetOptionsPage()->m_strDumpPath, "/data/Dumps/");
    // Loads are not commands of a page.
    server.Disconnect(conversation);
    EXPECT_FALSE(Execute(server, Open(server, "Options", 2), "Options", "LOAD " + file));
}

TEST_F(DdeServerTest, PokesGoToThePageOfTheTopic)
{
    CDdeServer server(nullptr, dlg.get(), false);
    ASSERT_NE(g_pokePage, nullptr);
    const HCONV conversation = Open(server, "Primary File", 3);
    ASSERT_NE(conversation, 0u);
    auto poke = [&](const std::string& topic, const std::string& item, const std::string& text, unsigned format) {
        return server.Dispatch(XTYP_POKE, format, conversation, topic, item, MakeDdeData(text, format), 0, 0).value;
    };
    EXPECT_EQ(poke("Primary File", "Accept", "|a||b c|", CF_TEXT), DDE_FACK);
    EXPECT_EQ(g_pokePage->pokedItem, "Accept");
    EXPECT_EQ(g_pokePage->fields, (std::vector<std::string>{"a", "b c"}));
    EXPECT_TRUE(g_pokePage->onUiThread);
    EXPECT_EQ(poke("primary file", "ACCEPT", "d\xC3\xA9|e", CF_UNICODETEXT), DDE_FACK);
    EXPECT_EQ(g_pokePage->fields, (std::vector<std::string>{"d\xC3\xA9", "e"}));
    EXPECT_EQ(poke("Primary File", "Other", "1", CF_TEXT), 0u);
    EXPECT_EQ(poke("System", "Accept", "1", CF_TEXT), 0u);
    EXPECT_EQ(poke("Options", "Accept", "1", CF_TEXT), 0u);
    EXPECT_EQ(poke("No Page", "Accept", "1", CF_TEXT), 0u);

    // Requests: the page's own data, in the formats served.
    const DdeReply value = server.Dispatch(XTYP_REQUEST, CF_UNICODETEXT, conversation, "Primary File", "Value", "", 0, 0);
    ASSERT_TRUE(value.data);
    EXPECT_EQ(*value.data, std::string("4\0" "2\0\0\0", 6));
    EXPECT_FALSE(server.Dispatch(XTYP_REQUEST, 2, conversation, "Primary File", "Value", "", 0, 0).data);
    EXPECT_FALSE(server.Dispatch(XTYP_REQUEST, CF_TEXT, conversation, "Primary File", "Other", "", 0, 0).data);
    EXPECT_FALSE(server.Dispatch(XTYP_REQUEST, CF_TEXT, conversation, "Options", "Value", "", 0, 0).data);

    // The page's help is part of the service's.
    const DdeReply help = server.Dispatch(XTYP_REQUEST, CF_TEXT, conversation, "System", "help", "", 0, 0);
    ASSERT_TRUE(help.data);
    EXPECT_NE(help.data->find("  Primary File\n    Accept\n    Value\n  Secondary File\n"), std::string::npos) << *help.data;
}

TEST_F(DdeServerTest, CommandsNeedTheMainDialog)
{
    CDdeServer lonely(nullptr, nullptr, false);
    EXPECT_EQ(lonely.GetTopics(), std::vector<std::string>{"System"});
    const HCONV conversation = Open(lonely, "System", 4);
    ASSERT_NE(conversation, 0u);
    for (const char* command : {"QUIT", "COMPUTE", "LOAD x"})
        EXPECT_FALSE(Execute(lonely, conversation, "System", command)) << command;
    EXPECT_EQ(lonely.Dispatch(XTYP_POKE, CF_TEXT, conversation, "System", "x", MakeDdeData("1", CF_TEXT), 0, 0).value, 0u);
    const DdeReply topics = lonely.Dispatch(XTYP_REQUEST, CF_TEXT, conversation, "System", "Topics", "", 0, 0);
    ASSERT_TRUE(topics.data);
    EXPECT_EQ(*topics.data, std::string("System\0", 7));
}

TEST_F(DdeServerTest, TheServiceThreadServesClientsOverTheSocket)
{
    TestFolder runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ASSERT_TRUE(dlg->Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    SetMainWindow(dlg->GetSafeHwnd());

    // A splash that a connecting client closes.
    CPlainWindow splash;
    ASSERT_TRUE(splash.Create());
    std::atomic<int> closes{0};
    splash.MapMessage(WM_CLOSE, [&](WPARAM, LPARAM) -> LRESULT {
        ++closes;
        return 0;
    });

    auto thread = std::make_unique<CDdeSvrThread>();
    thread->SetMainDialog(dlg.get());
    SetDdeServerThread(thread.get());
    thread->SetSplash(splash.GetSafeHwnd());
    ASSERT_TRUE(thread->CreateThread(true));
    thread->ResumeThread();
    const std::string socket = DdeSocketPath();
    ASSERT_TRUE(PumpUntil([&] {
        struct stat st {};
        return ::stat(socket.c_str(), &st) == 0;
    }));

    std::atomic<bool> done{false};
    std::vector<std::string> failures;
    bool threadWasUi = true;
    std::thread client([&] {
        CDdeClient first, second;
        auto check = [&](bool ok, const char* what) {
            if (!ok)
                failures.push_back(what);
        };
        check(first.Connect("Primary File") == CDdeClient::Result::Ok, "first connects");
        // The first holds the one conversation and spoke just now: busy.
        check(second.Connect("System") == CDdeClient::Result::Busy, "second is told busy");
        check(first.Poke("Accept", "x|y"), "poke accepted");
        check(!first.Poke("Reject", "x"), "poke rejected");
        check(first.Execute("select"), "select");
        check(!first.Execute("select it"), "select with more");
        std::string data;
        check(first.Request("Value", CF_TEXT, data) && data == std::string("42\0", 3), "page request");
        first.Disconnect();
        check(second.Connect("System") == CDdeClient::Result::Ok, "second connects after the first");
        check(second.Request("Formats", CF_UNICODETEXT, data) && data == std::string("T\0E\0X\0T\0\t\0U\0N\0I\0C\0O\0D\0E\0T\0E\0X\0T\0\0\0", 34), "formats");
        threadWasUi = IsUiThread();
        // A client that leaves without saying so ends its conversation too.
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
    client.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_FALSE(threadWasUi);
    ASSERT_NE(g_pokePage, nullptr);
    EXPECT_TRUE(g_pokePage->onUiThread);
    EXPECT_EQ(g_pokePage->history, (std::vector<std::string>{"Accept:2", "Reject:1"}));
    Pump(50);
    EXPECT_GE(closes.load(), 1);
    ASSERT_TRUE(PumpUntil([] { return CDdeServer::Current() && CDdeServer::Current()->GetConfirmedCount() == 0; }));

    StopDdeThread(*thread, 30000);
    EXPECT_TRUE(thread->HasEnded());
    EXPECT_EQ(CDdeServer::Current(), nullptr);
    struct stat st {};
    EXPECT_NE(::stat(socket.c_str(), &st), 0);
    SetDdeServerThread(nullptr);
    SetMainWindow(WindowHandle{});
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(DdeServerTest, AServiceThatCannotListenSaysSoAndTheProgramGoesOn)
{
    // A runtime folder whose socket name does not fit a socket address.
    TestFolder runtime;
    const std::string deep = runtime.Path() + "/" + std::string(120, 'd');
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);

    auto thread = std::make_unique<CDdeSvrThread>();
    thread->SetMainDialog(dlg.get());
    ASSERT_TRUE(thread->CreateThread(true));
    thread->ResumeThread();
    // The thread reports while it holds no lock: the answer comes from here.
    EXPECT_TRUE(PumpUntil([&] { return dialogs.Count("message") == 1; }));
    const auto requests = dialogs.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().text, "DDE error: SYS_ERROR");
    ASSERT_TRUE(PumpUntil([] { return CDdeServer::Current() != nullptr; }));
    EXPECT_FALSE(CDdeServer::Current()->IsRegistered());
    StopDdeThread(*thread, 30000);
    EXPECT_TRUE(thread->HasEnded());
    EXPECT_EQ(CDdeServer::Current(), nullptr);
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(DdeServerTest, ALinkPlantedAtTheLockFileIsNotFollowed)
{
    TestFolder runtime;
    TestFolder elsewhere;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string victim = elsewhere / "victim";
    ASSERT_EQ(::symlink(victim.c_str(), (DdeSocketPath() + ".lock").c_str()), 0);
    {
        CDdeServer server(nullptr, dlg.get(), true);
        server.Initialize();
        EXPECT_FALSE(server.IsRegistered());
        server.Uninitialize();
    }
    struct stat st {};
    EXPECT_NE(::lstat(victim.c_str(), &st), 0) << "the link was followed";
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(DdeServerTest, AServiceWhoseFolderIsOpenToOthersDoesNotStartAndSaysWhy)
{
    TestFolder runtime;
    ASSERT_EQ(::chmod(runtime.Path().c_str(), 0755), 0);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    {
        CDdeServer server(nullptr, dlg.get(), true);
        EXPECT_FALSE(server.IsRegistered());
        server.Uninitialize();
    }
    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text,
        "DDE error: SYS_ERROR\n\nThe scripting service does not start: the folder " + runtime.Path()
            + " is open to other users (mode 0755); only its owner may use it (mode 0700).");
    // Nothing was put there.
    EXPECT_FALSE(FileExists(DdeSocketPath()));
    EXPECT_FALSE(FileExists(DdeSocketPath() + ".lock"));
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

namespace {
// A client on the raw socket, for clients that misbehave.
class RawClient {
public:
    explicit RawClient(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        timeval wait {30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Send(const std::string& bytes) { return m_fd >= 0 && WriteSocketAll(m_fd, bytes); }
    // The next answer line; "<closed>" when the service closed the socket.
    std::string Line()
    {
        std::string line;
        return m_fd >= 0 && ReadSocketLine(m_fd, m_buffer, line) ? line : "<closed>";
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_buffer;
};

// The service thread listening in a runtime folder of its own, with the
// given limits.
class DdeTransportTest : public DdeServerTest {
protected:
    void SetUp() override
    {
        DdeServerTest::SetUp();
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = saved != nullptr;
        m_previousRuntime = saved ? saved : "";
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        m_previousLimits = CDdeServer::GetLimits();
    }
    void Start(const CDdeServer::Limits& limits)
    {
        CDdeServer::SetLimits(limits);
        ASSERT_TRUE(dlg->Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        SetMainWindow(dlg->GetSafeHwnd());
        m_thread = std::make_unique<CDdeSvrThread>();
        m_thread->SetMainDialog(dlg.get());
        SetDdeServerThread(m_thread.get());
        ASSERT_TRUE(m_thread->CreateThread(true));
        m_thread->ResumeThread();
        socket = DdeSocketPath();
        ASSERT_TRUE(PumpUntil([&] {
            struct stat st {};
            return ::stat(socket.c_str(), &st) == 0;
        }));
    }
    void TearDown() override
    {
        if (m_thread) {
            StopDdeThread(*m_thread, 30000);
            EXPECT_TRUE(m_thread->HasEnded());
            SetDdeServerThread(nullptr);
            SetMainWindow(WindowHandle{});
        }
        m_thread.reset();
        CDdeServer::SetLimits(m_previousLimits);
        if (m_hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_previousRuntime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        DdeServerTest::TearDown();
    }
    // Runs the client on a thread of its own while this (the user-interface)
    // thread serves the pages; false when it did not end in time.
    bool RunClient(const std::function<void()>& body, unsigned timeoutMs = 60000)
    {
        std::atomic<bool> done{false};
        std::thread client([&] {
            body();
            done = true;
        });
        const bool ended = PumpUntil([&] { return done.load(); }, timeoutMs);
        client.join();
        return ended;
    }

    std::string socket;

private:
    TestFolder m_runtime;
    bool m_hadRuntime = false;
    std::string m_previousRuntime;
    CDdeServer::Limits m_previousLimits;
    std::unique_ptr<CDdeSvrThread> m_thread;
};
} // namespace

TEST_F(DdeTransportTest, AClientThatNeverReadsIsDisconnectedAndOthersAreServed)
{
    CDdeServer::Limits limits;
    limits.maxQueued = 64 * 1024;
    Start(limits);
    std::string flooder, other, afterwards;
    std::size_t sent = 0;
    ASSERT_TRUE(RunClient([&] {
        RawClient greedy(socket);
        flooder = greedy.Send("CONNECT\tZentrafel\tSystem\n") ? "connected" : "not sent";
        // Requests without ever reading the answers, until the service hangs up.
        ::fcntl(greedy.Fd(), F_SETFL, O_NONBLOCK);
        const std::string request = "REQUEST\tTopics\t1\n";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (std::chrono::steady_clock::now() < end) {
            // Meanwhile another client is answered.
            if (other.empty() && sent >= 100) {
                RawClient second(socket);
                second.Send("REQUEST\tTopics\t1\n");
                other = second.Line();
            }
            const ssize_t n = ::send(greedy.Fd(), request.data(), request.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (n <= 0) {
                flooder = "disconnected";
                break;
            }
            ++sent;
        }
        CDdeClient next;
        afterwards = next.Connect("System") == CDdeClient::Result::Ok ? "connected" : next.GetError();
    }));
    EXPECT_EQ(flooder, "disconnected") << sent << " requests sent";
    EXPECT_EQ(other, "ERROR\tno conversation");
    EXPECT_EQ(afterwards, "connected");
}

TEST_F(DdeTransportTest, LinesLongerThanTheCapAreAnsweredWithAnErrorAndDropped)
{
    CDdeServer::Limits limits;
    limits.maxLine = 1000;
    Start(limits);
    struct Case {
        std::size_t length;
        const char* answer;
    };
    const Case cases[] = {
        {999, "ERROR\tno conversation"},
        {1000, "ERROR\tno conversation"},
        {1001, "ERROR\tthe request is longer than 1000 bytes"},
        {250000, "ERROR\tthe request is longer than 1000 bytes"},
    };
    std::vector<std::string> answers, followers;
    ASSERT_TRUE(RunClient([&] {
        RawClient client(socket);
        for (const Case& c : cases) {
            // Sent in pieces, the way a slow client sends it.
            const std::string line = std::string(c.length, 'X') + "\n";
            for (std::size_t at = 0; at < line.size(); at += 4096)
                client.Send(line.substr(at, 4096));
            answers.push_back(client.Line());
            // The next line is served as usual.
            client.Send("NOSUCH\n");
            followers.push_back(client.Line());
        }
    }));
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answers[i], cases[i].answer) << cases[i].length;
        EXPECT_EQ(followers[i], "ERROR\tno conversation") << cases[i].length;
    }
}

TEST(DdeServiceName, TakesConnectionsFromTheMomentItAppears)
{
    // A client that finds the socket's name connects at once: the name is
    // not there while the socket is bound but not yet listening.
    TestFolder registry, runtime;
    SetRegistryFolder(registry.Path());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string path = DdeSocketPath();
    {
        CMainDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        SetMainWindow(dlg.GetSafeHwnd());
        for (int round = 0; round < 20; ++round) {
            std::atomic<bool> give{false};
            int result = 0, error = 0;
            std::thread watcher([&] {
                struct stat st {};
                while (::stat(path.c_str(), &st) != 0 && !give.load()) {
                }
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                error = errno;
                ::close(fd);
            });
            CDdeSvrThread thread;
            thread.SetMainDialog(&dlg);
            SetDdeServerThread(&thread);
            const bool created = thread.CreateThread(true);
            if (created)
                thread.ResumeThread();
            if (!created || !PumpUntil([&] { struct stat st {}; return ::stat(path.c_str(), &st) == 0; }))
                give = true;
            watcher.join();
            StopDdeThread(thread, 30000);
            SetDdeServerThread(nullptr);
            ASSERT_TRUE(created);
            ASSERT_EQ(result, 0) << "round " << round << ": " << std::strerror(error);
            struct stat st {};
            ASSERT_NE(::stat(path.c_str(), &st), 0) << "the name outlived the service";
        }
        SetMainWindow(WindowHandle{});
    }
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    SetRegistryFolder(std::string());
}

TEST_F(DdeTransportTest, ALineOfTwentyMegabytesIsRefusedWithoutHoldingOthersUp)
{
    Start(CDdeServer::Limits{});
    std::string answer, other;
    ASSERT_TRUE(RunClient([&] {
        RawClient big(socket);
        RawClient small(socket);
        const std::string piece(1024 * 1024, 'X');
        for (int i = 0; i < 20; ++i) {
            big.Send(piece);
            if (i == 10) {
                small.Send("CONNECT\tZentrafel\tSystem\n");
                other = small.Line();
            }
        }
        big.Send("\n");
        answer = big.Line();
    }));
    EXPECT_EQ(answer, "ERROR\tthe request is longer than 1048576 bytes");
    EXPECT_EQ(other, "OK");
}

TEST_F(DdeTransportTest, ASilentConversationEndsAfterTheTimeOut)
{
    CDdeServer::Limits limits;
    limits.idleTimeout = std::chrono::milliseconds(300);
    Start(limits);
    std::string first, afterSilence, second;
    ASSERT_TRUE(RunClient([&] {
        RawClient silent(socket);
        silent.Send("CONNECT\tZentrafel\tSystem\n");
        first = silent.Line();
        // Nothing more: the service hangs up and the conversation is free.
        afterSilence = silent.Line();
        CDdeClient next;
        second = next.Connect("System") == CDdeClient::Result::Ok ? "OK" : next.GetError();
    }));
    EXPECT_EQ(first, "OK");
    EXPECT_EQ(afterSilence, "<closed>");
    EXPECT_EQ(second, "OK");
}

TEST_F(DdeTransportTest, ASilentHolderGivesWayAndOthersAreToldBusyNotRefused)
{
    CDdeServer::Limits limits;
    limits.yieldAfter = std::chrono::milliseconds(1000);
    Start(limits);
    std::string held, busy, wrongName, taken, holderAfter, status;
    ASSERT_TRUE(RunClient([&] {
        // One program takes the conversation and then says nothing.
        RawClient silent(socket);
        silent.Send("CONNECT\tZentrafel\tSystem\n");
        held = silent.Line();
        // Another is told the service is busy, which is not the answer to a
        // wrong service name.
        RawClient other(socket);
        other.Send("CONNECT\tZentrafel\tSystem\n");
        busy = other.Line();
        RawClient wrong(socket);
        wrong.Send("CONNECT\tElsewhere\tSystem\n");
        wrongName = wrong.Line();
        // A client asks again while it is busy; once the holder has been
        // silent for the limit, the holder gives way.
        CDdeClient next;
        const CDdeClient::Result result = next.Connect("System");
        taken = result == CDdeClient::Result::Ok ? "OK" : next.GetError();
        holderAfter = silent.Line();
        std::string data;
        if (next.Request("Status", CF_TEXT, data))
            status = ReadDdeData(data, CF_TEXT);
    }));
    EXPECT_EQ(held, "OK");
    EXPECT_EQ(busy, "BUSY");
    EXPECT_EQ(wrongName, "REFUSED");
    EXPECT_EQ(taken, "OK");
    EXPECT_EQ(holderAfter, "<closed>");
    EXPECT_EQ(status, "Busy");
}

TEST_F(DdeTransportTest, AHundredClientsAtOnceAreAnsweredOrToldBusyNeverNoService)
{
    Start(CDdeServer::Limits{});
    constexpr int kClients = 100;
    std::vector<CDdeClient::Result> results(kClients, CDdeClient::Result::Failed);
    std::vector<std::string> errors(kClients);
    ASSERT_TRUE(RunClient([&] {
        std::vector<std::thread> clients;
        std::atomic<bool> go{false};
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                CDdeClient client;
                results[static_cast<std::size_t>(i)] = client.Connect("System");
                errors[static_cast<std::size_t>(i)] = client.GetError();
                client.Disconnect();
            });
        go = true;
        for (std::thread& t : clients)
            t.join();
    }, 120000));
    int answered = 0;
    for (int i = 0; i < kClients; ++i) {
        const CDdeClient::Result r = results[static_cast<std::size_t>(i)];
        // One conversation at a time: the others are refused by the service
        // (it answered them) or told it is busy.
        EXPECT_TRUE(r == CDdeClient::Result::Ok || r == CDdeClient::Result::Refused || r == CDdeClient::Result::Busy)
            << "client " << i << ": " << errors[static_cast<std::size_t>(i)];
        answered += r == CDdeClient::Result::Ok || r == CDdeClient::Result::Refused;
    }
    EXPECT_GT(answered, 0);
}

TEST(DdeClientConnect, NoProcessHoldingTheNameIsNoServiceAtOnce)
{
    TestFolder folder;
    const std::string path = folder.Path() + "/service";
    CDdeClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("System", path), CDdeClient::Result::NoService);
    EXPECT_NE(client.GetError().find("no service at " + path), std::string::npos) << client.GetError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDdeConnectRetryMs / 2));
    EXPECT_FALSE(DdeServiceIsHeld(path));
    // A lock file nobody holds (a service that ended) is no service either.
    std::ofstream(path + ".lock") << "";
    EXPECT_FALSE(DdeServiceIsHeld(path));
    EXPECT_EQ(client.Connect("System", path), CDdeClient::Result::NoService);
}

TEST(DdeClientConnect, AHeldNameThatTakesNoConnectionIsBusyAfterTheRetries)
{
    TestFolder folder;
    const std::string path = folder.Path() + "/service";
    // A living process holds the name, but its socket takes no connection
    // (a listening socket whose queue is full refuses in the same way).
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // The check is made by another open file description, as another process makes it.
    EXPECT_TRUE(DdeServiceIsHeld(path));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0); // bound, not listening
    CDdeClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("System", path), CDdeClient::Result::Busy);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(client.GetError().find("the service is busy"), std::string::npos) << client.GetError();
    EXPECT_GE(waited, std::chrono::milliseconds(kDdeConnectRetryMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kDdeConnectRetryMs + 3000));
    ::close(sock);
    ::close(lock);
    EXPECT_FALSE(DdeServiceIsHeld(path));
}

TEST(DdeClientConnect, TheServiceListensWithTheSystemsLongestQueue)
{
    int expected = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> expected;
    if (expected <= 0)
        expected = SOMAXCONN;
    EXPECT_EQ(SystemListenBacklog(), expected);
    EXPECT_GT(SystemListenBacklog(), 8);
}

namespace {
// The service's answer to a raw descriptor's request ("<closed>" when it hung up).
std::string AnswerOn(int fd, std::string& buffer)
{
    timeval wait {30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string line;
    return ReadSocketLine(fd, buffer, line) ? line : "<closed>";
}

// Whether the service has closed its end of the connection ("closed"), or
// keeps it without a word ("open"); asked without waiting.
std::string ConnectionState(int fd)
{
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n == 0)
        return "closed";
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return "open";
    return n < 0 ? std::string("error: ") + std::strerror(errno) : "spoke";
}
} // namespace

TEST_F(DdeTransportTest, ConnectionsThatHoldNoConversationAreKeptToTheLimitTheOldestSilentClosedFirst)
{
    CDdeServer::Limits limits;
    limits.maxWithoutConversation = 8;
    Start(limits);
    constexpr int kSilent = 20;
    const std::uint64_t closedBefore = CDdeServer::GetTransportCounts().idleClosed;
    std::vector<std::string> states;
    std::string served, request;
    ASSERT_TRUE(RunClient([&] {
        // A client opens connections and says nothing on them.
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < kSilent; ++i)
            silent.push_back(std::make_unique<RawClient>(socket));
        // A program that speaks is served; the service took the silent ones
        // before it (connections are taken in the order they came).
        RawClient speaker(socket);
        speaker.Send("CONNECT\tZentrafel\tSystem\n");
        served = speaker.Line();
        speaker.Send("REQUEST\tStatus\t1\n");
        request = speaker.Line();
        for (const auto& client : silent)
            states.push_back(ConnectionState(client->Fd()));
    }));
    EXPECT_EQ(served, "OK");
    EXPECT_EQ(request, std::string("DATA\tBusy\\0"));
    // With the speaker, 21 connections held no conversation: the 13 silent
    // longest were closed, the newest 7 are kept.
    std::vector<std::string> expected(kSilent, "closed");
    std::fill(expected.begin() + 13, expected.end(), "open");
    EXPECT_EQ(states, expected);
    EXPECT_EQ(CDdeServer::GetTransportCounts().idleClosed - closedBefore, 13u);
}

// A client that connects and sends its CONNECT at once is served, however
// late the service reads it: a connection beyond the limit closes one that
// has sent nothing, never one whose request waits unread. The order in which
// the service meets the connections is fixed here, whatever the machine's
// load: it is held on another program's request (a page's answer, which
// this thread gives) while the two connections queue, and takes them one a
// round once it goes on, the speaker first, its line read only the round
// after (the round that takes the silent one).
TEST_F(DdeTransportTest, AConnectionWhoseRequestIsNotReadYetIsNotClosedAsSilent)
{
    CDdeServer::Limits limits;
    limits.maxWithoutConversation = 1;
    Start(limits);
    const std::uint64_t closedBefore = CDdeServer::GetTransportCounts().idleClosed;
    RawClient holder(socket);
    std::string connected;
    ASSERT_TRUE(RunClient([&] {
        holder.Send("CONNECT\tZentrafel\tPrimary File\n");
        connected = holder.Line();
    }));
    ASSERT_EQ(connected, "OK");
    // Answered only once this thread handles its events again.
    ASSERT_TRUE(holder.Send("REQUEST\tValue\t1\n"));
    RawClient speaker(socket);
    ASSERT_TRUE(speaker.Send("CONNECT\tZentrafel\tSystem\n"));
    RawClient silent(socket);
    std::string value, answer;
    ASSERT_TRUE(RunClient([&] {
        value = holder.Line();
        answer = speaker.Line();
    }));
    EXPECT_EQ(value, "DATA\t42\\0");
    // Served: told that the conversation is held, not closed.
    EXPECT_EQ(answer, "BUSY");
    EXPECT_EQ(CDdeServer::GetTransportCounts().idleClosed - closedBefore, 1u);
    if (answer == "BUSY") {
        EXPECT_EQ(silent.Line(), "<closed>");
    }
}

// Of the connections beyond the limit, the one silent longest goes first,
// whether it has begun a line or sent nothing at all; a connection just
// taken, whose client may not have had the time to speak, is not the one.
// Here one connection begins a line, a later one says nothing, and a third
// comes while the service is held on the holder's request: the one with the
// begun line goes, and the one just taken is served once it speaks. Each
// connection is taken, and the begun line read, before the next comes (three
// answers to the holder after each).
TEST_F(DdeTransportTest, TheConnectionSilentLongestIsClosedNotOneJustTaken)
{
    CDdeServer::Limits limits;
    limits.maxWithoutConversation = 2;
    Start(limits);
    RawClient holder(socket);
    std::unique_ptr<RawClient> begun, quiet;
    std::vector<std::string> answers;
    ASSERT_TRUE(RunClient([&] {
        holder.Send("CONNECT\tZentrafel\tPrimary File\n");
        answers.push_back(holder.Line());
        begun = std::make_unique<RawClient>(socket);
        begun->Send("REQ");
        for (int i = 0; i < 3; ++i) {
            holder.Send("REQUEST\tValue\t1\n");
            answers.push_back(holder.Line());
        }
        quiet = std::make_unique<RawClient>(socket);
        for (int i = 0; i < 3; ++i) {
            holder.Send("REQUEST\tValue\t1\n");
            answers.push_back(holder.Line());
        }
    }));
    std::vector<std::string> expected(6, "DATA\t42\\0");
    expected.insert(expected.begin(), "OK");
    ASSERT_EQ(answers, expected);
    const std::uint64_t closedBefore = CDdeServer::GetTransportCounts().idleClosed;
    ASSERT_TRUE(holder.Send("REQUEST\tValue\t1\n"));
    RawClient fresh(socket);
    std::string value;
    ASSERT_TRUE(RunClient([&] { value = holder.Line(); }));
    EXPECT_EQ(value, "DATA\t42\\0");
    // The round after the holder's answer takes the fresh connection and
    // closes one.
    EXPECT_TRUE(PumpUntil([&] { return ConnectionState(begun->Fd()) == "closed"; }, 10000))
        << "the connection with the begun line, silent longest, is closed";
    EXPECT_EQ(ConnectionState(quiet->Fd()), "open");
    EXPECT_EQ(ConnectionState(fresh.Fd()), "open");
    EXPECT_EQ(CDdeServer::GetTransportCounts().idleClosed - closedBefore, 1u);
    // The fresh connection speaks and is served.
    std::string served;
    ASSERT_TRUE(RunClient([&] {
        fresh.Send("REQUEST\tValue\t1\n");
        served = fresh.Line();
    }));
    EXPECT_EQ(served, "ERROR\tno conversation");
}

// Run by NoDescriptorLeftTheServiceRestsThenServesAgain in a process of its
// own (it lowers that process's limit of open files).
TEST_F(DdeTransportTest, DISABLED_NoDescriptorLeftInThisProcess)
{
    Start(CDdeServer::Limits {});
    TestFolder files;
    const std::string file = files / "good.param";
    std::ofstream(file) << "[Options]\r\nDumpSimData=1\r\n";
    // One program holds the conversation; another has a socket ready.
    RawClient holder(socket);
    std::string held;
    ASSERT_TRUE(RunClient([&] {
        holder.Send("CONNECT\tZentrafel\tSystem\n");
        held = holder.Line();
    }));
    ASSERT_EQ(held, "OK");
    const int late = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(late, 0);

    DescriptorsUsedUp full;
    ASSERT_TRUE(full.Take());
    // The late client connects (it waits in the listening socket's queue)
    // while the process has no descriptor left to take it.
    const CDdeServer::TransportCounts before = CDdeServer::GetTransportCounts();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    ASSERT_EQ(::connect(late, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_TRUE(WriteSocketAll(late, "NOSUCH\n"));
    ASSERT_TRUE(
        PumpUntil([&] { return CDdeServer::GetTransportCounts().outOfDescriptors > before.outOfDescriptors; }, 30000));
    // The socket side rests between tries rather than calling accept again
    // at once (a loop that spins makes thousands of calls a second); the
    // bound is generous, and a slow machine makes fewer calls, not more.
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t acceptsBefore = CDdeServer::GetTransportCounts().accepts;
    Pump(1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t accepts = CDdeServer::GetTransportCounts().accepts - acceptsBefore;
    EXPECT_LE(static_cast<double>(accepts),
        4.0 + 4.0 * seconds * 1000.0 / static_cast<double>(CDdeServer::kAcceptPause.count()))
        << accepts << " accept calls in " << seconds << " s";

    // The conversation goes on meanwhile, and a load that finds no
    // descriptor says so.
    std::string loadAnswer;
    ASSERT_TRUE(RunClient([&] {
        holder.Send("EXECUTE\tLOAD " + file + "\n");
        loadAnswer = holder.Line();
    }));
    EXPECT_EQ(loadAnswer, "NACK");
    const auto requests = dialogs.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().text,
        "Failed to load parameters from: " + file
            + "\nThe file cannot be read: too many open files. Nothing was changed.");
    EXPECT_FALSE(dlg->GetOptionsPage()->m_bDumpSimData);

    // Once descriptors are free the waiting client is served, and the load
    // works.
    full.Release();
    std::string buffer, lateAnswer, loadAgain;
    ASSERT_TRUE(RunClient([&] {
        lateAnswer = AnswerOn(late, buffer);
        holder.Send("EXECUTE\tLOAD " + file + "\n");
        loadAgain = holder.Line();
    }));
    ::close(late);
    EXPECT_EQ(lateAnswer, "ERROR\tno conversation");
    EXPECT_EQ(loadAgain, "ACK");
    EXPECT_TRUE(dlg->GetOptionsPage()->m_bDumpSimData);
}

TEST(DdeTransportDescriptors, NoDescriptorLeftTheServiceRestsThenServesAgain)
{
    // The test runs in a process of its own: with its descriptors used up a
    // process is no place for other tests.
    TestFolder folder;
    const std::string output = folder / "child.out";
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
        "--gtest_filter=DdeTransportTest.DISABLED_NoDescriptorLeftInThisProcess"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(started, 0) << std::strerror(started);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string log = ReadFileBytes(output);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

// A file far larger than any parameter file is refused at once through the
// service too, before it is read (it ended the program on std::bad_alloc),
// and the client is told its size; nothing changes and no box is shown.
TEST_F(DdeTransportTest, ALoadOfAFileFarLargerThanAParameterFileIsRefusedWithItsSize)
{
    Start(CDdeServer::Limits {});
    const std::string file = folder / "big.param";
    std::ofstream(file) << "[Options]\r\nDumpSimData=1\r\n";
    ASSERT_EQ(::truncate(file.c_str(), off_t(1800) << 20), 0); // sparse: nothing is written
    bool loaded = true;
    std::string reason;
    ASSERT_TRUE(RunClient([&] {
        CDdeClient client;
        if (client.Connect("System") != CDdeClient::Result::Ok)
            return;
        loaded = client.Execute("LOAD " + file);
        reason = client.GetError();
    }));
    EXPECT_FALSE(loaded);
    EXPECT_NE(
        reason.find("The file is 1.9 GB (1887436800 bytes); a parameter file is at most 16 MiB."), std::string::npos)
        << reason;
    EXPECT_FALSE(dlg->GetOptionsPage()->m_bDumpSimData);
    EXPECT_TRUE(dialogs.Requests().empty());
}
