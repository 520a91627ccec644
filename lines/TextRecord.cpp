/*
 * Checks whether 16-bit units all fit in one byte and narrows them, taking eight or sixteen units
 * per SSE2 step when those paths are compiled in and finishing the rest one unit at a time. The
 * portable loops alone give the same results.
 */
#include "lines/TextRecord.h"

#include "lines/Simd.h"

namespace rowsmith {

namespace textrecord {

bool FitsNarrow(const char16_t* Units, size_t Count) {
    size_t i = 0;
#if ROWSMITH_SSE2
    const __m128i high = _mm_set1_epi16(short(0xFF00));
    __m128i any = _mm_setzero_si128();
    for (; i + 8 <= Count; i += 8)
        any = _mm_or_si128(any,
                           _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + i)), high));
    // Each unit's high byte was ORed into any, so every byte compares equal to zero, and the mask
    // reads 0xFFFF, only when no unit reached 0x100.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    char16_t any16 = 0;
    for (; i < Count; ++i)
        any16 |= Units[i];
    return any16 < 0x100;
}

void NarrowUnits(const char16_t* Units, size_t Count, uint8_t* Out) {
    size_t i = 0;
#if ROWSMITH_SSE2
    for (; i + 16 <= Count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < Count; ++i)
        Out[i] = static_cast<uint8_t>(Units[i]);
}

} // namespace textrecord

} // namespace rowsmith
