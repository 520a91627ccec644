// Binary order of texts of 16-bit code units, whatever form each line is held
// in: units compared as unsigned numbers, a text ranks before every longer
// text that begins with it. Sort keys pack four units into an integer so that
// comparing keys never contradicts the order of the texts.
#pragma once

#include "lines/LineView.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rowsmith {

namespace textkey {

inline uint64_t load64(const void* P) {
    uint64_t x;
    std::memcpy(&x, P, sizeof x);
    return x;
}

// Units From..From+3 of Text packed with the first unit in the top 16 bits;
// units past the end count as 0. KeyOf(a) < KeyOf(b) implies a < b; equal
// keys decide nothing.
inline uint64_t KeyOf(const LineView& Text, size_t From) {
    const size_t left = Text.size() - From;
    if (Text.IsWide()) {
        const char16_t* p = Text.Wide() + From;
        if (left >= 4) {
            uint64_t x = load64(p);
            if constexpr (std::endian::native == std::endian::little) {
                x = (x >> 32) | (x << 32);
                x = ((x & 0xFFFF0000FFFF0000ull) >> 16) | ((x & 0x0000FFFF0000FFFFull) << 16);
            }
            return x;
        }
        uint64_t key = 0;
        for (size_t i = 0; i < 4; ++i)
            key = (key << 16) | (i < left ? p[i] : 0u);
        return key;
    }
    const uint8_t* p = Text.Narrow() + From;
    if (left >= 4) {
        return (uint64_t(p[0]) << 48) | (uint64_t(p[1]) << 32) | (uint64_t(p[2]) << 16) | p[3];
    }
    uint64_t key = 0;
    for (size_t i = 0; i < 4; ++i)
        key = (key << 16) | (i < left ? p[i] : 0u);
    return key;
}

// How many units a and b have in common at their start, at most Limit.
inline size_t CommonPrefix(const LineView& a, const LineView& b, size_t Limit) {
    size_t i = 0;
    if (a.IsWide() == b.IsWide()) {
        const size_t width = a.IsWide() ? 2 : 1;
        const auto* x = static_cast<const uint8_t*>(a.data());
        const auto* y = static_cast<const uint8_t*>(b.data());
        const size_t step = 8 / width;
        for (; i + step <= Limit; i += step)
            if (load64(x + i * width) != load64(y + i * width))
                break;
    }
    while (i < Limit && a[i] == b[i])
        ++i;
    return i;
}

// -1, 0 or 1 as a ranks before, equal to or after b.
inline int Compare(const LineView& a, const LineView& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const size_t i = CommonPrefix(a, b, common);
    if (i < common)
        return a[i] < b[i] ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace textkey

} // namespace rowsmith
