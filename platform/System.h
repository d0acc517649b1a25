#pragma once
// Facts about the running process and machine.
#include <string>

// Number of processors to use for parallel work (at least 1).
int GetProcessorCount();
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
// Makes one folder; its parent must exist (no intermediate folder is made).
// False, with the system's reason, when it cannot be made (also when
// something of that name exists already).
bool CreateFolder(const std::string& path, std::string& reason);
// True when the path names a folder.
bool IsFolder(const std::string& path);
