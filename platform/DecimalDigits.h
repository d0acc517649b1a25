#pragma once
// Decimal digits read without the library: runs of digits eight bytes at a
// time, and the powers of ten that doubles hold exactly (a number of at most
// 2^53 divided or multiplied by one of them is the correctly rounded value of
// the decimal, as the library reads it).
#include <bit>
#include <cstdint>
#include <cstring>

namespace decimal {

inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits that begin the eight bytes at p: their count (0 to 8), and in
// number their value. A byte is a digit when it is '0' plus 0 to 9: xor with
// '0' leaves such a byte 0 to 9 (both nibble tests zero), any other byte has
// a bit in a high nibble; a carry out of a byte that is no digit can only
// spoil the bytes after it.
inline int LeadingDigits(const char* p, std::uint64_t& number)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    const std::uint64_t x = v ^ 0x3030303030303030ull;
    const std::uint64_t other = (x | (x + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
    const int count = other ? std::countr_zero(other) / 8 : 8;
    if (count == 0) {
        number = 0;
        return 0;
    }
    // The digits moved to the top bytes (zeros before them), then combined
    // two, four and eight at a time.
    std::uint64_t d = count == 8 ? x : x << (8 * (8 - count));
    d = d * 2561 >> 8;
    d = (d & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    number = (d & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
    return count;
}

// Digits from p on (p < e), added to number; returns where they end. More
// than 19 digits overflow number: the caller counts them.
inline const char* AddDigits(const char* p, const char* e, std::uint64_t& number)
{
    constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t some;
        while (e - p >= 8) {
            const int count = LeadingDigits(p, some);
            number = number * kPowers[count] + some;
            p += count;
            if (count < 8)
                return p;
        }
    }
    while (p < e && static_cast<unsigned char>(*p - '0') < 10)
        number = number * 10 + static_cast<unsigned>(*p++ - '0');
    return p;
}

// An optional minus, digits, and an optional point with more digits, from p
// on (p < e): the digits' whole number (all of them, point ignored), how many
// stood before and after the point; returns where they end. The reading is
// exact when there are digits before the point, 19 at most, and the number is
// at most 2^53 (Exact).
struct Mantissa {
    bool negative = false;
    std::uint64_t digits = 0;
    long whole = 0, fraction = 0;
    bool Exact() const { return whole > 0 && whole + fraction <= 19 && digits <= (std::uint64_t(1) << 53); }
};
inline const char* ReadMantissa(const char* p, const char* e, Mantissa& m)
{
    m = Mantissa();
    m.negative = p < e && *p == '-';
    p += m.negative;
    const char* start = p;
    p = AddDigits(p, e, m.digits);
    m.whole = p - start;
    if (p < e && *p == '.') {
        start = ++p;
        p = AddDigits(p, e, m.digits);
        m.fraction = p - start;
    }
    return p;
}

} // namespace decimal
