#include "app/scripting/DdeServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/dde/DdeProtocol.h"
#include "app/scripting/DdePokeItem.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"
#include "data/SyncFactories.h"
#include "platform/IniFile.h"
#include "platform/StringTrim.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"

const char* const kDdeSystemTopic = "System";

namespace {
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && Upper(a) == Upper(b);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The process-wide pointer to the one server and its lock. The lock lives as
// long as the process: the service thread may still end after the
// application has deleted its registered locks.
std::atomic<CDdeServer*> g_server {nullptr};
CMutex& ServerPointerLock()
{
    static std::unique_ptr<CMutex> lock = CreateProcessMutex("ZentrafelDDEServer");
    return *lock;
}

std::mutex g_threadMutex;
CDdeSvrThread* g_thread = nullptr;

// Waits for the service thread to take a transaction, a little at a time,
// so that a stopping service does not keep its socket side waiting.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// How long a connection waits for the main window after closing the splash.
constexpr auto kSplashWait = std::chrono::seconds(30);
} // namespace

std::string DdeErrorName(unsigned code)
{
    static const char* const names[] = {
        "ADVACKTIMEOUT",
        "BUSY",
        "DATAACKTIMEOUT",
        "DLL_NOT_INITIALIZED",
        "DLL_USAGE",
        "EXECACKTIMEOUT",
        "INVALIDPARAMETER",
        "LOW_MEMORY",
        "MEMORY_ERROR",
        "NOTPROCESSED",
        "NO_CONV_ESTABLISHED",
        "POKEACKTIMEOUT",
        "POSTMSG_FAILED",
        "REENTRANCY",
        "SERVER_DIED",
        "SYS_ERROR",
        "UNADVACKTIMEOUT",
        "UNFOUND_QUEUE_ID",
    };
    if (code == DMLERR_NO_ERROR)
        return "NO_ERROR";
    if (code >= DMLERR_ADVACKTIMEOUT && code <= DMLERR_UNFOUND_QUEUE_ID)
        return names[code - DMLERR_ADVACKTIMEOUT];
    return "UNKNOWN";
}

std::string DdeSystemHelp()
{
    return "    Topics\n    SysItems\n    ReturnMessage\n    Status\n    Formats\n    Help\n    TopicItemList";
}

// ---------------------------------------------------------------------------
// Conversation

CDdeConversation::CDdeConversation(CDdeServer* server) : m_pServer(server)
{
}

CDdeConversation::~CDdeConversation() = default;

void CDdeConversation::Init(CMainDlg* mainDlg, const std::vector<std::string>& topics, int first, int count)
{
    m_pMainDlg = mainDlg;
    m_topics.clear();
    for (int i = first; i < first + count && i < static_cast<int>(topics.size()); ++i)
        if (i >= 0)
            m_topics.push_back(topics[static_cast<std::size_t>(i)]);
}

bool CDdeConversation::ServesTopic(const std::string& topic) const
{
    for (const std::string& served : m_topics)
        if (EqualNoCase(served, topic))
            return true;
    return false;
}

bool CDdeConversation::LoadParameterFile(const std::string& file)
{
    // The name keeps its case (file names are case-sensitive); a file that is
    // not there, or cannot be read, is not loaded. One far larger than any
    // parameter file is refused at once, its size the reason the client gets.
    m_refusal = ProfileFileSizeRefusal(file);
    return m_refusal.empty() && IsReadableFile(file) && m_pMainDlg->LoadParameters(file);
}

bool CDdeConversation::Execute(const std::string& topic, const std::string& command)
{
    m_refusal.clear();
    if (!m_pMainDlg)
        return false;
    const std::string upper = Upper(command);
    if (EqualNoCase(topic, kDdeSystemTopic)) {
        CMainDlg* mainDlg = m_pMainDlg;
        auto mainWindow = [mainDlg] {
            LRESULT handle = 0;
            CallOnUiThread(
                [mainDlg]() -> LRESULT { return static_cast<LRESULT>(mainDlg->GetSafeHwnd().value); }, &handle);
            return WindowHandle {static_cast<std::uint64_t>(handle)};
        };
        // A program that asks to quit has nobody to answer "Exit program?":
        // the program ends as its Quit button ends it, without the question.
        if (StartsWith(upper, "QUIT"))
            return PostMessage(mainWindow(), WM_COMMAND, MAKEWPARAM(IDC_QUIT, BN_CLICKED));
        if (StartsWith(upper, "COMPUTE")) {
            // A computation the dialog would refuse is refused here, with
            // its reason, rather than acknowledged and then refused on screen.
            std::string refusal;
            CallOnUiThread([mainDlg, &refusal]() -> LRESULT {
                refusal = mainDlg->GetComputeRefusal();
                return 0;
            });
            if (!refusal.empty()) {
                m_refusal = refusal;
                return false;
            }
            return PostMessage(mainWindow(), WM_COMMAND, MAKEWPARAM(IDC_COMPUTE, BN_CLICKED));
        }
        if (StartsWith(upper, "LOAD ")) {
            const std::string file = TrimWhitespace(command.substr(5));
            return !file.empty() && LoadParameterFile(file);
        }
        return false;
    }
    LRESULT done = 0;
    CallOnUiThread(
        [&]() -> LRESULT {
            CChildDlg* page = m_pMainDlg->FindPage(topic);
            return page && page->DdeExecute(upper) ? 1 : 0;
        },
        &done);
    return done != 0;
}

