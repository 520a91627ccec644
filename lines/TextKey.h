// Binary order of UTF-16 texts: code units compared as unsigned numbers, a
// text ranks before every longer text that begins with it. Sort keys pack four
// code units into an integer so that comparing keys never contradicts the
// order of the texts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textkey {

// Units Text[0..3] packed with the first unit in the top 16 bits; units past
// Length count as 0. KeyOf(a) < KeyOf(b) implies a < b; equal keys decide nothing.
inline uint64_t KeyOf(const char16_t* Text, size_t Length) {
    if (Length >= 4) {
        uint64_t x;
        std::memcpy(&x, Text, sizeof x);
        if constexpr (std::endian::native == std::endian::little) {
            x = (x >> 32) | (x << 32);
            x = ((x & 0xFFFF0000FFFF0000ull) >> 16) | ((x & 0x0000FFFF0000FFFFull) << 16);
        }
        return x;
    }
    uint64_t key = 0;
    for (size_t i = 0; i < 4; ++i)
        key = (key << 16) | (i < Length ? Text[i] : 0u);
    return key;
}

// How many units a and b have in common at their start, at most Limit.
inline size_t CommonPrefix(const char16_t* a, const char16_t* b, size_t Limit) {
    size_t i = 0;
    for (; i + 4 <= Limit; i += 4) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < Limit && a[i] == b[i])
        ++i;
    return i;
}

// -1, 0 or 1 as a ranks before, equal to or after b.
inline int Compare(const char16_t* a, size_t LengthA, const char16_t* b, size_t LengthB) {
    const size_t common = LengthA < LengthB ? LengthA : LengthB;
    const size_t i = CommonPrefix(a, b, common);
    if (i < common)
        return a[i] < b[i] ? -1 : 1;
    return LengthA < LengthB ? -1 : (LengthA > LengthB ? 1 : 0);
}

} // namespace textkey
