// The rules of the UTF-16 units the lines hold: surrogate pairs, and bytes
// that did not decode, each held as the lone low surrogate U+DC00 + byte.
// UTF-8 only ever leaves bytes 0x80..0xFF undecoded (U+DC80..U+DCFF); the
// other character sets may leave any byte (U+DC00..U+DCFF).
#pragma once

#include <cstdint>

namespace rowsmith {

namespace utf16 {

constexpr bool IsHighSurrogate(char32_t U) {
    return U >= 0xD800 && U <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t U) {
    return U >= 0xDC00 && U <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t U) {
    return U >= 0xD800 && U <= 0xDFFF;
}

// The code point of a pair (High a high surrogate, Low a low one).
constexpr char32_t CombinePair(char16_t High, char16_t Low) {
    return 0x10000 + ((char32_t(High) - 0xD800) << 10) + (char32_t(Low) - 0xDC00);
}
// The two halves of a code point above U+FFFF.
constexpr char16_t HighOf(char32_t Code) {
    return char16_t(0xD800 + ((Code - 0x10000) >> 10));
}
constexpr char16_t LowOf(char32_t Code) {
    return char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF));
}

// A byte that did not decode, as the unit that holds it.
constexpr char16_t EscapeByte(uint8_t B) {
    return char16_t(0xDC00 + B);
}
// The byte an escape unit holds (U one of U+DC00..U+DCFF).
constexpr uint8_t EscapedByte(char16_t U) {
    return uint8_t(U - 0xDC00);
}
// Any escaped byte, 0x00..0xFF: U+DC00..U+DCFF.
constexpr bool IsEscapedByte(char32_t U) {
    return U >= 0xDC00 && U <= 0xDCFF;
}
// An escaped byte of 0x80..0xFF, the only ones UTF-8 leaves: U+DC80..U+DCFF.
constexpr bool IsEscapedHighByte(char32_t U) {
    return U >= 0xDC80 && U <= 0xDCFF;
}

} // namespace utf16

} // namespace rowsmith
