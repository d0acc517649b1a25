#include "data/PointSource.h"

#include <sys/mman.h>

#include <atomic>
#include <ctime>
#include <mutex>

void CPointSource::Next(double&, double&, double&, double&, double&)
{
    throw CArchiveException(CArchiveException::endOfFile);
}

long CPointSource::GetRecordCount()
{
    throw CArchiveException(CArchiveException::endOfFile);
}

namespace {
// From here up LargeArray keeps no array; up to kMostKept a list's memory is kept.
constexpr std::size_t kKeptFrom = std::size_t(16) << 20;
constexpr std::size_t kMostKept = std::size_t(1) << 30;
constexpr std::size_t kWholeBytes = std::size_t(2) << 20; // LargeArray's blocks
// The processor's time for the first writes of 512 fresh pages above which
// their first write is dear (8 microseconds a page).
constexpr double kDearProbeSeconds = 4e-3;

std::size_t WholeBytes(std::size_t bytes)
{
    return (bytes + kWholeBytes - 1) / kWholeBytes * kWholeBytes;
}

struct Block {
    void* data = nullptr;
    std::size_t bytes = 0; // as allocated (FreeLargeArray takes the same size)
};

std::mutex g_listMutex;
Block g_kept; // the latest large list freed
std::vector<void*> g_reusable; // the memory of lists marked by ReusePointListMemory, the latest last
constexpr std::size_t kMostMarked = 16;
std::vector<Block> g_givenAgain; // kept memory given to a list of another size, until it is freed

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif
} // namespace

namespace {
double ThreadSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Fresh memory of a large list: its first 2 MiB written, a byte a page, on
// ordinary pages, and the time that took tells which pages the rest takes.
// Where a page's first write is cheap (1-3 microseconds of the processor),
// ordinary pages, as every large array has (platform/LargePages.h: a large
// page the host of a virtual machine has taken back is far dearer). Where it
// is dear (25-70 microseconds a page on a loaded virtual machine: 0.5-1 s of
// the processor for the 64 MiB of a million records, three quarters of a
// text file's reading), large pages, whose first writes there took 5-25 ms
// for 62 MiB (tools/bench/page_first_write.c tells the kinds apart). What
// the list holds is the same either way.
std::atomic<EPointListPages> g_pages {EPointListPages::Timed};

void ChoosePages(void* data, std::size_t bytes) noexcept
{
    const EPointListPages pages = g_pages.load();
    if (bytes < 2 * kWholeBytes || pages == EPointListPages::Ordinary)
        return;
    volatile char* const bytesOf = static_cast<char*>(data);
    const double start = ThreadSeconds();
    for (std::size_t at = 0; at < kWholeBytes; at += 4096)
        bytesOf[at] = 0;
    if (pages == EPointListPages::Large || ThreadSeconds() - start > kDearProbeSeconds)
        ::madvise(static_cast<char*>(data) + kWholeBytes, WholeBytes(bytes) - kWholeBytes, MADV_HUGEPAGE);
}
} // namespace

void* AllocatePointList(std::size_t bytes)
{
    if (bytes < kKeptFrom)
        return AllocateLargeArray(bytes);
    if (!kKeep) {
        void* data = AllocateLargeArray(bytes);
        ChoosePages(data, bytes);
        return data;
    }
    Block old;
    {
        std::lock_guard<std::mutex> guard(g_listMutex);
        if (g_kept.data && g_kept.bytes >= bytes) {
            Block kept = g_kept;
            g_kept = Block();
            if (WholeBytes(kept.bytes) != WholeBytes(bytes)) {
                try {
                    g_givenAgain.push_back(kept);
                } catch (...) {
                    old = kept; // no room to note it: freed, fresh memory taken
                }
            }
            if (!old.data)
                return kept.data;
        } else {
            old = g_kept; // too small: given back before fresh memory is taken
            g_kept = Block();
        }
    }
    if (old.data)
        FreeLargeArray(old.data, old.bytes);
    void* data = AllocateLargeArray(bytes);
    ChoosePages(data, bytes);
    return data;
}

void FreePointList(void* data, std::size_t bytes) noexcept
{
    if (!kKeep || bytes < kKeptFrom || !data) {
        FreeLargeArray(data, bytes);
        return;
    }
    Block freed {data, bytes};
    Block old;
    {
        std::lock_guard<std::mutex> guard(g_listMutex);
        for (std::size_t k = 0; k < g_givenAgain.size(); ++k)
            if (g_givenAgain[k].data == data) {
                freed = g_givenAgain[k];
                g_givenAgain.erase(g_givenAgain.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        bool marked = false;
        for (std::size_t k = 0; k < g_reusable.size(); ++k)
            if (g_reusable[k] == data) {
                g_reusable.erase(g_reusable.begin() + static_cast<std::ptrdiff_t>(k));
                marked = true;
                break;
            }
        if (marked && freed.bytes <= kMostKept) {
            // The pages stay where they are unless the system needs them,
            // and are written again without a fault while it does not
            // (advised before another list can take them).
            ::madvise(freed.data, WholeBytes(freed.bytes), MADV_FREE);
            old = g_kept;
            g_kept = freed;
            freed = Block();
        }
    }
    if (old.data)
        FreeLargeArray(old.data, old.bytes);
    if (freed.data)
        FreeLargeArray(freed.data, freed.bytes);
}

void ReleaseKeptPointList() noexcept
{
    Block old;
    {
        std::lock_guard<std::mutex> guard(g_listMutex);
        old = g_kept;
        g_kept = Block();
    }
    if (old.data)
        FreeLargeArray(old.data, old.bytes);
}

std::size_t KeptPointListBytes() noexcept
{
    std::lock_guard<std::mutex> guard(g_listMutex);
    return g_kept.data ? WholeBytes(g_kept.bytes) : 0;
}

void ReusePointListMemory(const CPointList& list) noexcept
{
    if (!kKeep || list.capacity() * sizeof(CDataPoint) < kKeptFrom)
        return;
    void* data = const_cast<CDataPoint*>(list.data());
    std::lock_guard<std::mutex> guard(g_listMutex);
    for (void* marked : g_reusable)
        if (marked == data)
            return;
    try {
        if (g_reusable.size() >= kMostMarked)
            g_reusable.erase(g_reusable.begin());
        g_reusable.push_back(data);
    } catch (...) {
        // not noted: freed as any other list
    }
}

void SetPointListPages(EPointListPages pages) noexcept
{
    g_pages.store(pages);
}
