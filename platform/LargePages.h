#pragma once
// Large pages for large new arrays.
#include <cstddef>
#include <new>
#include <vector>

// Asks the system to back the whole 2 MiB pages within [data, data + bytes)
// with large pages where it gives them: far fewer page faults while a large
// new array is filled. A hint only; nothing changes where it is not taken.
void AdviseLargePages(void* data, std::size_t bytes);

// Memory for an array of `bytes`: from 1 MiB up, whole 2 MiB pages on a 2 MiB
// boundary with the large-page hint (one fault a large page instead of one a
// small page the first time the array is written; on a virtual machine each
// fault is dear); below, the ordinary heap. Freed by FreeLargeArray with the
// same size. Throws std::bad_alloc when there is no memory. The values are
// unset (neither zeroed nor those of a former array by rule).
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
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() noexcept = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeArray(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept { FreeLargeArray(data, count * sizeof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const LargePageAllocator<U>&) const noexcept { return false; }
};

template <class T>
using LargeArray = std::vector<T, LargePageAllocator<T>>;
