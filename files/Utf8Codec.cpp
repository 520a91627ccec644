// UTF-8 <-> UTF-16 for the line file format. Strict decoding: overlong forms,
// encoded surrogates, code points above U+10FFFF and cut-off sequences do not
// decode, and each of their bytes is kept as U+DC00 + byte. Runs of ASCII take
// an SSE2 path 16 bytes at a time where there is one. A whole list's encoding,
// as the save writes it, is in Utf8Pieces.cpp.
#include "files/Utf8Codec.h"

#include "files/FillBuffer.h"
#include "lines/Simd.h"
#include "lines/Utf16.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rowsmith {

namespace linefile::detail {

namespace {

inline bool isCont(uint8_t B) {
    return (B & 0xC0) == 0x80;
}

// Decodes the character at S[I] into D[J]; advances both. S[I] is not ASCII.
// False when the byte does not decode and was kept as U+DC00 + byte.
inline bool decodeOne(const uint8_t* S, size_t N, size_t& I, char16_t* D, size_t& J) {
    const uint8_t b = S[I];
    if (b >= 0xC2 && b <= 0xDF) {
        if (I + 1 < N && isCont(S[I + 1])) {
            D[J++] = char16_t(((b & 0x1F) << 6) | (S[I + 1] & 0x3F));
            I += 2;
            return true;
        }
    } else if (b >= 0xE0 && b <= 0xEF) {
        if (I + 2 < N) {
            const uint8_t b1 = S[I + 1], b2 = S[I + 2];
            const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
            const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
            if (b1 >= lo && b1 <= hi && isCont(b2)) {
                D[J++] = char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                I += 3;
                return true;
            }
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (I + 3 < N) {
            const uint8_t b1 = S[I + 1], b2 = S[I + 2], b3 = S[I + 3];
            const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
            const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
            if (b1 >= lo && b1 <= hi && isCont(b2) && isCont(b3)) {
                const uint32_t cp = (uint32_t(b & 0x07) << 18) | (uint32_t(b1 & 0x3F) << 12) |
                                    (uint32_t(b2 & 0x3F) << 6) | (b3 & 0x3F);
                D[J++] = utf16::HighOf(cp);
                D[J++] = utf16::LowOf(cp);
                I += 4;
                return true;
            }
        }
    }
    D[J++] = utf16::EscapeByte(b);
    ++I;
    return false;
}

} // namespace

size_t DecodeUtf8Into(const char* Bytes, size_t Count, char16_t* Out, bool* Undecodable) {
    const size_t n = Count;
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes);
    char16_t* d = Out;
    size_t i = 0, j = 0;
    bool undecodable = false;
#if ROWSMITH_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
#endif
    while (i < n) {
#if ROWSMITH_SSE2
        // ASCII without CR: widen 16 bytes at once. The stores may run past the
        // part that counts; j <= i keeps them inside the buffer.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const unsigned special =
                unsigned(_mm_movemask_epi8(v)) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
            const unsigned take = special ? unsigned(std::countr_zero(special)) : 16u;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j + 8), _mm_unpackhi_epi8(v, zero));
            i += take;
            j += take;
            if (special)
                break;
        }
#endif
        // One character at a time until the next ASCII byte.
        while (i < n) {
            const uint8_t b = s[i];
            if (b < 0x80) {
                if (b != '\r')
                    d[j++] = b;
                ++i;
                break;
            }
            if (!decodeOne(s, n, i, d, j))
                undecodable = true;
        }
    }
    if (Undecodable)
        *Undecodable = undecodable;
    return j;
}

void DecodeUtf8Lines(const char* Bytes, size_t Count, LineBuilder& Lines, bool* Undecodable) {
    const size_t n = Count;
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes);
    size_t i = 0;
    uint8_t* o = Lines.Begin(n);
    bool wide = Lines.Wide();
    bool undecodable = false;
