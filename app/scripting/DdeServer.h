#pragma once
// The scripting service "Zentrafel": other programs (and the zentrafel-dde
// client) ask for its topics, items and status, select settings pages, poke
// the data-setup pages' values, start a computation, load a parameter file
// and ask the program to close. The service runs on a thread of its own
// (CDdeSvrThread) that owns the one server (CDdeServer); the server keeps at
// most one conversation (CDdeConversation) at a time, and a conversation that
// has been silent for a few seconds gives way to a program that asks for
// one (others are told the service is busy). Clients reach it over a
// local socket (app/dde/DdeProtocol.h); every transaction is dispatched on the
// service thread, and whatever changes pages runs on the user-interface thread
// while the service thread waits, holding no named lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/IoThread.h"
#include "platform/Messages.h"
#include "platform/SyncObjects.h"
#include "platform/Thread.h"

class CMainDlg;
class CDdeServer;
class CDdeSvrThread;

// Transactions of the service.
enum : unsigned {
    XTYP_CONNECT = 0x1062,
    XTYP_CONNECT_CONFIRM = 0x8072,
    XTYP_DISCONNECT = 0x80C2,
    XTYP_EXECUTE = 0x4050,
    XTYP_POKE = 0x4090,
    XTYP_REQUEST = 0x20B0,
    XTYP_ADVSTART = 0x1030,
};
// The acknowledgement of an execute or a poke.
constexpr std::uintptr_t DDE_FACK = 0x8000;

// Error codes (0 no error).
enum : unsigned {
    DMLERR_NO_ERROR = 0,
    DMLERR_ADVACKTIMEOUT = 0x4000,
    DMLERR_BUSY = 0x4001,
    DMLERR_DATAACKTIMEOUT = 0x4002,
    DMLERR_DLL_NOT_INITIALIZED = 0x4003,
    DMLERR_DLL_USAGE = 0x4004,
    DMLERR_EXECACKTIMEOUT = 0x4005,
    DMLERR_INVALIDPARAMETER = 0x4006,
    DMLERR_LOW_MEMORY = 0x4007,
    DMLERR_MEMORY_ERROR = 0x4008,
    DMLERR_NOTPROCESSED = 0x4009,
    DMLERR_NO_CONV_ESTABLISHED = 0x400A,
    DMLERR_POKEACKTIMEOUT = 0x400B,
    DMLERR_POSTMSG_FAILED = 0x400C,
    DMLERR_REENTRANCY = 0x400D,
    DMLERR_SERVER_DIED = 0x400E,
    DMLERR_SYS_ERROR = 0x400F,
    DMLERR_UNADVACKTIMEOUT = 0x4010,
    DMLERR_UNFOUND_QUEUE_ID = 0x4011,
};
// The constant's name without its common prefix ("BUSY", "SYS_ERROR",
// "NO_ERROR" for 0, "UNKNOWN" for codes outside the list).
std::string DdeErrorName(unsigned code);

// The service thread's message that carries one transaction.
constexpr unsigned WM_DDE_TRANSACTION = WM_USER + 0x300;

using HCONV = std::uint64_t;

// What a transaction gives back: a number (accepted, DDE_FACK, 0) and, for
// requests, the bytes of the data handle.
struct DdeReply {
    std::uintptr_t value = 0;
    std::optional<std::string> data;
};

// The texts of the System topic.
extern const char* const kDdeSystemTopic;
std::string DdeSystemHelp();

class CDdeConversation {
public:
    explicit CDdeConversation(CDdeServer* server);
    virtual ~CDdeConversation();
    CDdeConversation(const CDdeConversation&) = delete;
    CDdeConversation& operator=(const CDdeConversation&) = delete;