bool CDdeConversation::Poke(const std::string& topic, const std::string& item, const std::string& data, unsigned format)
{
    m_refusal.clear();
    if (!m_pMainDlg || EqualNoCase(topic, kDdeSystemTopic))
        return false;
    const CDdePokeItem poke(item, ReadDdeData(data, format));
    // The page interprets the poke on the user-interface thread, and says
    // why when it does not take it.
    LRESULT result = 0;
    std::string refusal;
    CallOnUiThread(
        [&]() -> LRESULT {
            CChildDlg* page = m_pMainDlg->FindPage(topic);
            const int taken = page ? page->DdePoke(poke) : 0;
            if (page && taken == 0)
                refusal = page->GetDdeRefusal();
            return taken;
        },
        &result);
    m_refusal = refusal;
    return result != 0;
}

std::optional<std::string> CDdeConversation::Request(const std::string& topic, const std::string& item, unsigned format)
{
    if (format != CF_TEXT && format != CF_UNICODETEXT)
        return std::nullopt;
    if (EqualNoCase(topic, kDdeSystemTopic))
        return SystemRequest(item, format);
    if (!m_pMainDlg)
        return std::nullopt;
    std::string text;
    LRESULT given = 0;
    CallOnUiThread(
        [&]() -> LRESULT {
            CChildDlg* page = m_pMainDlg->FindPage(topic);
            return page && page->DdeRequest(item, text) ? 1 : 0;
        },
        &given);
    if (given == 0 || text.empty())
        return std::nullopt;
    return MakeDdeData(text, format);
}

std::optional<std::string> CDdeConversation::SystemRequest(const std::string& item, unsigned format)
{
    const std::string text = SystemText(item);
    if (text.empty())
        return std::nullopt;
    return MakeDdeData(text, format);
}

