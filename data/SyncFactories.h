#pragma once
// Named locks made by the program's naming schemes, and the registry of the
// process-wide objects that the application deletes when it ends.
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/SyncObjects.h"
#include "platform/TextFile.h"

// "%s-%d": role and process id.
std::unique_ptr<CMutex> CreateProcessMutex(const std::string& role);
// "%s-%d-%x": kind, process id and the guarded object's address in lower-case hex.
std::unique_ptr<CMutex> CreateNamedMutex(const std::string& kind, const void* object);
std::unique_ptr<CSemaphore> CreateNamedSemaphore(const std::string& kind, const void* object, long initialCount, long maximumCount);
// A lock named by its role alone, shared by every running copy of the program.
std::unique_ptr<CMutex> CreateGlobalMutex(const std::string& role);

std::string CreateProcessMutexName();
std::string NamedMutexName(const std::string& kind, const void* object);

// Hands the object to the registry (which owns it from then on) and returns it.
template <class T>
T* RegisterSyncObject(std::unique_ptr<T> object);
CObject* RegisterSyncObjectBase(std::unique_ptr<CObject> object);
// CreateProcessMutex followed by RegisterSyncObject.
CMutex* CreateRegisteredMutex(const std::string& role);
// Deletes every registered object, oldest first, and empties the registry.
void DeleteSyncObjects();
int RegisteredSyncObjectCount();

// A new temporary text file (name from the program's temporary files) opened
// for writing in text mode; the caller owns it.
std::unique_ptr<CTextFile> OpenTemporaryTextFile();

template <class T>
T* RegisterSyncObject(std::unique_ptr<T> object)
{
    T* raw = object.get();
    RegisterSyncObjectBase(std::unique_ptr<CObject>(object.release()));
    return raw;
}
