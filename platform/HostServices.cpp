/*
 * Keeps the failure notes that decide a scripted session's exit status and routes user-interface
 * requests to the installed services. Failure flags are shared by all threads, while handlers, the
 * missing-folder note and the failure count belong to one thread. A writer's failure passes
 * through the calling thread's handler if there is one; otherwise the result false leaves the
 * telling to the writer. Requests go through one global pointer, with a static null object
 * standing in while it is null.
 */
#include "platform/HostServices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
NullHostServices g_nullServices;
std::atomic<HostServices*> g_services{nullptr};

// The mask keeps the button style and drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24,
// masked to 0x4, which gives IDYES. MB_OKCANCEL falls to the default, IDOK.
int DefaultAnswer(unsigned type)
{
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
    }
}
} // namespace

namespace {
std::atomic<bool> g_writeFailed{false};
std::atomic<bool> g_routineFailed{false};
} // namespace

void NoteRoutineFailure()
{
    g_routineFailed = true;
}

bool AnyRoutineFailed()
{
    return g_routineFailed;
}

void ClearRoutineFailures()
{
    g_routineFailed = false;
}

int ScriptedSessionStatus(int status)
{
    if (status != 0)
        return status;
    if (AnyWriteFailed())
        return kExitWriteFailed;
    if (AnyRoutineFailed())
        return kExitRoutineFailed;
    return 0;
}

namespace {
// ClearWriteFailures leaves this count alone, so the difference between two readings on a thread
// stays valid across a clear.
thread_local unsigned long t_writeFailures = 0;
} // namespace

void NoteWriteFailure()
{
    g_writeFailed = true;
    ++t_writeFailures;
}

unsigned long WriteFailuresOfThread()
{
    return t_writeFailures;
}

bool AnyWriteFailed()
{
    return g_writeFailed;
}

void ClearWriteFailures()
{
    g_writeFailed = false;
}

namespace {
thread_local MissingFolderHandler t_missingFolderHandler;
thread_local bool t_missingFolderNoted = false;
thread_local WriteFailureHandler t_writeFailureHandler;
} // namespace

// After the swap the by-value parameter holds the old handler, which the caller can keep and
// install again later.
WriteFailureHandler SetWriteFailureHandler(WriteFailureHandler handler)
{
    std::swap(t_writeFailureHandler, handler);
    return handler;
}

bool SayWriteFailure(const std::string& text)
{
    // Noted before the handler is looked for, so a false result still counts as a failure.
    // NoteMissingOutputFolder differs: without a handler it returns before noting anything.
    NoteWriteFailure();
    if (!t_writeFailureHandler)
        return false;
    t_writeFailureHandler(text);
    return true;
}

bool NoteMissingOutputFolder(const std::string& file)
{
    if (!t_missingFolderHandler)
        return false;
    const std::size_t slash = file.find_last_of('/');
    // The folder keeps its slash: "out/a.grd" gives "out/", "/a.grd" gives "/", and a bare "a.grd"
    // gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    t_missingFolderNoted = true;
    NoteWriteFailure();
    t_missingFolderHandler(folder, file);
    return true;
}

MissingFolderHandler SetMissingFolderHandler(MissingFolderHandler handler)
{
    std::swap(t_missingFolderHandler, handler);
    // A note left under the old handler must not silence a failure that comes under the new one.
    t_missingFolderNoted = false;
    return handler;
}

bool TakeMissingFolderNoted()
{
    const bool noted = t_missingFolderNoted;
    t_missingFolderNoted = false;
    return noted;
}

HostServices& GetHostServices()
{
    // Loaded once, so the test and the dereference see the same pointer even if another thread
    // installs services in between. The pointer is not owned: the object must outlive its use.
    HostServices* services = g_services.load();
    return services ? *services : g_nullServices;
}

HostServices* SetHostServices(HostServices* services)
{
    return g_services.exchange(services);
}

int NullHostServices::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(type);
}

void NullHostServices::Warning(const std::string& text)
{
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

int RecordingHostServices::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int answer = DefaultAnswer(type);
    // Queued answers are used in order, whatever buttons the box has.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_events.push_back({"message", text, caption, type, answer});
    return answer;
}

void RecordingHostServices::Warning(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({"warning", text, std::string(), 0, 0});
}

void RecordingHostServices::BeginWait(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({"wait", text, std::string(), 0, 0});
}

void RecordingHostServices::EndWait()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({"endwait", std::string(), std::string(), 0, 0});
}

void RecordingHostServices::Progress(const std::string& caption, int percent)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({"progress", std::string(), caption, 0, percent});
}

void RecordingHostServices::EndProgress()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({"endprogress", std::string(), std::string(), 0, 0});
}

void RecordingHostServices::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answers.push_back(answer);
}

std::vector<RecordingHostServices::Event> RecordingHostServices::Events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The copy is made under the lock, so the caller can walk it while other threads record.
    return m_events;
}

int RecordingHostServices::Count(const std::string& kind) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(), [&](const Event& e) { return e.kind == kind; }));
}

void RecordingHostServices::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.clear();
    m_answers.clear();
}
