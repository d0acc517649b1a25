#pragma once
// Facts about the running process and machine.
#include <string>

// Number of workers for parallel work (at least 1): ZENTRAFEL_WORKERS when it
// holds a whole number from 1 to 1024; otherwise the processors the process
// may run on (its CPU affinity), fewer when its control group's CPU quota
// allows fewer (rounded up).
int GetProcessorCount();
// The machine's memory in bytes (its physical pages; 0 when unknown).
double PhysicalMemoryBytes();
// The same from given facts (tests): the variable's text (null when unset),
// the affinity count (0 unknown) and the quota in processors (0 none).
int WorkerCountFrom(const char* variable, int affinity, double quota);
// The environment variable that sets the number of workers.
constexpr const char* kWorkersVariable = "ZENTRAFEL_WORKERS";
int GetCurrentProcessId();
// The user's home folder ("/" when unknown).
std::string GetHomeFolder();
// The folder for temporary files (TMPDIR or /tmp).
std::string GetTemporaryFolder();
// The folder of the running program (the folder of /proc/self/exe), without
// a closing separator; empty when it cannot be found.
std::string GetProgramFolder();
// The current folder; empty when it cannot be found.
std::string GetCurrentFolder();
// True when something (a file or a folder) exists at the path.
bool PathExists(const std::string& path);
// True when the path names a regular file (links followed) that this
// process may read.
bool IsReadableFile(const std::string& path);
// Why a file cannot be opened for reading, in the program's words (an error
// names the file and this reason); empty when it opens now. A process that
// has no descriptor left hears "too many open files", not that its file is
// unreadable.
std::string WhyFileCannotBeOpened(const std::string& path);
// The reason an open failed with the system's error number, in the
// program's words ("too many open files" for EMFILE, "too many open files in
// the system" for ENFILE); the system's text for the errors it does not name.
std::string OpenErrorReason(int error);
// Makes one folder; its parent must exist (no intermediate folder is made).
// False, with the system's reason, when it cannot be made (also when
// something of that name exists already).
bool CreateFolder(const std::string& path, std::string& reason);
// True when the path names a folder.
bool IsFolder(const std::string& path);