std::string CDdeConversation::SystemText(const std::string& item) const
{
    if (EqualNoCase(item, "Topics")) {
        std::string text;
        for (std::size_t i = 0; i < m_pServer->GetTopics().size(); ++i)
            text += (i ? "," : "") + m_pServer->GetTopics()[i];
        return text;
    }
    if (EqualNoCase(item, "SysItems")) {
        char text[256];
        std::snprintf(text, sizeof text, "%s, %s, %s, %s, %s, %s, %s", "TopicItemList", "Formats", "Help",
            "ReturnMessage", "Status", "SysItems", "Topics");
        return text;
    }
    if (EqualNoCase(item, "Formats"))
        return "TEXT\tUNICODETEXT";
    if (EqualNoCase(item, "Status"))
        return m_pServer->GetConfirmedCount() >= CDdeServer::kMaxConversations ? "Busy" : "Ready";
    if (EqualNoCase(item, "Help")) {
        std::string text = "The Zentrafel service supports the following topics, items, and respective data\n"
                           "These topics/items can be used in poke/request commands.\n"
                           "Data fields are separated by the vertical bar (|)\n\n";
        const std::vector<std::string>& topics = m_pServer->GetTopics();
        for (std::size_t i = 0; i < topics.size(); ++i) {
            if (topics[i].empty())
                continue;
            text += "  " + topics[i] + "\n";
            std::string help;
            if (i == 0) {
                help = DdeSystemHelp();
            } else if (m_pMainDlg) {
                // Topic i is page i - 1 of the main dialog's list.
                CMainDlg* mainDlg = m_pMainDlg;
                CallOnUiThread([&help, mainDlg, i]() -> LRESULT {
                    if (CChildDlg* page = mainDlg->GetPage(static_cast<int>(i) - 1))
                        page->GetDdeItemHelp(help);
                    return 0;
                });
            }
            if (!help.empty())
                text += help + "\n";
        }
        text += "\nthe following commands (execute)\n  quit\n  compute\n  load <parameter file name>\n\n"
                "and the following data formats:\n  TEXT\n  UNICODETEXT\n\n";
        return text;
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// Server

CDdeServer* CDdeServer::GetServer(CDdeSvrThread* thread, CMainDlg* mainDlg)
{
    {
        std::lock_guard<CMutex> guard(ServerPointerLock());
        if (CDdeServer* server = g_server.load())
            return server;
    }
    // Made without the lock: making it may report an error to the user and
    // wait for the answer.
    std::unique_ptr<CDdeServer> made;
    try {
        made = std::make_unique<CDdeServer>(thread, mainDlg);
    } catch (const std::exception&) {
        return nullptr;
    }
    std::unique_ptr<CDdeServer> surplus;
    CDdeServer* server = nullptr;
    {
        std::lock_guard<CMutex> guard(ServerPointerLock());
        if (!g_server.load())
            g_server = made.release();
        else
            surplus = std::move(made);
        server = g_server.load();
    }
    return server;
}

CDdeServer* CDdeServer::Current()
{
    return g_server.load();
}

void CDdeServer::DestroyServer()
{
    CDdeServer* server = nullptr;
    {
        std::lock_guard<CMutex> guard(ServerPointerLock());
        server = g_server.exchange(nullptr);
    }
    // The server ends without the process-wide lock: its socket side may be
    // handing the thread a last transaction.
    delete server;
}

CDdeServer::CDdeServer(CDdeSvrThread* thread, CMainDlg* mainDlg, bool listen)
    : m_pThread(thread), m_pMainDlg(mainDlg), m_lock(CreateNamedMutex("ZentrafelDDEServer", this)), m_listen(listen)
{
    Initialize();
}

CDdeServer::~CDdeServer()
{
    Uninitialize();
}

bool CDdeServer::Initialize()
{
    // The topics: "System", then every page of the main dialog's list, read
    // on the user-interface thread, which owns the pages.
    m_topics.clear();
    m_topics.push_back(kDdeSystemTopic);
    if (m_pMainDlg) {
        CMainDlg* mainDlg = m_pMainDlg;
        std::vector<std::string> titles;
        CallOnUiThread([mainDlg, &titles]() -> LRESULT {
            for (int i = 0; i < mainDlg->GetPageCount(); ++i)
                titles.push_back(mainDlg->GetPageTitle(i));
            return 0;
        });
        m_topics.insert(m_topics.end(), titles.begin(), titles.end());
    }
    m_bInitialized = true;
    if (m_listen)
        m_bRegistered = StartListening();
    return m_bRegistered || !m_listen;
}

void CDdeServer::Uninitialize()
{
    if (!m_bInitialized)
        return;
    m_bInitialized = false;
    StopListening();
    m_bRegistered = false;
    std::lock_guard<CMutex> guard(*m_lock);
    m_pending.reset();
    m_conversations.clear();
    m_nConfirmed = 0;
}

void CDdeServer::ReportError(unsigned code)
{
    ShowMessageBox(WindowHandle {}, "DDE error: " + DdeErrorName(code), GetApplicationTitle(), MB_OK);
}

void CDdeServer::ReportErrorWithReason(unsigned code, const std::string& reason)
{
    ShowMessageBox(WindowHandle {}, "DDE error: " + DdeErrorName(code) + "\n\n" + reason, GetApplicationTitle(), MB_OK);
}

int CDdeServer::GetConfirmedCount() const
{
    std::lock_guard<CMutex> guard(*m_lock);
    return m_nConfirmed;
}

DdeReply CDdeServer::Dispatch(unsigned type, unsigned format, HCONV conversation, const std::string& topic,
    const std::string& item, const std::string& data, std::uintptr_t data1, std::uintptr_t)
{
    DdeReply reply;
    switch (type) {
    case XTYP_CONNECT:
        if (m_pThread)
            m_pThread->CloseSplash();
        reply.value = Connect(topic, item, data1 != 0) ? 1 : 0;
        break;
    case XTYP_CONNECT_CONFIRM:
        reply.value = ConnectConfirm(topic, item, conversation, data1 != 0) ? 1 : 0;
        break;
    case XTYP_DISCONNECT:
        Disconnect(conversation);
        break;
    case XTYP_EXECUTE:
        reply.value = Execute(conversation, topic, data);
        break;
    case XTYP_POKE:
        reply.value = Poke(conversation, topic, item, data, format);
        break;
    case XTYP_REQUEST:
        reply.data = Request(conversation, topic, item, format);
        break;
    default:
        break;
    }
    return reply;
}

bool CDdeServer::Connect(const std::string& topic, const std::string& service, bool sameInstance)
{
    std::lock_guard<CMutex> guard(*m_lock);
    if (!EqualNoCase(service, kDdeServiceName) || m_nConfirmed >= kMaxConversations || m_pending || !IsTopic(topic))
        return false;
    m_pending = std::make_unique<CDdeConversation>(this);
    m_pending->Init(m_pMainDlg, m_topics, 0, static_cast<int>(m_topics.size()));
    m_pending->SetSameInstance(sameInstance);
    return true;
}

bool CDdeServer::ConnectConfirm(
    const std::string& topic, const std::string& service, HCONV conversation, bool sameInstance)
{
    std::lock_guard<CMutex> guard(*m_lock);
    if (!EqualNoCase(service, kDdeServiceName) || !m_pending || !m_pending->ServesTopic(topic)
        || m_pending->IsSameInstance() != sameInstance)
        return false;
    m_pending->SetHandle(conversation);
    m_conversations[conversation] = std::move(m_pending);
    ++m_nConfirmed;
    return true;
}

void CDdeServer::Disconnect(HCONV conversation)
{
    std::unique_ptr<CDdeConversation> gone;
    std::lock_guard<CMutex> guard(*m_lock);
    auto it = m_conversations.find(conversation);
    if (it == m_conversations.end())
        return;
    gone = std::move(it->second);
    m_conversations.erase(it);
    if (m_nConfirmed > 0)
        --m_nConfirmed;
}

bool CDdeServer::IsTopic(const std::string& topic) const
{
    for (const std::string& name : m_topics)
        if (EqualNoCase(name, topic))
            return true;
    return false;
}

CDdeConversation* CDdeServer::FindConversation(HCONV conversation, const std::string& topic)
{
    std::lock_guard<CMutex> guard(*m_lock);
    auto it = m_conversations.find(conversation);
    if (it == m_conversations.end() || !it->second->ServesTopic(topic))
        return nullptr;
    return it->second.get();
}

// Conversations are created and deleted on this (the service) thread only, so
// the one found stays while it works; the lock is not held while it works,
// because it may wait for the user-interface thread.
std::uintptr_t CDdeServer::Execute(HCONV conversation, const std::string& topic, const std::string& data)
{
    CDdeConversation* found = FindConversation(conversation, topic);
    if (!found)
        return 0;
    return found->Execute(topic, ReadDdeData(data, CF_TEXT)) ? DDE_FACK : 0;
}

std::uintptr_t CDdeServer::Poke(
    HCONV conversation, const std::string& topic, const std::string& item, const std::string& data, unsigned format)
{
    CDdeConversation* found = FindConversation(conversation, topic);
    if (!found)
        return 0;
    return found->Poke(topic, item, data, format) ? DDE_FACK : 0;
}

std::optional<std::string> CDdeServer::Request(
    HCONV conversation, const std::string& topic, const std::string& item, unsigned format)
{
    CDdeConversation* found = FindConversation(conversation, topic);
    if (!found)
        return std::nullopt;
    return found->Request(topic, item, format);
}

// ---------------------------------------------------------------------------
// Transactions from the socket

void CDdeServer::Transaction::Finish(std::vector<std::string> fields)
{
    std::lock_guard<std::mutex> guard(mutex);
    answer = std::move(fields);
    finished = true;
    done.notify_all();
}

void CDdeServer::HandleTransaction(Transaction& t)
{
    const std::vector<std::string>& r = t.request;
    const std::string& verb = r.empty() ? std::string() : r[0];
    if (verb == "CONNECT" && r.size() == 3) {
        if (t.conversation != 0) {
            t.Finish({"ERROR", "a conversation is open"});
            return;
        }
        const std::string& service = r[1];
        const std::string& topic = r[2];
        if (Dispatch(XTYP_CONNECT, 0, 0, topic, service, std::string(), t.sameInstance ? 1 : 0, 0).value == 0) {
            // Our service and topic, refused only because the conversation
            // is held: the client may ask again later.
            const bool held
                = EqualNoCase(service, kDdeServiceName) && IsTopic(topic) && GetConfirmedCount() >= kMaxConversations;
            t.Finish({held ? "BUSY" : "REFUSED"});
            return;
        }
        const HCONV handle = m_nextHandle++;
        if (Dispatch(XTYP_CONNECT_CONFIRM, 0, handle, topic, service, std::string(), t.sameInstance ? 1 : 0, 0).value
            == 0) {
            std::lock_guard<CMutex> guard(*m_lock);
            m_pending.reset();
            t.Finish({"REFUSED"});
            return;
        }
        t.conversation = handle;
        t.Finish({"OK"});
        return;
    }
    if (verb == "DISCONNECT") {
        if (t.conversation != 0)
            Dispatch(XTYP_DISCONNECT, 0, t.conversation, std::string(), std::string(), std::string(), 0, 0);
        t.conversation = 0;
        t.Finish({"BYE"});
        return;
    }
    if (t.conversation == 0) {
        t.Finish({"ERROR", "no conversation"});
        return;
    }
    // The topic is the conversation's: the transport remembers it.
    const std::string& topic = r.back();
    // ACK, or NACK with the program's or the page's reason when it gave one.
    auto answer = [&](const DdeReply& reply) {
        if (reply.value == DDE_FACK) {
            t.Finish({"ACK"});
            return;
        }
        const CDdeConversation* found = FindConversation(t.conversation, topic);
        const std::string reason = found ? found->GetRefusal() : std::string();
        t.Finish(reason.empty() ? std::vector<std::string> {"NACK"} : std::vector<std::string> {"NACK", reason});
    };
    if (verb == "EXECUTE" && r.size() == 3) {
        answer(Dispatch(XTYP_EXECUTE, CF_TEXT, t.conversation, topic, std::string(), MakeDdeData(r[1], CF_TEXT), 0, 0));
        return;
    }
    if (verb == "POKE" && r.size() == 5) {
        answer(Dispatch(XTYP_POKE, DdeFormatFromName(r[2]), t.conversation, topic, r[1], r[3], 0, 0));
        return;
    }
    if (verb == "REQUEST" && r.size() == 4) {
        const DdeReply reply
            = Dispatch(XTYP_REQUEST, DdeFormatFromName(r[2]), t.conversation, topic, r[1], std::string(), 0, 0);
        if (reply.data)
            t.Finish({"DATA", *reply.data});
        else
            t.Finish({"NODATA"});
        return;
    }
    t.Finish({"ERROR", "unknown request"});
}

bool CDdeServer::StartListening()
{
    m_socketPath = DdeSocketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The socket lives in a folder only this user may enter: in a shared
    // one another user could take its name first and answer our clients.
    const std::string unfit = PrepareDdeSocketFolder(DdeSocketFolder());
    if (!unfit.empty()) {
        std::fprintf(stderr, "zentrafel: the scripting service does not start: %s\n", unfit.c_str());
        ReportErrorWithReason(DMLERR_SYS_ERROR, "The scripting service does not start: " + unfit + ".");
        return false;
    }
    if (m_socketPath.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "zentrafel: the service's socket path is too long: %s\n", m_socketPath.c_str());
        ReportError(DMLERR_SYS_ERROR);
        return false;
    }
    // One running copy serves the name: the lock file beside the socket
    // says which. A copy that finds it taken goes on without the service and
    // leaves the other copy's socket alone.
    const std::string lockPath = m_socketPath + ".lock";
    // A symbolic link planted at the lock's name is not followed (it could
    // make the service create or lock a file of the link's choosing).
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "zentrafel: another running copy serves %s; this one goes without the scripting service\n",
            m_socketPath.c_str());
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    // A socket left by a copy that ended without removing it is stale.
    ::unlink(m_socketPath.c_str());
    // The socket is bound under a name aside and renamed into place once it
    // listens: a client that finds the name can connect at once (between
    // bind and listen a connection is refused). A name too long for the
    // aside is bound in place.
    std::string aside = m_socketPath + "~";
    if (aside.size() >= sizeof address.sun_path)
        aside = m_socketPath;
    ::unlink(aside.c_str());
    std::memcpy(address.sun_path, aside.c_str(), aside.size() + 1);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const mode_t previous = ::umask(0077);
    const bool bound
        = m_listenFd >= 0 && ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(m_listenFd, SystemListenBacklog()) != 0
        || (aside != m_socketPath && ::rename(aside.c_str(), m_socketPath.c_str()) != 0)
        || ::pipe2(m_wakeFd, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "zentrafel: the scripting service cannot listen on %s: %s\n", m_socketPath.c_str(),
            std::strerror(errno));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(aside.c_str());
        ::unlink(m_socketPath.c_str());
        ::close(m_lockFd);
        m_lockFd = -1;
        ReportError(DMLERR_SYS_ERROR);
        return false;
    }
    m_stopping = false;
    m_limits = GetLimits();
    m_transport.Start([this] { TransportLoop(); });
    return true;
}

