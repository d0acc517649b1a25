#pragma once
// Named locks. Two lock objects made with the same name share one underlying
// lock, as named system locks do; an unnamed lock is private to its object.
// The names follow the program's own schemes ("%s-%d-%x", "%s-%d"); a lock of
// system scope is also locked across processes with flock on a lock file in the
// temporary folder.
#include <chrono>
#include <memory>
#include <string>

#include "platform/Object.h"

constexpr unsigned INFINITE_WAIT = 0xFFFFFFFFu;

class CSyncObject : public CObject {
public:
    explicit CSyncObject(std::string name) : m_name(std::move(name)) {}

    // Waits at most timeoutMs milliseconds (INFINITE_WAIT: for ever); true when acquired.
    virtual bool Lock(unsigned timeoutMs = INFINITE_WAIT) = 0;
    virtual bool Unlock() = 0;

    const std::string& GetName() const { return m_name; }

    // BasicLockable, so std::lock_guard and std::unique_lock work on every kind.
    void lock() { Lock(INFINITE_WAIT); }
    void unlock() { Unlock(); }
    bool try_lock() { return Lock(0); }

private:
    std::string m_name;
};

enum class LockScope { Process, System };

// A recursive mutex with time-out, shared by name within the process
// (and, with LockScope::System, across processes).
class CMutex : public CSyncObject {
public:
    explicit CMutex(const std::string& name = std::string(), LockScope scope = LockScope::Process);
    ~CMutex() override;

    bool Lock(unsigned timeoutMs = INFINITE_WAIT) override;
    bool Unlock() override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// A counting semaphore shared by name within the process.
class CSemaphore : public CSyncObject {
public:
    CSemaphore(long initialCount, long maximumCount, const std::string& name = std::string());
    ~CSemaphore() override;

    bool Lock(unsigned timeoutMs = INFINITE_WAIT) override;
    bool Unlock() override { return Unlock(1); }
    bool Unlock(long count, long* previousCount = nullptr);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Scoped lock on any synchronisation object.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, bool lockNow = false);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    bool Lock(unsigned timeoutMs = INFINITE_WAIT);
    bool Unlock();
    bool IsLocked() const { return m_locked; }

private:
    CSyncObject* m_object;
    bool m_locked = false;
};

// Number of named locks (mutexes with a name) the calling thread holds now,
// counting recursive acquisitions. Code that is about to wait for the
// user-interface thread asserts that it is 0.
int NamedLocksHeldByThisThread();

// The folder where system-scope lock files are made.
std::string LockFileFolder();
