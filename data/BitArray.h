#pragma once
// A fixed-size set of bits: bit i is bit (i mod 8), least significant first,
// of byte i / 8. Indexes are checked by byte, so the spare bits of the last
// byte are usable.
#include <cstddef>
#include <memory>
#include <vector>

class CBitArray {
public:
    explicit CBitArray(std::size_t bitCount);

    void Set(std::size_t i);
    void Clear(std::size_t i);
    int Get(std::size_t i) const;
    // 1 when some byte within the shorter length has a bit set in both arrays.
    int Intersects(const CBitArray& other) const;
    // The union: as long as the longer array, bytes beyond the shorter copied.
    std::unique_ptr<CBitArray> Or(const CBitArray& other) const;
    std::size_t Count() const;

    std::size_t GetBitCount() const { return m_bitCount; }
    std::size_t GetByteCount() const { return m_bytes.size(); }
    unsigned char GetByte(std::size_t i) const { return m_bytes.at(i); }

private:
    std::size_t CheckedByte(std::size_t i) const;

    std::vector<unsigned char> m_bytes;
    std::size_t m_bitCount;
};