    // The topics it may serve: topics[first] .. topics[first + count - 1].
    virtual void Init(CMainDlg* mainDlg, const std::vector<std::string>& topics, int first, int count);
    // Commands. On "System" (any case), by the command's first letters in any
    // case: "QUIT..." presses the main window's Quit (the program ends
    // without asking "Exit program?"), "COMPUTE..."
    // presses Compute unless the main dialog says why it would not compute
    // (that reason is the refusal), "LOAD <file>" loads the parameter file, whose name
    // keeps its case and blanks around it are dropped (false when there is
    // no name, no such readable file, or the load fails). On a page's topic
    // the page's DdeExecute gets the command in upper case ("SELECT").
    // Without a main dialog every command fails.
    virtual bool Execute(const std::string& topic, const std::string& command);
    // The page of the topic interprets the poke on the user-interface thread
    // (never "System"); true when it took it.
    virtual bool Poke(const std::string& topic, const std::string& item, const std::string& data, unsigned format);
    // Text and Unicode text only; "System" answers its own items (Topics,
    // SysItems, Formats, Status, Help), a page its DdeRequest.
    virtual std::optional<std::string> Request(const std::string& topic, const std::string& item, unsigned format);
    virtual std::optional<std::string> SystemRequest(const std::string& item, unsigned format);

    bool ServesTopic(const std::string& topic) const;
    HCONV GetHandle() const { return m_hConv; }
    void SetHandle(HCONV handle) { m_hConv = handle; }
    bool IsSameInstance() const { return m_bSameInstance; }
    void SetSameInstance(bool same) { m_bSameInstance = same; }
    // Why the last command or poke failed, when the program said (else empty).
    const std::string& GetRefusal() const { return m_refusal; }

private:
    std::string SystemText(const std::string& item) const;
    bool LoadParameterFile(const std::string& file);

    CDdeServer* m_pServer;
    CMainDlg* m_pMainDlg = nullptr;
    std::vector<std::string> m_topics;
    HCONV m_hConv = 0;
    bool m_bSameInstance = false;
    std::string m_refusal;
};

class CDdeServer {
public:
    // The one server of the process, made for (thread, main dialog) when
    // there is none; none when it cannot be made.
    static CDdeServer* GetServer(CDdeSvrThread* thread, CMainDlg* mainDlg);
    // The current one (none before the service thread made it).
    static CDdeServer* Current();
    // Destroys the process's server (under the process-wide lock).
    static void DestroyServer();

    // Made through GetServer; public for the tests, which drive the
    // transactions without a socket (listen false).
    CDdeServer(CDdeSvrThread* thread, CMainDlg* mainDlg, bool listen = true);
    virtual ~CDdeServer();
    CDdeServer(const CDdeServer&) = delete;
    CDdeServer& operator=(const CDdeServer&) = delete;

    // One transaction as the service's callback receives it: the type, the
    // data format, the conversation, the topic and item (or service) names,
    // the data, and two extra values (XTYP_CONNECT: data1 = same instance).
    virtual DdeReply Dispatch(unsigned type, unsigned format, HCONV conversation, const std::string& topic,
        const std::string& item, const std::string& data, std::uintptr_t data1, std::uintptr_t data2);
    virtual bool Initialize();
    virtual void Uninitialize();
    virtual void ReportError(unsigned code);
    // The same with the reason in words below it.
    void ReportErrorWithReason(unsigned code, const std::string& reason);
    virtual bool Connect(const std::string& topic, const std::string& service, bool sameInstance);
    virtual bool ConnectConfirm(
        const std::string& topic, const std::string& service, HCONV conversation, bool sameInstance);
    virtual void Disconnect(HCONV conversation);
    virtual std::uintptr_t Execute(HCONV conversation, const std::string& topic, const std::string& data);
    virtual std::uintptr_t Poke(HCONV conversation, const std::string& topic, const std::string& item,
        const std::string& data, unsigned format);
    virtual std::optional<std::string> Request(
        HCONV conversation, const std::string& topic, const std::string& item, unsigned format);

    const std::vector<std::string>& GetTopics() const { return m_topics; }
    int GetConfirmedCount() const;
    static constexpr int kMaxConversations = 1;
    bool IsRegistered() const { return m_bRegistered; }
    const std::string& GetSocketPath() const { return m_socketPath; }

