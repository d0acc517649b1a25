/*
 * Hands one parsed sheet from a closing workbook to the next load by moving it through
 * process-wide variables behind one mutex. The cycle is KeyOfRead after a file is read, Give at
 * closing, then Take, which stats the file again and passes the key on with the sheet so that the
 * next Give can reuse it.
 */
#include "data/formats/WorkbookCache.h"

#include <atomic>
#include <ctime>
#include <mutex>

#include <sys/stat.h>

namespace {
std::mutex g_lock;
std::optional<CWorkbookCache::CKey> g_key; // guarded by g_lock
CWorkbookCache::CSheet g_sheet; // guarded by g_lock
std::atomic<long> g_taken {0};

constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;
constexpr int64_t kSettleNanoseconds = 2'000'000'000;

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool StatKey(const std::string& path, int sheet, CWorkbookCache::CKey& key)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    key.path = path;
    key.sheet = sheet;
    key.device = static_cast<uint64_t>(st.st_dev);
    key.inode = static_cast<uint64_t>(st.st_ino);
    key.size = static_cast<uint64_t>(st.st_size);
    key.modified = Nanoseconds(st.st_mtim);
    key.changed = Nanoseconds(st.st_ctim);
    return true;
}
} // namespace

std::optional<CWorkbookCache::CKey> CWorkbookCache::KeyOfRead(const std::string& path, std::size_t size, int sheet)
{
    CKey key;
    if (!StatKey(path, sheet, key) || key.size != size)
        return std::nullopt;
    // Written in the last two seconds (or in the future): it may be written
    // still, or again within the same tick of the clock.
    timespec now;
    // A file modified 1.5 seconds ago lies above now minus two seconds and gets no key; one
    // modified 3 seconds ago gets one.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || key.modified > Nanoseconds(now) - kSettleNanoseconds)
        return std::nullopt;
    return key;
}

bool CWorkbookCache::Take(const std::string& path, int sheet, CKey& key, CSheet& out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_key || g_key->path != path || g_key->sheet != sheet)
        return false;
    CKey now;
    // The change time is compared too, so a file rewritten with its size and modification time put
    // back still counts as changed.
    if (!StatKey(path, sheet, now) || !(now == *g_key)) {
        // The file changed: what is kept is of no more use.
        g_key.reset();
        g_sheet = CSheet();
        return false;
    }
    key = std::move(*g_key);
    out = std::move(g_sheet);
    g_key.reset();
    g_sheet = CSheet();
    ++g_taken;
    return true;
}

void CWorkbookCache::Give(CKey key, CSheet&& sheet) noexcept
{
    std::size_t bytes = sheet.cells.size() * sizeof(CWorkbookCell);
    for (const std::string& text : sheet.texts)
        bytes += sizeof text + text.size();
    try {
        std::lock_guard<std::mutex> lock(g_lock);
        if (bytes > kMaxKeptBytes) {
            // Too large to keep: a sheet kept for the same path is dropped, whatever its position,
            // but one of another file stays.
            if (g_key && g_key->path == key.path) {
                g_key.reset();
                g_sheet = CSheet();
            }
            return;
        }
        g_key = std::move(key);
        g_sheet = std::move(sheet);
    } catch (...) {
        // Not kept: the next Load reads the file.
    }
}

void CWorkbookCache::Clear() noexcept
{
    // Declared outside the lock's scope, so a large sheet is freed after the mutex is released.
    CSheet dropped;
    try {
        std::lock_guard<std::mutex> lock(g_lock);
        g_key.reset();
        dropped = std::move(g_sheet);
        g_sheet = CSheet();
    } catch (...) {
    }
}

long CWorkbookCache::TakenCount()
{
    return g_taken.load();
}