#if ROWSMITH_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
#endif
    while (i < n) {
        if (!wide) {
            // One byte a unit.
#if ROWSMITH_SSE2
            // ASCII without CR or LF: 16 bytes at once. The store may run past
            // what counts; the builder keeps room for that.
            while (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                const unsigned special = unsigned(_mm_movemask_epi8(v)) |
                                         unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))) |
                                         unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
                if (special) {
                    const unsigned take = unsigned(std::countr_zero(special));
                    i += take;
                    o += take;
                    break;
                }
                i += 16;
                o += 16;
            }
#endif
            // One character at a time until the next ASCII byte, which
            // goes too.
            while (i < n) {
                const uint8_t b = s[i];
                if (b < 0x80) {
                    ++i;
                    if (b == '\n')
                        o = Lines.EndLine(o);
                    else if (b != '\r')
                        *o++ = b;
                    if (ROWSMITH_SSE2)
                        break;
                    continue;
                }
                // U+0080..U+00FF still fit one byte.
                if ((b & 0xFE) == 0xC2 && i + 1 < n && isCont(s[i + 1])) {
                    *o++ = uint8_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
                    i += 2;
                    continue;
                }
                // Anything else makes the line two bytes a unit.
                o = Lines.Widen(o, n - i);
                wide = true;
                break;
            }
            continue;
        }
        // Two bytes a unit.
#if ROWSMITH_SSE2
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi8(v, zero));
            const unsigned special = unsigned(_mm_movemask_epi8(v)) |
                                     unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))) |
                                     unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
            if (special) {
                const unsigned take = unsigned(std::countr_zero(special));
                i += take;
                o += 2 * take;
                break;
            }
            i += 16;
            o += 32;
        }
#endif
        while (i < n) {
            const uint8_t b = s[i];
            if (b < 0x80) {
                ++i;
                if (b == '\n') {
                    o = Lines.EndLine(o);
                    wide = false;
                    break;
                }
                if (b != '\r') {
                    *reinterpret_cast<char16_t*>(o) = b;
                    o += 2;
                }
                if (ROWSMITH_SSE2)
                    break;
                continue;
            }
            auto* d = reinterpret_cast<char16_t*>(o);
            size_t j = 0;
            if (!decodeOne(s, n, i, d, j))
                undecodable = true;
            o += 2 * j;
        }
    }
    Lines.End(o);
    if (Undecodable)
        *Undecodable = undecodable;
}

size_t Utf8CompletePrefix(const char* Bytes, size_t Count) {
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes);
    // Only a lead byte among the last three can start a sequence that runs past the end.
    for (size_t k = Count > 3 ? Count - 3 : 0; k < Count; ++k) {
        const uint8_t b = s[k];
        const size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                              : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 1;
        if (k + length > Count)
            return k;
    }
    return Count;
}

void DecodeUtf8ToLines(std::string_view Bytes, size_t Piece, clsStringArray& Out) {
    LineBuilder lines(Bytes.size() + 64);
    std::string buffer;
    size_t at = 0;
    for (;;) {
        const size_t n = std::min(Piece, Bytes.size() - at);
        buffer.append(Bytes.substr(at, n));
        at += n;
        const size_t take = n == 0 ? buffer.size() : Utf8CompletePrefix(buffer.data(), buffer.size());
        DecodeUtf8Lines(buffer.data(), take, lines);
        buffer.erase(0, take);
        if (n == 0)
            break;
    }
    if (lines.Count() != 0 || !lines.LineEmpty())
        lines.EndLastLine();
    std::vector<BuiltLines> parts;
    parts.push_back(lines.Take());
    Out.InitBuilt(std::move(parts));
}