void CDdeServer::StopListening()
{
    m_stopping = true;
    if (m_wakeFd[1] >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd[1], &wake, 1);
    }
    m_transport.Join();
    for (int& fd : m_wakeFd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(m_socketPath.c_str());
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool CDdeServer::Submit(const std::shared_ptr<Transaction>& transaction)
{
    if (!m_pThread)
        return false;
    auto holder = std::make_unique<std::shared_ptr<Transaction>>(transaction);
    if (!m_pThread->PostThreadMessage(WM_DDE_TRANSACTION, 0, reinterpret_cast<std::intptr_t>(holder.get())))
        return false;
    holder.release(); // the service thread frees it
    std::unique_lock<std::mutex> lock(transaction->mutex);
    while (!transaction->finished) {
        if (m_stopping)
            return false;
        transaction->done.wait_for(lock, kWaitSlice);
    }
    return true;
}

namespace {
std::mutex g_limitsMutex;
CDdeServer::Limits g_limits;
std::atomic<std::uint64_t> g_accepts {0};
std::atomic<std::uint64_t> g_outOfDescriptors {0};
std::atomic<std::uint64_t> g_idleClosed {0};

// Errors of accept that say the process or the system has no descriptor (or
// no memory) for a new connection: the connection stays queued, and the
// listening socket stays readable, so trying again at once would spin.
bool IsShortOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// What one round reads from a client at most, and how many of its requests
// it serves, so that a busy client does not keep the others waiting.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kRequestsPerRound = 16;
} // namespace

void CDdeServer::SetLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> guard(g_limitsMutex);
    g_limits = limits;
}

