// UTF-8 <-> UTF-16 for the line file format. Strict decoding: overlong forms,
// encoded surrogates, code points above U+10FFFF and cut-off sequences do not
// decode, and each of their bytes is kept as U+DC00 + byte. Runs of ASCII take
// an SSE2 path 16 bytes at a time where there is one.
#include "files/Utf8Codec.h"

#include "files/FillBuffer.h"
#include "lines/Simd.h"
#include "lines/Utf16.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// True when Text holds a surrogate that is neither half of a pair nor an
// escaped byte: a unit that UTF-8 cannot hold.
bool hasUnpairedSurrogate(std::u16string_view Text) {
    const size_t n = Text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = Text[i];
        if (isHigh(u) && i + 1 < n && isLow(Text[i + 1]))
            ++i;
        else if ((isHigh(u) || isLow(u)) && !isEscape(u))
            return true;
    }
    return false;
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

namespace {

// True when a line holds no surrogate at all: eight units at a time.
bool noSurrogates(std::u16string_view Text) {
    const char16_t* p = Text.data();
    const size_t n = Text.size();
    size_t i = 0;
#if ROWSMITH_SSE2
    const __m128i m800 = _mm_set1_epi16(short(0xF800));
    const __m128i surr = _mm_set1_epi16(short(0xD800));
    __m128i any = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v, m800), surr));
    }
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    for (; i < n; ++i)
        if ((p[i] & 0xF800) == 0xD800)
            return false;
    return true;
}

// Calls Each(index, line) for lines First .. Last - 1 in order, until it
// returns false; returns whether it never did. The records are fetched a
// batch at a time before they are used: after a sort or a shuffle the lines
// lie anywhere in memory, and a line worked on one after the other would
// wait for each record in turn. While one batch is worked on, the texts of
// the next are asked for (their headers have arrived by then), and the
// headers of the batches after it.
enum class TextsNeeded { All, WideOnly };

template <class EachLine>
bool eachLineFetched(const clsStringArray& Lines, int32_t First, int32_t Last, TextsNeeded Texts,
                     const EachLine& Each) {
    constexpr int32_t kBatch = 256;
    // Longer texts are read in order, which the processor fetches ahead by itself.
    constexpr std::ptrdiff_t kFetchedTextBytes = 256;
    // Headers are asked for this many batches before their texts: a batch
    // whose lines need no text goes by in no time.
    constexpr int32_t kHeadersAhead = 2;
    LineView batches[2][kBatch];
    const auto fetchHeaders = [&](int64_t From, int64_t To) {
        for (int64_t i = From; i < std::min<int64_t>(To, Last); ++i)
            if (const textrecord::Cell record = Lines.CellAt(int32_t(i))) // an empty line has no record
                __builtin_prefetch(record);
    };
    // The lines of the batch from From on, into Batch, and their texts asked for.
    const auto fetchTexts = [&](int64_t From, LineView* Batch) {
        const int32_t count = int32_t(std::min<int64_t>(kBatch, Last - From));
        for (int32_t k = 0; k < count; ++k) {
            const textrecord::Cell record = Lines.CellAt(int32_t(From + k));
            Batch[k] = textrecord::ViewOf(record);
            if (!record || (Texts == TextsNeeded::WideOnly && !Batch[k].IsWide()))
                continue; // an empty line has no record, and so no text to fetch
            const auto* end = reinterpret_cast<const char*>(record);
            const char* text = end - (std::ptrdiff_t(Batch[k].size()) << Batch[k].IsWide());
            for (const char* p = std::max(text, end - kFetchedTextBytes); p < end; p += 64)
                __builtin_prefetch(p);
        }
    };
    if (First >= Last)
        return true;
    fetchHeaders(First, int64_t(First) + (kHeadersAhead + 1) * kBatch);
    fetchTexts(First, batches[0]);
    int which = 0;
    for (int64_t from = First; from < Last; from += kBatch) {
        const int32_t count = int32_t(std::min<int64_t>(kBatch, Last - from));
        const int64_t next = from + kBatch;
        const int64_t ahead = next + kHeadersAhead * kBatch;
        fetchHeaders(ahead, ahead + kBatch);
        if (next < Last)
            fetchTexts(next, batches[which ^ 1]);
        const LineView* batch = batches[which];
        for (int32_t k = 0; k < count; ++k)
            if (!Each(int32_t(from + k), batch[k]))
                return false;
        which ^= 1;
    }
    return true;
}

// Lines [First, Last) have no unit that UTF-8 cannot hold. Only lines held
// two bytes a unit can hold a surrogate.
bool encodable(const clsStringArray& Lines, int32_t First, int32_t Last) {
    return eachLineFetched(Lines, First, Last, TextsNeeded::WideOnly, [](int32_t, const LineView& Line) {
        if (!Line.IsWide())
            return true;
        const std::u16string_view text(Line.Wide(), Line.size());
        // Surrogates are rare: only a line that has some is looked at closely.
        return noSurrogates(text) || !hasUnpairedSurrogate(text);
    });
}

} // namespace

