#include "data/PointSource.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void CPointSource::Next(double&, double&, double&, double&, double&)
{
    throw CArchiveException(CArchiveException::endOfFile);
}

long CPointSource::GetRecordCount()
{
    throw CArchiveException(CArchiveException::endOfFile);
}

void AdviseOrdinaryPages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const auto from = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto to = (begin + bytes) & ~(page - 1); // no page shared with other data
    if (data && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
}
