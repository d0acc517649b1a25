/*
 * Owns a block of doubles from the large-array allocator, handed on by moving and freed with the
 * byte count it was allocated with.
 */
#include "platform/LargePages.h"

#include <utility>

CLargeDoubles::CLargeDoubles(std::size_t count)
{
    if (count == 0)
        return;
    // A larger count would wrap the byte product below and ask for too small a block.
    if (count > static_cast<std::size_t>(-1) / sizeof(double))
        throw std::bad_array_new_length();
    m_data = static_cast<double*>(AllocateLargeArray(count * sizeof(double)));
    m_size = count;
}

CLargeDoubles::~CLargeDoubles()
{
    if (m_data)
        FreeLargeArray(m_data, m_size * sizeof(double));
}

CLargeDoubles::CLargeDoubles(CLargeDoubles&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

CLargeDoubles& CLargeDoubles::operator=(CLargeDoubles&& other) noexcept
{
    if (this != &other) {
        // Takes over the old array and frees it when this block ends.
        CLargeDoubles gone(std::move(*this));
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

