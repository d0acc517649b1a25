#include "platform/System.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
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

std::string GetProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::string();
    return exe.parent_path().string();
}

std::string GetCurrentFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string();
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool CreateFolder(const std::string& path, std::string& reason)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // The reasons a user meets, in the program's own words (the system's
    // texts follow the locale); any other in the system's.
    switch (errno) {
    case ENOENT: reason = "the folder it belongs in does not exist"; break;
    case EACCES:
    case EPERM: reason = "permission denied"; break;
    case EROFS: reason = "the file system is read-only"; break;
    case EEXIST: reason = "a file or folder of that name exists"; break;
    case ENOTDIR: reason = "a file stands where a folder belongs in its path"; break;
    case ENOSPC: reason = "no space left on the device"; break;
    default: reason = std::strerror(errno); break;
    }
    return false;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

#if defined(__SANITIZE_ADDRESS__)
// Leaks of the system's libraries that address-sanitizer builds are not to
// report, each with the reason it is not the program's: the C library keeps
// the environment text it builds once when the print system is first asked
// for its printers (argz lists), seen whenever a page is printed to a PDF.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}
#endif
