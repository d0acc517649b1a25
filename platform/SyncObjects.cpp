/*
 * Implements mutexes and semaphores whose state lives in a Shared block, found by name through a
 * NameRegistry or private when the name is empty. Lock waits on the block's condition variable
 * until a deadline, and Unlock updates the state and wakes waiters. A system-scope mutex first
 * wins ownership within the process and then polls a file lock, giving ownership back if that
 * times out. CSingleLock wraps either kind and releases what it acquired. A per-thread counter
 * follows named mutexes through Lock and Unlock.
 */
#include "platform/SyncObjects.h"

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Counts recursive acquisitions too; it stays balanced because only the owning thread can unlock a
// mutex.
thread_local int t_namedLocksHeld = 0;

using Clock = std::chrono::steady_clock;

// time_point::max() stands for no limit, and the wait loops test for it to choose the untimed
// wait.
Clock::time_point Deadline(unsigned timeoutMs)
{
    return timeoutMs == INFINITE_WAIT ? Clock::time_point::max()
                                      : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Registry of shared lock states by name. Entries are weak: a name's state
// lives while some object holds it.
template <class T>
class NameRegistry {
public:
    // Calls make while holding the mutex, so two threads asking for a new name at once get the
    // same state. When the name is alive, make is not called and the first creator's settings stay
    // in force.
    template <class Make>
    std::shared_ptr<T> Get(const std::string& name, Make make)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(name);
        if (it != m_entries.end()) {
            if (auto existing = it->second.lock())
                return existing;
        }
        std::shared_ptr<T> created = make();
        m_entries[name] = created;
        // Drop expired names now and then so the map does not grow for ever.
        if (++m_insertions % 256 == 0) {
            for (auto e = m_entries.begin(); e != m_entries.end();)
                e = e->second.expired() ? m_entries.erase(e) : std::next(e);
        }
        return created;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<T>> m_entries;
    unsigned m_insertions = 0;
};

// Replacing "/" among others keeps the lock file directly in its folder: "a/b" becomes "a_b".
std::string SanitisedFileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return out;
}
} // namespace

std::string LockFileFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

int NamedLocksHeldByThisThread()
{
    return t_namedLocksHeld;
}

// ---------------------------------------------------------------------------
// CMutex

struct CMutex::Shared {
    // Guards owner and depth only briefly; it is not held while a thread owns the CMutex, so other
    // threads can get in to wait or time out.
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
    bool named = false;
    int lockFile = -1; // system scope only

    ~Shared()
    {
        if (lockFile >= 0)
            ::close(lockFile);
    }