FileError CheckUtf8(const clsStringArray& Lines) {
    const int32_t count = Lines.GetSize();
    constexpr int32_t kThreadedLines = 1 << 16;
    if (count >= kThreadedLines && std::thread::hardware_concurrency() > 1) {
        // Two halves on two threads.
        const int32_t half = count / 2;
        bool second = true;
        try {
            std::thread helper([&] { second = encodable(Lines, half, count); });
            const bool first = encodable(Lines, 0, half);
            helper.join();
            return first && second ? FileError{} : FileError{ErrorKind::Unencodable, 0};
        } catch (const std::system_error&) {
            // No second thread: check it all here.
        }
    }
    return encodable(Lines, 0, count) ? FileError{} : FileError{ErrorKind::Unencodable, 0};
}

FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out) {
    // Any unit that cannot be written fails the encoding before Out is touched.
    std::string out;
    const FileError e = EncodeUtf8Pieces(Lines, [&](std::string_view Piece) {
        out.append(Piece);
        return FileError{};
    });
    if (!e)
        Out = std::move(out);
    return e;
}

namespace {

// Small enough to stay in the cache between encoding and writing.
constexpr size_t kPieceBytes = size_t(512) << 10;

// Lines [First, Last) as UTF-8 in pieces of at most kPieceBytes, each line
// after the document's first led by CR LF; the first piece is made in
// Buffer. HandOn(piece, line, ends, next) takes each piece, line being the
// line encoded when it filled (the count of lines done) and ends telling
// the range's last piece, and sets next to where the next piece is made,
// which Buffer is at the end; its failure stops the encoding and is returned.
template <class HandPiece>
FileError encodePieces(const clsStringArray& Lines, int32_t First, int32_t Last, char*& Buffer,
                       const HandPiece& HandOn) {
    constexpr size_t kMaxUnits = kPieceBytes / 8; // 3 bytes a unit at most, and room for CR LF
    char*& begin = Buffer;
    char* o = begin;
    const auto flush = [&](int32_t Line, bool Ends = false) -> FileError {
        const FileError e = HandOn(std::string_view(begin, size_t(o - begin)), Line, Ends, begin);
        o = begin;
        return e;
    };
    FileError error;
    const auto fail = [&](FileError E) {
        error = E;
        return false;
    };
    const bool done =
        eachLineFetched(Lines, First, Last, TextsNeeded::All, [&](int32_t i, const LineView& line) {
            if (i > 0) {
                if (size_t(begin + kPieceBytes - o) < 2)
                    if (const FileError e = flush(i))
                        return fail(e);
                *o++ = '\r';
                *o++ = '\n';
            }
            if (!line.IsWide()) {
                // At most two bytes a unit.
                const uint8_t* text = line.Narrow();
                size_t left = line.size();
                while (left != 0) {
                    const size_t take = std::min(left, kMaxUnits);
                    if (size_t(begin + kPieceBytes - o) < take * 2)
                        if (const FileError e = flush(i))
                            return fail(e);
                    o = PutUtf8Narrow(text, take, o);
                    text += take;
                    left -= take;
                }
                return true;
            }
            std::u16string_view text(line.Wide(), line.size());
            // A unit UTF-8 cannot hold is found here, while the line is at
            // hand: a scattered list is visited once, not twice. The save
            // leaves the disk as it was on this failure.
            if (!noSurrogates(text) && hasUnpairedSurrogate(text))
                return fail({ErrorKind::Unencodable, 0});
            while (!text.empty()) {
                size_t take = std::min(text.size(), kMaxUnits);
                // A surrogate pair is encoded whole.
                if (take < text.size() && isHigh(text[take - 1]) && isLow(text[take]))
                    --take;
                if (size_t(begin + kPieceBytes - o) < take * 3)
                    if (const FileError e = flush(i))
                        return fail(e);
                o = PutUtf8(text.substr(0, take), o);
                text.remove_prefix(take);
            }
            return true;
        });
    if (!done)
        return error;
    return flush(Last, true);
}

// A piece on its way from an encoding thread to the writing one.
struct EncodedPiece {
    char* Buffer = nullptr;
    size_t Size = 0;
    int32_t Line = 0;
    bool Ends = false; // the last piece of its range
};

// The encoding on two more threads while this one hands the pieces to Sink:
// after a sort or a shuffle the encoding waits on memory, and the writing on
// the disk, and each goes on while the other waits. The threads take ranges
// of lines in turns, and the pieces reach Sink in the document's order.
// Sink's failure stops the encoding; a failure of the encoding reaches the
// caller after every piece before it. False when the threads cannot be had
// (nothing has been encoded then).
bool encodeBeside(const clsStringArray& Lines, const std::function<FileError(std::string_view)>& Sink,
                  Progress* P, FileError& Result) {
    constexpr int kLanes = 2;
    constexpr int kBuffers = 3; // for each thread
    constexpr int32_t kRange = 1 << 15;
    const int32_t count = Lines.GetSize();
    const std::unique_ptr<char[]> memory(new char[kLanes * kBuffers * kPieceBytes]);
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    // One thread's buffers free to fill and pieces filled, each a ring in order.
    struct Lane {
        char* Free[kBuffers];
        EncodedPiece Full[kBuffers];
        int FreeFirst = 0, FreeCount = 0, FullFirst = 0, FullCount = 0;
        bool Encoded = false;
        FileError Encoding;
        std::thread Thread;
    } lanes[kLanes];
    const auto encode = [&](Lane& L, int Index) {
        const auto handOn = [&](std::string_view Piece, int32_t Line, bool Ends, char*& Next) -> FileError {
            std::unique_lock<std::mutex> l(lock);
            L.Full[(L.FullFirst + L.FullCount++) % kBuffers] = {const_cast<char*>(Piece.data()), Piece.size(),
                                                                Line, Ends};
            changed.notify_all();
            changed.wait(l, [&] { return stop || L.FreeCount > 0; });
            if (stop)
                return FileError{ErrorKind::Cancelled, 0}; // the writing's own failure is the one returned
            Next = L.Free[L.FreeFirst];
            L.FreeFirst = (L.FreeFirst + 1) % kBuffers;
            --L.FreeCount;
            return FileError{};
        };
        char* buffer = memory.get() + size_t(Index) * kBuffers * kPieceBytes;
        FileError e;
        for (int64_t first = int64_t(Index) * kRange; first < count && !e; first += int64_t(kLanes) * kRange)
            e = encodePieces(Lines, int32_t(first), int32_t(std::min<int64_t>(count, first + kRange)), buffer,
                             handOn);
        const std::lock_guard<std::mutex> l(lock);
        L.Encoding = e;
        L.Encoded = true;
        changed.notify_all();
    };
    // The threads stop and are waited for, however this one leaves.
    struct Joined {
        Lane* Lanes;
        std::mutex& Lock;
        std::condition_variable& Changed;
        bool& Stop;
        ~Joined() {
            {
                const std::lock_guard<std::mutex> l(Lock);
                Stop = true;
            }
            Changed.notify_all();
            for (int k = 0; k < kLanes; ++k)
                if (Lanes[k].Thread.joinable())
                    Lanes[k].Thread.join();
        }
    } joined{lanes, lock, changed, stop};
    for (int k = 0; k < kLanes; ++k) {
        Lane& lane = lanes[k];
        // The first buffer is the thread's to begin with.
        for (int b = 1; b < kBuffers; ++b)
            lane.Free[lane.FreeCount++] = memory.get() + (size_t(k) * kBuffers + size_t(b)) * kPieceBytes;
        try {
            lane.Thread = std::thread(encode, std::ref(lane), k);
        } catch (const std::system_error&) {
            return false; // the threads already started are stopped, before anything is written
        }
    }
    for (int64_t range = 0; range * kRange < count; ++range) {
        Lane& lane = lanes[range % kLanes];
        for (bool ends = false; !ends;) {
            EncodedPiece piece;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return lane.FullCount > 0 || lane.Encoded; });
                if (lane.FullCount == 0) {
                    Result = lane.Encoding; // the range's thread stopped on it
                    return true;
                }
                piece = lane.Full[lane.FullFirst];
                lane.FullFirst = (lane.FullFirst + 1) % kBuffers;
                --lane.FullCount;
            }
            FileError written;
            if (StepProgress(P, piece.Line))
                written = {ErrorKind::Cancelled, 0};
            else if (piece.Size != 0)
                written = Sink(std::string_view(piece.Buffer, piece.Size));
            {
                const std::lock_guard<std::mutex> l(lock);
                lane.Free[(lane.FreeFirst + lane.FreeCount++) % kBuffers] = piece.Buffer;
            }
            changed.notify_all();
            if (written) {
                Result = written;
                return true;
            }
            ends = piece.Ends;
        }
    }
    Result = {};
    return true;
}

} // namespace

FileError EncodeUtf8Pieces(const clsStringArray& Lines,
                           const std::function<FileError(std::string_view)>& Sink, Progress* P) {
    const int32_t count = Lines.GetSize();
    if (P)
        P->SetTotal(count);
    constexpr int32_t kThreadedLines = 1 << 16;
    FileError result;
    if (count >= kThreadedLines && std::thread::hardware_concurrency() > 1 &&
        encodeBeside(Lines, Sink, P, result))
        return result;
    const std::unique_ptr<char[]> piece(new char[kPieceBytes]);
    char* buffer = piece.get();
    return encodePieces(Lines, 0, count, buffer,
                        [&](std::string_view Piece, int32_t Line, bool, char*&) -> FileError {
                            if (StepProgress(P, Line))
                                return {ErrorKind::Cancelled, 0};
                            return Piece.empty() ? FileError{} : Sink(Piece);
                        });
}

} // namespace linefile::detail

} // namespace rowsmith
