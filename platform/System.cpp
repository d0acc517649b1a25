#include "platform/System.h"

#include <cstdlib>
#include <thread>

#include <pwd.h>
#include <unistd.h>

int GetProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

int GetCurrentProcessId()
{
    return static_cast<int>(::getpid());
}

std::string GetHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string GetTemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}