    // Takes the cross-process file lock, polling until the deadline.
    bool LockFile(Clock::time_point deadline)
    {
        if (lockFile < 0)
            return true;
        for (;;) {
            // Tried before the deadline is looked at, so a time-out of 0 still makes one attempt.
            if (::flock(lockFile, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true; // the file system cannot lock: the in-process lock still holds
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

namespace {
NameRegistry<CMutex::Shared>& MutexRegistry()
{
    static NameRegistry<CMutex::Shared> registry;
    return registry;
}
} // namespace

CMutex::CMutex(const std::string& name, LockScope scope) : CSyncObject(name)
{
    auto make = [&] {
        auto shared = std::make_shared<Shared>();
        shared->named = !name.empty();
        if (scope == LockScope::System && !name.empty()) {
            std::string path = LockFileFolder() + "/zentrafel-" + SanitisedFileName(name) + ".lock";
            shared->lockFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
        return shared;
    };
    // The prefix gives a system-scope mutex a different state from a process-scope one of the same
    // name.
    m_shared = name.empty() ? make() : MutexRegistry().Get((scope == LockScope::System ? "system:" : "") + name, make);
}

CMutex::~CMutex() = default;

bool CMutex::Lock(unsigned timeoutMs)
{
    Shared& s = *m_shared;
    const auto self = std::this_thread::get_id();
    const auto deadline = Deadline(timeoutMs);
    std::unique_lock<std::mutex> guard(s.guard);
    // The owner only deepens its hold; the file lock, if there is one, was taken at depth 1.
    if (s.depth > 0 && s.owner == self) {
        ++s.depth;
        if (s.named)
            ++t_namedLocksHeld;
        return true;
    }
    while (s.depth > 0) {
        if (deadline == Clock::time_point::max())
            s.released.wait(guard);
        else if (s.released.wait_until(guard, deadline) == std::cv_status::timeout && s.depth > 0)
            return false;
    }
    // Ownership is claimed before the file lock is tried, so other threads of the process wait on
    // the condition variable and only one polls the file.
    s.owner = self;
    s.depth = 1;
    if (s.lockFile >= 0) {
        // Polling may sleep for long, and holding guard would block other threads past their own
        // time-outs.
        guard.unlock();
        if (!s.LockFile(deadline)) {
            guard.lock();
            s.depth = 0;
            s.owner = std::thread::id();
            s.released.notify_one();
            return false;
        }
    }
    if (s.named)
        ++t_namedLocksHeld;
    return true;
}

bool CMutex::Unlock()
{
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> guard(s.guard);
    if (s.depth == 0 || s.owner != std::this_thread::get_id())
        return false;
    if (s.named)
        --t_namedLocksHeld;
    if (--s.depth == 0) {
        // Must happen before ownership is given up: the next owner uses the same descriptor, and a
        // late unlock would drop its file lock.
        if (s.lockFile >= 0)
            ::flock(s.lockFile, LOCK_UN);
        s.owner = std::thread::id();
        guard.unlock();
        s.released.notify_one();
    }
    return true;
}

// ---------------------------------------------------------------------------
// CSemaphore

struct CSemaphore::Shared {
    std::mutex guard;
    std::condition_variable available;
    long count = 0;
    long maximum = 1;
};

namespace {
NameRegistry<CSemaphore::Shared>& SemaphoreRegistry()
{
    static NameRegistry<CSemaphore::Shared> registry;
    return registry;
}
} // namespace

CSemaphore::CSemaphore(long initialCount, long maximumCount, const std::string& name) : CSyncObject(name)
{
    auto make = [&] {
        auto shared = std::make_shared<Shared>();
        shared->maximum = maximumCount < 1 ? 1 : maximumCount;
        // Keeps the count within 0 and the maximum: an initial 5 with maximum 3 starts at 3.
        shared->count = initialCount < 0 ? 0 : (initialCount > shared->maximum ? shared->maximum : initialCount);
        return shared;
    };
    m_shared = name.empty() ? make() : SemaphoreRegistry().Get(name, make);
}

CSemaphore::~CSemaphore() = default;

bool CSemaphore::Lock(unsigned timeoutMs)
{
    Shared& s = *m_shared;
    const auto deadline = Deadline(timeoutMs);
    std::unique_lock<std::mutex> guard(s.guard);
    while (s.count == 0) {
        if (deadline == Clock::time_point::max())
            s.available.wait(guard);
        else if (s.available.wait_until(guard, deadline) == std::cv_status::timeout && s.count == 0)
            return false;
    }
    --s.count;
    return true;
}

// Adds all of count or nothing: at 2 of 3, releasing 2 is refused and the count stays 2.
// previousCount is filled in even then. Any thread may release, as no owner is recorded.
bool CSemaphore::Unlock(long count, long* previousCount)
{
    Shared& s = *m_shared;
    std::lock_guard<std::mutex> guard(s.guard);
    if (previousCount)
        *previousCount = s.count;
    if (count <= 0 || s.count + count > s.maximum)
        return false;
    s.count += count;
    // Several units may have been added, so all waiters wake and recheck the count.
    s.available.notify_all();
    return true;
}

// ---------------------------------------------------------------------------
// CSingleLock

CSingleLock::CSingleLock(CSyncObject* object, bool lockNow) : m_object(object)
{
    if (lockNow)
        Lock();
}

CSingleLock::~CSingleLock()
{
    if (m_locked)
        Unlock();
}

bool CSingleLock::Lock(unsigned timeoutMs)
{
    // A second Lock reports success without acquiring again, so one Unlock always matches; a null
    // object gives false.
    if (!m_object || m_locked)
        return m_locked;
    m_locked = m_object->Lock(timeoutMs);
    return m_locked;
}

bool CSingleLock::Unlock()
{
    if (!m_object || !m_locked)
        return false;
    m_locked = false;
    return m_object->Unlock();
}