CDdeServer::Limits CDdeServer::GetLimits()
{
    std::lock_guard<std::mutex> guard(g_limitsMutex);
    return g_limits;
}

CDdeServer::TransportCounts CDdeServer::GetTransportCounts()
{
    TransportCounts counts;
    counts.accepts = g_accepts.load();
    counts.outOfDescriptors = g_outOfDescriptors.load();
    counts.idleClosed = g_idleClosed.load();
    return counts;
}

void CDdeServer::TransportLoop()
{
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd = -1;
        std::string buffer; // bytes of requests not yet served
        std::size_t scanned = 0; // bytes of the buffer known to hold no newline
        bool dropping = false; // inside a line that was too long
        std::string outbox; // answers the client has not taken yet
        std::string topic;
        HCONV conversation = 0;
        bool sameInstance = false;
        bool closing = false; // close now
        bool closeWhenSent = false; // close once the outbox is sent
        Clock::time_point lastHeard;
    };
    std::vector<Client> clients;
    auto endConversation = [this](Client& client) {
        if (client.conversation == 0)
            return;
        auto t = std::make_shared<Transaction>();
        t->request = {"DISCONNECT"};
        t->conversation = client.conversation;
        Submit(t);
        client.conversation = 0;
    };
    // Sends what the socket takes without waiting; a client whose unread
    // answers pass the bound is disconnected.
    auto flush = [this](Client& client) {
        while (!client.outbox.empty()) {
            const ssize_t n
                = ::send(client.fd, client.outbox.data(), client.outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                client.closing = true;
                return;
            }
            client.outbox.erase(0, static_cast<std::size_t>(n));
        }
        if (client.outbox.size() > m_limits.maxQueued) {
            std::fprintf(stderr, "zentrafel: a scripting client left %zu bytes of answers unread; it is disconnected\n",
                client.outbox.size());
            client.closing = true;
        }
        if (client.outbox.empty() && client.closeWhenSent)
            client.closing = true;
    };
    auto answer = [&](Client& client, const std::vector<std::string>& fields) {
        client.outbox += JoinFields(fields);
        flush(client);
    };
    // Serves one request line of the client.
    auto serve = [&](Client& client, const std::string& line) {
        std::vector<std::string> request = SplitFields(line);
        const bool connecting = request[0] == "CONNECT" && request.size() == 3;
        const std::string topic = connecting ? request[2] : client.topic;
        if (request[0] != "CONNECT" && request[0] != "DISCONNECT")
            request.push_back(client.topic);
        auto t = std::make_shared<Transaction>();
        t->request = std::move(request);
        t->conversation = client.conversation;
        t->sameInstance = client.sameInstance;
        std::vector<std::string> fields = {"ERROR", "the service is ending"};
        auto submit = [&] {
            if (!Submit(t))
                return false;
            std::lock_guard<std::mutex> guard(t->mutex);
            fields = t->answer;
            client.conversation = t->conversation;
            return true;
        };
        if (submit() && connecting && fields[0] == "BUSY") {
            // The holder of the conversation that has been silent for a
            // while gives way: it is disconnected and the connection asked
            // for again.
            const Clock::time_point now = Clock::now();
            for (Client& holder : clients) {
                if (&holder == &client || holder.conversation == 0 || holder.closing
                    || now - holder.lastHeard < m_limits.yieldAfter)
                    continue;
                std::fprintf(stderr,
                    "zentrafel: a scripting conversation silent for %.1f s gives way to another program\n",
                    std::chrono::duration<double>(now - holder.lastHeard).count());
                endConversation(holder);
                holder.closing = true;
                {
                    std::lock_guard<std::mutex> guard(t->mutex);
                    t->finished = false;
                    t->answer.clear();
                }
                submit();
                break;
            }
        }
        if (connecting && fields[0] == "OK")
            client.topic = topic;
        if (fields[0] == "REFUSED" || fields[0] == "BYE")
            client.closeWhenSent = true;
        // A long transaction is no silence of the client's.
        client.lastHeard = Clock::now();
        answer(client, fields);
    };
    // Serves the complete lines in the client's buffer (a few per round);
    // true when more are waiting. The newline is looked for only in bytes
    // not looked at before.
    auto serveLines = [&](Client& client) {
        for (int served = 0; !client.closing && !client.closeWhenSent;) {
            const std::size_t end = client.buffer.find('\n', client.scanned);
            if (end == std::string::npos) {
                client.scanned = client.buffer.size();
                if (!client.dropping && client.buffer.size() > m_limits.maxLine) {
                    answer(
                        client, {"ERROR", "the request is longer than " + std::to_string(m_limits.maxLine) + " bytes"});
                    client.dropping = true;
                }
                if (client.dropping) {
                    client.buffer.clear();
                    client.scanned = 0;
                }
                return false;
            }
            if (served == kRequestsPerRound)
                return true;
            if (client.dropping) {
                client.dropping = false;
            } else if (end > m_limits.maxLine) {
                answer(client, {"ERROR", "the request is longer than " + std::to_string(m_limits.maxLine) + " bytes"});
            } else {
                serve(client, client.buffer.substr(0, end));
                ++served;
            }
            client.buffer.erase(0, end + 1);
            client.scanned = 0;
        }
        return false;
    };
    // Connections that hold no conversation are kept up to the limit: a new
    // one beyond it closes one of them (a client that opens connections and
    // says nothing would otherwise use up the process's descriptors, and the
    // program could open no file). A connection that has sent a request
    // waiting to be served (a whole line in its buffer, or bytes the socket
    // holds that have not been read yet: a client's CONNECT may arrive
    // before the round that reads it) is never closed for it. Of the others,
    // the one silent longest goes first, whether it has begun a line or not:
    // a connection just taken has been silent the least (its client may not
    // have had the time to speak), and goes last.
    bool saidIdleLimit = false;
    auto waitsToBeServed = [](const Client& client) {
        if (client.closeWhenSent)
            return false; // it goes once its last answer is sent
        if (client.buffer.find('\n', client.scanned) != std::string::npos)
            return true;
        int unread = 0;
        return ::ioctl(client.fd, FIONREAD, &unread) != 0 || unread > 0;
    };
    auto holdIdleConnections = [&] {
        for (;;) {
            std::size_t idle = 0;
            Client* chosen = nullptr;
            for (Client& client : clients) {
                if (client.closing || client.conversation != 0)
                    continue;
                ++idle;
                if (waitsToBeServed(client))
                    continue;
                // Of those silent as long, the one taken first.
                if (!chosen || client.lastHeard < chosen->lastHeard)
                    chosen = &client;
            }
            if (idle <= m_limits.maxWithoutConversation || !chosen)
                return;
            if (!saidIdleLimit)
                std::fprintf(stderr,
                    "zentrafel: more than %zu scripting connections hold no conversation; for each new one the one "
                    "silent longest that has no request waiting is closed\n",
                    m_limits.maxWithoutConversation);
            saidIdleLimit = true;
            chosen->closing = true;
            ++g_idleClosed;
        }
    };
    // While no descriptor is left for a new connection the listening socket
    // rests (it is not polled) until then; the connections wait in its queue.
    Clock::time_point acceptAgain {};
    bool shortOfDescriptors = false;
    bool moreWaiting = false;
    while (!m_stopping) {
        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd[0], POLLIN, 0});
        const Clock::time_point now = Clock::now();
        auto timeout = std::chrono::milliseconds(-1);
        auto wakeBy = [&](Clock::time_point when) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(when - now) + std::chrono::milliseconds(1);
            if (timeout.count() < 0 || left < timeout)
                timeout = std::max(left, std::chrono::milliseconds(0));
        };
        const bool resting = now < acceptAgain;
        // poll passes over a negative descriptor.
        fds.push_back({resting ? -1 : m_listenFd, POLLIN, 0});
        if (resting)
            wakeBy(acceptAgain);
        for (const Client& client : clients) {
            short events = POLLIN;
            if (!client.outbox.empty())
                events |= POLLOUT;
            fds.push_back({client.fd, events, 0});
            wakeBy(client.lastHeard + m_limits.idleTimeout);
        }
        if (moreWaiting)
            timeout = std::chrono::milliseconds(0);
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(timeout.count(), 60 * 60 * 1000)))
            < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;
        // Clients accepted below are polled from the next round on.
        const std::size_t polled = fds.size() - 2;
        if (fds[1].revents & POLLIN) {
            ++g_accepts;
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0 && IsShortOfDescriptors(errno)) {
                ++g_outOfDescriptors;
                if (!shortOfDescriptors)
                    std::fprintf(stderr,
                        "zentrafel: the scripting service cannot take a connection (%s); it tries again every %lld "
                        "ms\n",
                        std::strerror(errno), static_cast<long long>(kAcceptPause.count()));
                shortOfDescriptors = true;
                acceptAgain = Clock::now() + kAcceptPause;
            }
            if (fd >= 0) {
                shortOfDescriptors = false;
                // Only the user's own programs talk to the service.
                unsigned long user = 0;
                long process = 0;
                if (!GetSocketPeer(fd, user, process) || user != static_cast<unsigned long>(::getuid())) {
                    ::close(fd);
                } else {
                    Client client;
                    client.fd = fd;
                    client.sameInstance = process == static_cast<long>(::getpid());
                    client.lastHeard = Clock::now();
                    clients.push_back(std::move(client));
                    holdIdleConnections();
                }
            }
        }
        moreWaiting = false;
        for (std::size_t i = 0; i < polled; ++i) {
            Client& client = clients[i];
            const short events = fds[i + 2].revents;
            if (events & POLLOUT)
                flush(client);
            if ((events & (POLLIN | POLLHUP | POLLERR)) && !client.closing) {
                char chunk[kReadChunk];
                const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    // nothing this round
                } else if (got <= 0) {
                    client.closing = true;
                } else {
                    client.lastHeard = Clock::now();
                    client.buffer.append(chunk, static_cast<std::size_t>(got));
                }
            }
            if (!client.closing && serveLines(client))
                moreWaiting = true;
            if (!client.closing && Clock::now() - client.lastHeard >= m_limits.idleTimeout) {
                // A silent client does not hold the conversation for ever.
                if (client.conversation != 0)
                    std::fprintf(stderr, "zentrafel: a scripting conversation was idle for %.1f s; it ends\n",
                        static_cast<double>(m_limits.idleTimeout.count()) / 1000.0);
                client.closing = true;
            }
        }
        for (auto it = clients.begin(); it != clients.end();) {
            if (!it->closing) {
                ++it;
                continue;
            }
            endConversation(*it);
            ::close(it->fd);
            it = clients.erase(it);
        }
    }
    for (Client& client : clients)
        ::close(client.fd);
}

