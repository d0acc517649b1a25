/*
 * Keeps bits packed eight to a byte. Single-bit calls find their byte through one shared bounds
 * check. Intersection, union and count work byte by byte and ignore the nominal bit count.
 */
#include "data/BitArray.h"

#include <algorithm>
#include <bit>

#include "data/SpatialException.h"

// Rounds up to whole bytes: 10 bits take 2, so indexes 0 to 15 pass the check.
CBitArray::CBitArray(std::size_t bitCount) : m_bytes((bitCount + 7) / 8, 0), m_bitCount(bitCount)
{
}

std::size_t CBitArray::CheckedByte(std::size_t i) const
{
    if (i / 8 >= m_bytes.size())
        RaiseSpatialError("Array-out-of-bound");
    return i / 8;
}

void CBitArray::Set(std::size_t i)
{
    m_bytes[CheckedByte(i)] |= static_cast<unsigned char>(1u << (i % 8));
}

void CBitArray::Clear(std::size_t i)
{
    m_bytes[CheckedByte(i)] &= static_cast<unsigned char>(~(1u << (i % 8)));
}

int CBitArray::Get(std::size_t i) const
{
    return (m_bytes[CheckedByte(i)] >> (i % 8)) & 1;
}

int CBitArray::Intersects(const CBitArray& other) const
{
    const std::size_t n = std::min(m_bytes.size(), other.m_bytes.size());
    for (std::size_t k = 0; k < n; ++k)
        if (m_bytes[k] & other.m_bytes[k])
            return 1;
    return 0;
}

std::unique_ptr<CBitArray> CBitArray::Or(const CBitArray& other) const
{
    const CBitArray& longer = m_bytes.size() >= other.m_bytes.size() ? *this : other;
    const CBitArray& shorter = &longer == this ? other : *this;
    // Sized in whole bytes, so the union of two 10-bit arrays reports a bit count of 16.
    auto result = std::make_unique<CBitArray>(longer.m_bytes.size() * 8);
    for (std::size_t k = 0; k < longer.m_bytes.size(); ++k)
        result->m_bytes[k] = longer.m_bytes[k] | (k < shorter.m_bytes.size() ? shorter.m_bytes[k] : 0);
    return result;
}

std::size_t CBitArray::Count() const
{
    // Spare bits set past the nominal count are counted too.
    std::size_t n = 0;
    for (unsigned char b : m_bytes)
        n += static_cast<std::size_t>(std::popcount(b));
    return n;
}
