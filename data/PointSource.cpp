#include "data/PointSource.h"

#include <sys/mman.h>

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
std::vector<Block> g_givenAgain; // kept memory given to a list of another size, until it is freed

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif
} // namespace

void* AllocatePointList(std::size_t bytes)
{
    if (!kKeep || bytes < kKeptFrom)
        return AllocateLargeArray(bytes);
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
    return AllocateLargeArray(bytes);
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
        if (freed.bytes <= kMostKept) {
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