std::u16string DecodeUtf8(std::string_view Bytes, bool* Undecodable) {
    std::u16string r;
    // Every byte gives at most one code unit (four bytes give two).
    SizeForFill(r, Bytes.size());
    const size_t j = DecodeUtf8Into(Bytes.data(), Bytes.size(), r.data(), Undecodable);
    r.resize(j);
    // Mostly non-ASCII text leaves much of the buffer unused; give it back.
    if (r.capacity() - j > (size_t(1) << 20) && j < r.capacity() / 4 * 3)
        r.shrink_to_fit();
    return r;
}

namespace {

inline bool isHigh(char16_t U) {
    return utf16::IsHighSurrogate(U);
}
inline bool isLow(char16_t U) {
    return utf16::IsLowSurrogate(U);
}
inline bool isEscape(char16_t U) {
    return utf16::IsEscapedHighByte(U);
}

} // namespace

char* PutUtf8(std::u16string_view Text, char* Out) {
    const char16_t* p = Text.data();
    const size_t n = Text.size();
    auto* o = reinterpret_cast<uint8_t*>(Out);
    size_t i = 0;
#if ROWSMITH_SSE2
    const __m128i m80 = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
#endif
    while (i < n) {
#if ROWSMITH_SSE2
        if (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), m80);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
                o += 16;
                i += 16;
                continue;
            }
        }
#endif
        const char16_t u = p[i++];
        if (u < 0x80) {
            *o++ = uint8_t(u);
        } else if (u < 0x800) {
            *o++ = uint8_t(0xC0 | (u >> 6));
            *o++ = uint8_t(0x80 | (u & 0x3F));
        } else if (isHigh(u) && i < n && isLow(p[i])) {
            const uint32_t cp = utf16::CombinePair(u, p[i++]);
            *o++ = uint8_t(0xF0 | (cp >> 18));
            *o++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (cp & 0x3F));
        } else if (isEscape(u)) {
            *o++ = utf16::EscapedByte(u);
        } else {
            *o++ = uint8_t(0xE0 | (u >> 12));
            *o++ = uint8_t(0x80 | ((u >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (u & 0x3F));
        }
    }
    return reinterpret_cast<char*>(o);
}

namespace {

// Whether Text[0..Count) is all ASCII: whole words at a time, the last one
// overlapping the one before, so that no load reaches past the end.
bool allAscii(const uint8_t* Text, size_t Count) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    if (Count >= 8) {
        uint64_t any = 0, w;
        size_t i = 0;
#if ROWSMITH_SSE2
        if (Count >= 16) {
            __m128i v = _mm_setzero_si128();
            for (; i + 16 <= Count; i += 16)
                v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i)));
            v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Count - 16)));
            return _mm_movemask_epi8(v) == 0;
        }
#endif
        for (; i + 8 <= Count; i += 8) {
            std::memcpy(&w, Text + i, 8);
            any |= w;
        }
        std::memcpy(&w, Text + Count - 8, 8);
        return ((any | w) & kHigh) == 0;
    }
    uint8_t any = 0;
    for (size_t i = 0; i < Count; ++i)
        any |= Text[i];
    return any < 0x80;
}

} // namespace

char* PutUtf8Narrow(const uint8_t* Text, size_t Count, char* Out) {
    // Most lines held one byte a unit are ASCII, which UTF-8 keeps as it is.
    if (allAscii(Text, Count)) {
        std::memcpy(Out, Text, Count);
        return Out + Count;
    }
    auto* o = reinterpret_cast<uint8_t*>(Out);
    size_t i = 0;
    while (i < Count) {
#if ROWSMITH_SSE2
        // ASCII: 16 units at once.
        if (i + 16 <= Count) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i));
            if (_mm_movemask_epi8(v) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                o += 16;
                i += 16;
                continue;
            }
        }
#endif
        const uint8_t u = Text[i++];
        if (u < 0x80) {
            *o++ = u;
        } else {
            *o++ = uint8_t(0xC0 | (u >> 6));
            *o++ = uint8_t(0x80 | (u & 0x3F));
        }
    }
    return reinterpret_cast<char*>(o);
}

} // namespace linefile::detail

} // namespace rowsmith