// ---------------------------------------------------------------------------
// Thread

void SetDdeServerThread(CDdeSvrThread* thread)
{
    std::lock_guard<std::mutex> guard(g_threadMutex);
    g_thread = thread;
}

CDdeSvrThread* GetDdeServerThread()
{
    std::lock_guard<std::mutex> guard(g_threadMutex);
    return g_thread;
}

CDdeSvrThread::CDdeSvrThread() : m_lock(CreateNamedMutex("ZentrafelDDEServerThread", this))
{
}

CDdeSvrThread::~CDdeSvrThread() = default;

void CDdeSvrThread::SetSplash(WindowHandle splash)
{
    CSingleLock lock(m_lock.get(), true);
    m_splash = splash;
}

void CDdeSvrThread::CloseSplash()
{
    CSingleLock lock(m_lock.get(), true);
    // The client talks to the main window: until it is there, a splash that
    // is (or comes to be) shown is closed and the thread waits, letting its
    // lock go while it sleeps so that the splash can be set and cleared. A
    // client that connects before the splash is up waits for it too.
    WindowHandle closed;
    auto closeSplash = [&] {
        if (m_splash && m_splash != closed) {
            PostMessage(m_splash, WM_CLOSE);
            closed = m_splash;
        }
    };
    const auto end = std::chrono::steady_clock::now() + kSplashWait;
    while (!IsWindow(GetMainWindow()) && !m_quitting && std::chrono::steady_clock::now() < end) {
        closeSplash();
        lock.Unlock();
        SleepMs(100);
        lock.Lock();
    }
    // An About box opened over the main window closes as well.
    closeSplash();
}