    // What the socket side allows one client: the longest request line (a
    // longer one is answered with an error and dropped up to its end), the
    // answers it may leave unread (a client that passes it is disconnected)
    // and how long it may stay silent (then its conversation ends and the
    // client is disconnected); how long the holder of the conversation may
    // stay silent before it gives way to another program that asks for one
    // (it is then disconnected; until then the other is told "BUSY"); how
    // many connections that hold no conversation it keeps (a connection
    // beyond that closes the one of them that has been silent longest, so
    // that idle connections cannot use up the program's descriptors). Set
    // before the service starts listening.
    struct Limits {
        std::size_t maxLine = 1024 * 1024;
        std::size_t maxQueued = 4 * 1024 * 1024;
        std::chrono::milliseconds idleTimeout = std::chrono::minutes(10);
        std::chrono::milliseconds yieldAfter = std::chrono::seconds(5);
        std::size_t maxWithoutConversation = 64;
    };
    static void SetLimits(const Limits& limits);
    static Limits GetLimits();
    // When the process (or the system) has no descriptor left for a new
    // connection, the socket side takes none for this long and then tries
    // again; the waiting clients stay queued meanwhile.
    static constexpr std::chrono::milliseconds kAcceptPause {200};

    // What the socket sides of the process have done so far (for the tests):
    // calls of accept, accepts refused for want of a descriptor, and
    // connections closed because too many held no conversation.
    struct TransportCounts {
        std::uint64_t accepts = 0;
        std::uint64_t outOfDescriptors = 0;
        std::uint64_t idleClosed = 0;
    };
    static TransportCounts GetTransportCounts();

    // A transaction from the socket, handled on the service thread: the
    // request's fields and the answer's.
    struct Transaction {
        std::vector<std::string> request;
        std::vector<std::string> answer;
        HCONV conversation = 0;
        bool sameInstance = false;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        void Finish(std::vector<std::string> fields);
    };
    void HandleTransaction(Transaction& transaction);

private:
    // The socket side (its own thread): accepts clients, reads their lines,
    // hands each to the service thread and writes the answer.
    bool StartListening();
    void StopListening();
    void TransportLoop();
    bool Submit(const std::shared_ptr<Transaction>& transaction);
    CDdeConversation* FindConversation(HCONV conversation, const std::string& topic);
    bool IsTopic(const std::string& topic) const;

    CDdeSvrThread* m_pThread;
    CMainDlg* m_pMainDlg;
    bool m_bInitialized = false;
    bool m_bRegistered = false;
    std::vector<std::string> m_topics; // "System", then every page title
    std::unique_ptr<CDdeConversation> m_pending;
    std::map<HCONV, std::unique_ptr<CDdeConversation>> m_conversations;
    int m_nConfirmed = 0;
    HCONV m_nextHandle = 1;
    std::unique_ptr<CMutex> m_lock;

    // The socket.
    bool m_listen;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_lockFd = -1;
    int m_wakeFd[2] = {-1, -1};
    std::atomic<bool> m_stopping {false};
    Limits m_limits;
    CIoThread m_transport;
};

class CDdeSvrThread : public CThread {
public:
    CDdeSvrThread();
    ~CDdeSvrThread() override;

    // Before the thread is resumed.
    void SetMainDialog(CMainDlg* mainDlg) { m_pMainDlg = mainDlg; }
    CMainDlg* GetMainDialog() const { return m_pMainDlg; }
    // The splash window while it is shown (none afterwards).
    void SetSplash(WindowHandle splash);
    // Closes the splash, if one is shown, and waits (at most 30 s) for the
    // main window.
    void CloseSplash();
    // Asks the thread to end.
    void Quit();

protected:
    bool InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(const ThreadMessage& message) override;
    void OnDiscardMessage(const ThreadMessage& message) override;

private:
    CMainDlg* m_pMainDlg = nullptr;
    WindowHandle m_splash;
    std::unique_ptr<CMutex> m_lock;
    std::atomic<bool> m_quitting {false};
};

// The service thread of the running program (none when it has none); the
// About box gives it the splash window.
void SetDdeServerThread(CDdeSvrThread* thread);
CDdeSvrThread* GetDdeServerThread();
