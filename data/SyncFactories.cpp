/*
 * Makes named locks and keeps the registry of objects that live until shutdown. Names are put
 * together from a role or kind, the process id and, for a lock on one object, its address, so the
 * same inputs within one process give the same name. The registry owns what it is given and hands
 * back raw pointers, which stay valid until DeleteSyncObjects runs.
 */
#include "data/SyncFactories.h"

#include <cstdint>
#include <cstdio>
#include <deque>

#include "data/SpatialException.h"
#include "platform/System.h"
#include "platform/TempFiles.h"

namespace {
// Registration happens during static initialisation and deletion at exit, both
// on one thread, so the registry needs no lock of its own.
std::deque<std::unique_ptr<CObject>>*& Registry()
{
    // A bare pointer, so static destruction deletes nothing; the first registration makes the
    // deque.
    static std::deque<std::unique_ptr<CObject>>* registry = nullptr;
    return registry;
}
} // namespace

std::string CreateProcessMutexName()
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", GetCurrentProcessId());
    return buffer;
}

std::string NamedMutexName(const std::string& kind, const void* object)
{
    char buffer[64];
    // With kind "Rows", process 42 and address 0x1f the full name is "Rows-42-1f".
    std::snprintf(buffer, sizeof buffer, "-%d-%llx", GetCurrentProcessId(),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
    return kind + buffer;
}

std::unique_ptr<CMutex> CreateProcessMutex(const std::string& role)
{
    return std::make_unique<CMutex>(role + "-" + CreateProcessMutexName());
}

std::unique_ptr<CMutex> CreateNamedMutex(const std::string& kind, const void* object)
{
    return std::make_unique<CMutex>(NamedMutexName(kind, object));
}

std::unique_ptr<CSemaphore> CreateNamedSemaphore(const std::string& kind, const void* object, long initialCount, long maximumCount)
{
    return std::make_unique<CSemaphore>(initialCount, maximumCount, NamedMutexName(kind, object));
}

std::unique_ptr<CMutex> CreateGlobalMutex(const std::string& role)
{
    return std::make_unique<CMutex>(role, LockScope::System);
}

CObject* RegisterSyncObjectBase(std::unique_ptr<CObject> object)
{
    auto*& registry = Registry();
    if (!registry)
        registry = new std::deque<std::unique_ptr<CObject>>();
    registry->push_back(std::move(object));
    return registry->back().get();
}

CMutex* CreateRegisteredMutex(const std::string& role)
{
    return RegisterSyncObject(CreateProcessMutex(role));
}

void DeleteSyncObjects()
{
    auto*& registry = Registry();
    if (!registry)
        return;
    while (!registry->empty()) {
        // Taken out of the deque before it is destroyed, so a destructor that reaches the registry
        // no longer finds its own object there; anything it registers is deleted by a later turn
        // of the loop.
        std::unique_ptr<CObject> first = std::move(registry->front());
        registry->pop_front();
        first.reset();
    }
    delete registry;
    // This resets the static pointer itself, through the reference, so a later registration starts
    // a new deque.
    registry = nullptr;
}

int RegisteredSyncObjectCount()
{
    auto* registry = Registry();
    return registry ? static_cast<int>(registry->size()) : 0;
}

std::unique_ptr<CTextFile> OpenTemporaryTextFile()
{
    std::string name = CTemporaryFiles::Instance().NewFileName("zentrafel", ".txt");
    auto file = std::make_unique<CTextFile>();
    if (!file->Open(name, CTextFile::modeWrite | CTextFile::modeCreate | CTextFile::typeText))
        RaiseSpatialError("Unable to open the temporary file " + name);
    return file;
}
