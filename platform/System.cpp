#include "platform/System.h"
#include "platform/LargePages.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>
#include <thread>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The processors of the process's CPU set (0 when it cannot be read).
int AffinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

// "quota period" of cgroup v2's cpu.max, or the two files of v1, in
// processors; 0 when there is no limit or it cannot be read.
double QuotaFromFiles(const std::string& max, const std::string& quotaFile, const std::string& periodFile)
{
    double quota = 0, period = 0;
    if (std::ifstream in(max); in) {
        std::string first;
        if (in >> first >> period && first != "max") {
            char* end = nullptr;
            quota = std::strtod(first.c_str(), &end);
            if (!end || *end)
                quota = 0;
        }
    } else {
        std::ifstream q(quotaFile), p(periodFile);
        if (!(q >> quota) || !(p >> period))
            quota = 0;
    }
    return quota > 0 && period > 0 ? quota / period : 0.0;
}

double CgroupQuota()
{
    // The process's own group (cgroup v2: the line "0::/path"; v1: "N:cpu...:/path").
    std::string v2Path, v1Path;
    if (std::ifstream in("/proc/self/cgroup"); in) {
        std::string line;
        while (std::getline(in, line)) {
            const auto first = line.find(':'), second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos)
                continue;
            const std::string controllers = line.substr(first + 1, second - first - 1);
            const std::string path = line.substr(second + 1);
            if (line.compare(0, first, "0") == 0 && controllers.empty())
                v2Path = path;
            else if (controllers.find("cpu") != std::string::npos && controllers.find("cpuset") == std::string::npos)
                v1Path = path;
        }
    }
    for (const std::string& group : {v2Path, std::string("/")}) {
        const double quota = QuotaFromFiles("/sys/fs/cgroup" + group + "/cpu.max", "", "");
        if (quota > 0)
            return quota;
    }
    for (const std::string& folder :
        {"/sys/fs/cgroup/cpu" + v1Path, std::string("/sys/fs/cgroup/cpu"), "/sys/fs/cgroup/cpu,cpuacct" + v1Path}) {
        const double quota = QuotaFromFiles("", folder + "/cpu.cfs_quota_us", folder + "/cpu.cfs_period_us");
        if (quota > 0)
            return quota;
    }
    return 0.0;
}
} // namespace

int WorkerCountFrom(const char* variable, int affinity, double quota)
{
    if (variable && *variable) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(variable, &end, 10);
        if (errno == 0 && end && *end == '\0' && n >= 1 && n <= 1024)
            return static_cast<int>(n);
    }
    int count = affinity > 0 ? affinity : static_cast<int>(std::thread::hardware_concurrency());
    if (quota > 0) {
        const double ceiling = std::ceil(quota);
        if (ceiling < count)
            count = static_cast<int>(ceiling);
    }
    return count < 1 ? 1 : count;
}

double PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

int GetProcessorCount()
{
    return WorkerCountFrom(std::getenv(kWorkersVariable), AffinityCount(), CgroupQuota());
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
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsReadableFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string OpenErrorReason(int error)
{
    switch (error) {
    case EMFILE:
        return "too many open files";
    case ENFILE:
        return "too many open files in the system";
    case ENOENT:
        return "it does not exist";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "it is a folder";
    case ENOMEM:
        return "not enough memory";
    default:
        return std::strerror(error);
    }
}

std::string WhyFileCannotBeOpened(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return OpenErrorReason(errno);
    ::close(fd);
    return std::string();
}

bool CreateFolder(const std::string& path, std::string& reason)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // The reasons a user meets, in the program's own words (the system's
    // texts follow the locale); any other in the system's.
    switch (errno) {
    case ENOENT:
        reason = "the folder it belongs in does not exist";
        break;
    case EACCES:
    case EPERM:
        reason = "permission denied";
        break;
    case EROFS:
        reason = "the file system is read-only";
        break;
    case EEXIST:
        reason = "a file or folder of that name exists";
        break;
    case ENOTDIR:
        reason = "a file stands where a folder belongs in its path";
        break;
    case ENOSPC:
        reason = "no space left on the device";
        break;
    default:
        reason = std::strerror(errno);
        break;
    }
    return false;
}

bool IsFolder(const std::string& path)
{
    struct stat st { };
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

namespace {
constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
constexpr std::size_t kLargeArrayFrom = std::size_t(1) << 20;

std::size_t LargeArrayBytes(std::size_t bytes)
{
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}
} // namespace

namespace {
// Arrays freed lately, kept for the next array of the same size: a routine
// run again (or a pass, a simulation run) makes its arrays anew, and fresh
// memory is zeroed by the system on its first write, a page at a time by
// whichever thread touches it first while the others wait for it. At
// most kKeptBytes are kept, none above kLargestKept; the oldest go first.
// Not under AddressSanitizer, which should see every array freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBytes = 0;
#else
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
#endif
constexpr std::size_t kLargestKept = std::size_t(16) << 20;

struct KeptArray {
    void* data;
    std::size_t bytes;
};

std::mutex g_keptMutex;
std::vector<KeptArray> g_kept; // the latest last
std::size_t g_keptBytes = 0;

void* TakeKeptArray(std::size_t whole)
{
    std::lock_guard<std::mutex> guard(g_keptMutex);
    for (std::size_t k = g_kept.size(); k-- > 0;)
        if (g_kept[k].bytes == whole) {
            void* data = g_kept[k].data;
            g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(k));
            g_keptBytes -= whole;
            return data;
        }
    return nullptr;
}

// True when the array is kept (the oldest ones freed to make room).
bool KeepArray(void* data, std::size_t whole) noexcept
{
    if (whole > kLargestKept || whole > kKeptBytes)
        return false;
    std::vector<void*> released;
    try {
        std::lock_guard<std::mutex> guard(g_keptMutex);
        g_kept.push_back({data, whole});
        g_keptBytes += whole;
        while (g_keptBytes > kKeptBytes) {
            released.push_back(g_kept.front().data);
            g_keptBytes -= g_kept.front().bytes;
            g_kept.erase(g_kept.begin());
        }
    } catch (...) {
        return false; // no room to note it: freed at once
    }
    for (void* old : released)
        std::free(old);
    return true;
}
} // namespace

void* AllocateLargeArray(std::size_t bytes)
{
    if (bytes < kLargeArrayFrom)
        return ::operator new(bytes == 0 ? 1 : bytes);
    if (bytes > static_cast<std::size_t>(-1) - kLargePageBytes)
        throw std::bad_alloc();
    const std::size_t whole = LargeArrayBytes(bytes);
    if (void* kept = TakeKeptArray(whole))
        return kept;
    void* data = std::aligned_alloc(kLargePageBytes, whole);
    if (!data)
        throw std::bad_alloc();
    // Ordinary pages (platform/LargePages.h says why), also where the system
    // gives large ones unasked.
    ::madvise(data, whole, MADV_NOHUGEPAGE);
    return data;
}

void FreeLargeArray(void* data, std::size_t bytes) noexcept
{
    if (bytes < kLargeArrayFrom)
        ::operator delete(data);
    else if (data && !KeepArray(data, LargeArrayBytes(bytes)))
        std::free(data);
}

void ReleaseKeptLargeArrays() noexcept
{
    std::vector<KeptArray> kept;
    {
        std::lock_guard<std::mutex> guard(g_keptMutex);
        kept.swap(g_kept);
        g_keptBytes = 0;
    }
    for (const KeptArray& array : kept)
        std::free(array.data);
}

std::size_t KeptLargeArrayBytes() noexcept
{
    std::lock_guard<std::mutex> guard(g_keptMutex);
    return g_keptBytes;
}
