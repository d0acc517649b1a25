#pragma once
// What data and computation code asks of the user interface: message boxes,
// warnings, the wait window and progress. Data code never shows a window
// itself; the user interface installs its implementation, tests install the
// recording one, and without either the null one answers.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Message-box styles and answers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Outputs that could not be written during the program's life (a dump
// folder that does not exist, a layer, grid or table refused, a full disk):
// a scripted session ends with exit status 3 when any was, so the caller
// learns a write failed. Every writer's failure is noted here, whatever way
// it is told (ReportLayerFailure, SayWriteFailure, NoteMissingOutputFolder,
// a routine's table or grid writer).
void NoteWriteFailure();
bool AnyWriteFailed();
// How many were noted on the calling thread so far (a run compares the
// count at its end with the one at its start).
unsigned long WriteFailuresOfThread();
void ClearWriteFailures();

// Runs of routines that ended in an error (a refusal of their input, "Error!",
// "Irrecoverable error", a routine that could not start): noted by the
// routine's thread when its run is settled as failed. A scripted session in
// which any did ends with exit status 4, unless an output could not be
// written (3 says more: the outputs asked for are not all there).
void NoteRoutineFailure();
bool AnyRoutineFailed();
void ClearRoutineFailures();

// The exit status of a scripted session whose program returned `status`:
// a status other than 0 stays; otherwise 3 when an output could not be
// written, 4 when a routine's run failed, else 0.
constexpr int kExitWriteFailed = 3;
constexpr int kExitRoutineFailed = 4;
int ScriptedSessionStatus(int status);

// An output whose folder does not exist. A routine's thread installs a
// handler that notes the folder for its run's one message and says so in its
// report; a writer that finds its folder missing calls
// NoteMissingOutputFolder with the file instead of asking the user. False
// when the calling thread has no handler (the writer tells the user itself).
bool NoteMissingOutputFolder(const std::string& file);
using MissingFolderHandler = std::function<void(const std::string& folder, const std::string& file)>;
// Installs the calling thread's handler (an empty one removes it) and
// returns the one it replaces.
MissingFolderHandler SetMissingFolderHandler(MissingFolderHandler handler);
// True once after a note on the calling thread: the failure the write then
// raises has been told already and asks the user nothing more.
bool TakeMissingFolderNoted();

// Any other output that could not be written. A routine's thread installs a
// handler that prints the text in its report; a writer that fails calls
// SayWriteFailure with the text instead of asking the user. False when the
// calling thread has no handler (the writer tells the user itself).
using WriteFailureHandler = std::function<void(const std::string& text)>;
// Installs the calling thread's handler (an empty one removes it) and
// returns the one it replaces.
WriteFailureHandler SetWriteFailureHandler(WriteFailureHandler handler);
bool SayWriteFailure(const std::string& text);

class HostServices {
public:
    virtual ~HostServices() = default;

    // Shows a message and returns the answer (IDOK, IDYES, ...). May be called
    // from any thread; the caller must hold no named lock.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    // Tells the user something went wrong without stopping the work for long.
    virtual void Warning(const std::string& text) { MessageBox(text, "Zentrafel", MB_OK | MB_ICONWARNING); }
    // The wait window shown during long reads; calls nest.
    virtual void BeginWait(const std::string& text) = 0;
    virtual void EndWait() = 0;
    // Progress of long work, 0..100, under a caption; EndProgress closes it.
    virtual void Progress(const std::string& caption, int percent) = 0;
    virtual void EndProgress() = 0;
};

// The services in force (never null: the null services until one is installed).
HostServices& GetHostServices();
// Installs services (null restores the null services); returns the previous ones.
HostServices* SetHostServices(HostServices* services);

// Answers every question with its default (OK, or Yes) and shows nothing;
// warnings go to the standard error stream.
class NullHostServices : public HostServices {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void Warning(const std::string& text) override;
    void BeginWait(const std::string&) override {}
    void EndWait() override {}
    void Progress(const std::string&, int) override {}
    void EndProgress() override {}
};

// Records every request, for tests. Message boxes take their answers from a
// queue (IDOK or IDYES when it is empty).
class RecordingHostServices : public HostServices {
public:
    struct Event {
        std::string kind; // "message", "warning", "wait", "endwait", "progress", "endprogress"
        std::string text;
        std::string caption;
        unsigned type = 0;
        int value = 0;
    };

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void Warning(const std::string& text) override;
    void BeginWait(const std::string& text) override;
    void EndWait() override;
    void Progress(const std::string& caption, int percent) override;
    void EndProgress() override;

    void QueueAnswer(int answer);
    std::vector<Event> Events() const;
    int Count(const std::string& kind) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::deque<int> m_answers;
};

// Installs services for the life of a scope (tests).
class ScopedHostServices {
public:
    explicit ScopedHostServices(HostServices* services) : m_previous(SetHostServices(services)) {}
    ~ScopedHostServices() { SetHostServices(m_previous); }
    ScopedHostServices(const ScopedHostServices&) = delete;
    ScopedHostServices& operator=(const ScopedHostServices&) = delete;

private:
    HostServices* m_previous;
};

// Shows the wait window for the life of a scope.
class CWaitWindow {
public:
    explicit CWaitWindow(const std::string& text) { GetHostServices().BeginWait(text); }
    ~CWaitWindow() { GetHostServices().EndWait(); }
    CWaitWindow(const CWaitWindow&) = delete;
    CWaitWindow& operator=(const CWaitWindow&) = delete;
};
