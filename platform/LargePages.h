#pragma once
// Large new arrays: whole pages of their own, ordinary ones.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Memory for an array of `bytes`: from 1 MiB up, whole blocks of 2 MiB on a
// 2 MiB boundary, with the hint to back them with ordinary pages, not large
// ones; below, the ordinary heap. Freed by FreeLargeArray with the same
// size. Throws std::bad_alloc when there is no memory. The values are unset
// (neither zeroed nor those of a former array by rule).
//
// Why not large pages: on a virtual machine the first write of a large page
// is dear once the host has taken it back, as it does at times a few seconds
// after a process freed it. 64 MiB written for the first time took 25-50 ms
// on ordinary pages; on large ones 8-17 ms when the host still held them and
// 160-1000 ms when it had taken them back (tools/bench/page_first_write.c);
// three passes reading it then took 26-32 ms against 19-25 ms. An array that
// is written once and read a few times loses far more than it can gain: a
// point list of 1,000,000 records read from a dBase table, K-means' arrays,
// and even the doubly constrained balancing's matrix, which its up to 15
// calls pass over again and again (its passes 7-12% faster, its first writes
// dearer by more than that, on one worker and on four).
void* AllocateLargeArray(std::size_t bytes);
// Up to 16 MiB an array is kept for the next one of the same size (64 MiB of
// them at most, the oldest freed first): memory the system has given and
// zeroed once is not given back and zeroed again for every run.
void FreeLargeArray(void* data, std::size_t bytes) noexcept;
// Frees the arrays kept; what they hold now.
void ReleaseKeptLargeArrays() noexcept;
std::size_t KeptLargeArrayBytes() noexcept;

// An allocator for std::vector that takes its memory from AllocateLargeArray:
// for arrays made anew for each run and filled at once.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    LargeArrayAllocator() noexcept = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}
    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeArray(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept { FreeLargeArray(data, count * sizeof(T)); }
    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const LargeArrayAllocator<U>&) const noexcept { return false; }
};

template <class T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

// n doubles from AllocateLargeArray whose values are left unset until
// written: for arrays whose every value is written once before it is read,
// without a pass that zeroes them first.
class CLargeDoubles {
public:
    CLargeDoubles() = default;
    explicit CLargeDoubles(std::size_t count)
        : m_data(count > 0 ? LargeArrayAllocator<double>().allocate(count) : nullptr), m_size(m_data ? count : 0)
    {
    }
    ~CLargeDoubles()
    {
        if (m_data)
            LargeArrayAllocator<double>().deallocate(m_data, m_size);
    }
    CLargeDoubles(CLargeDoubles&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    CLargeDoubles& operator=(CLargeDoubles&& other) noexcept
    {
        CLargeDoubles taken(std::move(other));
        std::swap(m_data, taken.m_data);
        std::swap(m_size, taken.m_size);
        return *this;
    }
    CLargeDoubles(const CLargeDoubles&) = delete;
    CLargeDoubles& operator=(const CLargeDoubles&) = delete;
    double* data() { return m_data; }
    const double* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    double* m_data = nullptr;
    std::size_t m_size = 0;
};
