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