void CDdeSvrThread::Quit()
{
    m_quitting = true;
    PostQuitMessage(0);
}

bool CDdeSvrThread::InitInstance()
{
    return CDdeServer::GetServer(this, m_pMainDlg) != nullptr;
}

int CDdeSvrThread::ExitInstance()
{
    CDdeServer::DestroyServer();
    return CThread::ExitInstance();
}

void CDdeSvrThread::OnThreadMessage(const ThreadMessage& message)
{
    if (message.message != WM_DDE_TRANSACTION)
        return;
    std::unique_ptr<std::shared_ptr<CDdeServer::Transaction>> holder(
        reinterpret_cast<std::shared_ptr<CDdeServer::Transaction>*>(message.lParam));
    CDdeServer* server = CDdeServer::Current();
    if (!server) {
        (*holder)->Finish({"ERROR", "no service"});
        return;
    }
    server->HandleTransaction(**holder);
}

void CDdeSvrThread::OnDiscardMessage(const ThreadMessage& message)
{
    if (message.message != WM_DDE_TRANSACTION)
        return;
    std::unique_ptr<std::shared_ptr<CDdeServer::Transaction>> holder(
        reinterpret_cast<std::shared_ptr<CDdeServer::Transaction>*>(message.lParam));
    (*holder)->Finish({"ERROR", "the service is ending"});
}
