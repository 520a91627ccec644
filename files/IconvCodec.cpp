// Any other character set of the locale, through iconv. Bytes that do not
// decode are kept as U+DC00 + byte (one byte at a time) and written back raw.
#include "files/IconvCodec.h"

#include "files/FillBuffer.h"
#include "lines/Utf16.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace rowsmith {

namespace linefile::detail {

namespace {

// The in-memory side of every conversion.
constexpr const char* kUtf16 = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";

class Converter {
public:
    Converter(const char* To, const char* From) : m_cd(iconv_open(To, From)) {}
    ~Converter() {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    size_t run(char** In, size_t* InLeft, char** Out, size_t* OutLeft) {
        return iconv(m_cd, In, InLeft, Out, OutLeft);
    }
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

// Removes the CRs in place.
void dropCarriageReturns(std::u16string& Text) {
    Text.erase(std::remove(Text.begin(), Text.end(), u'\r'), Text.end());
    // Double-byte text fills half the buffer; give the rest back.
    if (Text.capacity() - Text.size() > (size_t(1) << 20) && Text.size() < Text.capacity() / 4 * 3)
        Text.shrink_to_fit();
}

} // namespace

std::u16string DecodeIconv(std::string_view Bytes, const std::string& Charset, bool* Undecodable,
                           Progress* P) {
    std::u16string r;
    bool undecodable = false;
    Converter conv(kUtf16, Charset.c_str());
    if (!conv.ok()) {
        // A character set nobody knows: ASCII as it is, every other byte escaped.
        SizeForFill(r, Bytes.size());
        for (size_t i = 0; i < Bytes.size(); ++i) {
            const auto b = static_cast<uint8_t>(Bytes[i]);
            r[i] = b < 0x80 ? char16_t(b) : utf16::EscapeByte(b);
            undecodable |= b >= 0x80;
        }
        if (Undecodable)
            *Undecodable = undecodable;
        dropCarriageReturns(r);
        return r;
    }
    SizeForFill(r, Bytes.size() + 16);
    char* in = const_cast<char*>(Bytes.data());
    size_t inLeft = Bytes.size();
    size_t used = 0; // code units written
    auto grow = [&] { r.resize(r.size() * 2 + 16); };
    // A piece at a time, so that the work can be followed and stopped; a
    // character that the end of a piece cuts off is taken whole with the next.
    constexpr size_t kPiece = size_t(4) << 20;
    while (inLeft > 0) {
        if (IsCancelled(P))
            return {};
        char* out = reinterpret_cast<char*>(r.data() + used);
        size_t outLeft = (r.size() - used) * 2;
        const size_t piece = std::min(inLeft, kPiece);
        size_t pieceLeft = piece;
        const size_t res = conv.run(&in, &pieceLeft, &out, &outLeft);
        const int err = errno;
        inLeft -= piece - pieceLeft;
        AdvanceProgress(P, int64_t(piece - pieceLeft));
        used = size_t(reinterpret_cast<char16_t*>(out) - r.data());
        if (res != size_t(-1))
            continue;
        if (err == E2BIG) {
            grow();
            continue;
        }
        if (err == EINVAL && piece < inLeft + (piece - pieceLeft))
            continue; // cut off by the piece, not by the end of the bytes
        // EILSEQ or EINVAL: keep the byte and step over it.
        undecodable = true;
        if (used == r.size())
            grow();
        r[used++] = utf16::EscapeByte(static_cast<uint8_t>(*in));
        ++in;
        --inLeft;
    }
    // Whatever a shift state still holds.
    for (;;) {
        char* out = reinterpret_cast<char*>(r.data() + used);
        size_t outLeft = (r.size() - used) * 2;
        const size_t res = conv.run(nullptr, nullptr, &out, &outLeft);
        const int err = errno;
        used = size_t(reinterpret_cast<char16_t*>(out) - r.data());
        if (res != size_t(-1) || err != E2BIG)
            break;
        grow();
    }
    r.resize(used);
    dropCarriageReturns(r);
    if (Undecodable)
        *Undecodable = undecodable;
    return r;
}

std::u16string DecodeIconvByCharacter(std::string_view Bytes, const std::string& Charset) {
    Converter in(kUtf16, Charset.c_str());
    Converter out(Charset.c_str(), kUtf16);
    if (!in.ok() || !out.ok())
        return DecodeIconv(Bytes, Charset);
    constexpr size_t kLongestCharacter = 4;
    std::u16string r;
    r.reserve(Bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes.data());
    for (size_t i = 0; i < Bytes.size();) {
        if (s[i] == '\r') {
            ++i;
            continue;
        }
        char16_t units[8];
        size_t unitCount = 0, taken = 0;
        for (size_t length = 1; length <= kLongestCharacter && i + length <= Bytes.size(); ++length) {
            in.reset();
            char* from = const_cast<char*>(Bytes.data() + i);
            size_t fromLeft = length;
            char* to = reinterpret_cast<char*>(units);
            size_t toLeft = sizeof units;
            if (in.run(&from, &fromLeft, &to, &toLeft) == size_t(-1)) {
                if (errno == EINVAL)
                    continue; // cut off: one byte more
                break;
            }
            unitCount = (sizeof units - toLeft) / 2;
            if (unitCount == 0)
                break;
            // Back again: the same bytes, or the byte is kept.
            out.reset();
            char back[32];
            char* put = back;
            size_t putLeft = sizeof back;
            char* units16 = reinterpret_cast<char*>(units);
            size_t unitsLeft = unitCount * 2;
            if (out.run(&units16, &unitsLeft, &put, &putLeft) != size_t(-1) && unitsLeft == 0 &&
                out.run(nullptr, nullptr, &put, &putLeft) != size_t(-1) && sizeof back - putLeft == length &&
                std::equal(back, put, Bytes.data() + i))
                taken = length;
            break;
        }
        if (taken) {
            r.append(units, unitCount);
            i += taken;
        } else {
            r += utf16::EscapeByte(s[i]);
            ++i;
        }
    }
    return r;
}

namespace {

// Appends the conversion of Units (whole characters, no escapes) to Out.
bool convertPiece(Converter& Conv, std::u16string_view Units, std::string& Out, size_t& Used) {
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(Units.data()));
    size_t inLeft = Units.size() * 2;
    for (;;) {
        if (Out.size() - Used < 64)
            Out.resize(Out.size() * 2 + 64);
        char* out = Out.data() + Used;
        size_t outLeft = Out.size() - Used;
        const size_t res =
            inLeft ? Conv.run(&in, &inLeft, &out, &outLeft) : Conv.run(nullptr, nullptr, &out, &outLeft);
        const int err = errno;
        Used = size_t(out - Out.data());
        if (res != size_t(-1))
            return true;
        if (err != E2BIG)
            return false; // a character the set cannot hold, or a lone surrogate
        Out.resize(Out.size() * 2 + 64);
    }
}

} // namespace

namespace {

// Encodes the lines that ForEachLine hands to its visitor (each with its
// index), in order, joined by CR LF; Units is about how many units they
// hold. A failure names the line it met.
template <class ForEachLine>
FileError encodeLines(size_t Units, const ForEachLine& Each, const std::string& Charset, std::string& Out) {
    Converter conv(Charset.c_str(), kUtf16);
    const bool known = conv.ok();
    SizeForFill(Out, Units + 64);
    size_t used = 0;
    auto putByte = [&](char B) {
        if (used == Out.size())
            Out.resize(Out.size() * 2 + 64);
        Out[used++] = B;
    };
    // Converts Units; an escape unit (not the low half of a pair) goes out as its byte.
    auto put = [&](std::u16string_view Units) -> bool {
        if (!known) {
            for (const char16_t u : Units) {
                if (u < 0x80)
                    putByte(char(u));
                else if (utf16::IsEscapedByte(u))
                    putByte(char(utf16::EscapedByte(u)));
                else
                    return false;
            }
            return true;
        }
        size_t start = 0;
        for (size_t k = 0; k < Units.size(); ++k) {
            if (!utf16::IsEscapedByte(Units[k]) || (k > 0 && utf16::IsHighSurrogate(Units[k - 1])))
                continue;
            if (k > start && !convertPiece(conv, Units.substr(start, k - start), Out, used))
                return false;
            // Back to the initial shift state before a raw byte.
            if (!convertPiece(conv, {}, Out, used))
                return false;
            putByte(char(utf16::EscapedByte(Units[k])));
            start = k + 1;
        }
        return start == Units.size() || convertPiece(conv, Units.substr(start), Out, used);
    };
    bool first = true;
    int32_t failedLine = -1;
    const bool ok = Each([&](int32_t Index, std::u16string_view Line) {
        const bool done = (first || put(u"\r\n")) && put(Line);
        first = false;
        if (!done)
            failedLine = Index;
        return done;
    });
    if (!ok || (known && !convertPiece(conv, {}, Out, used))) {
        FileError e{ErrorKind::Unencodable, 0};
        e.Line = failedLine;
        return e;
    }
    Out.resize(used);
    return {};
}

} // namespace

FileError EncodeIconv(const clsStringArray& Lines, const std::string& Charset, std::string& Out,
                      Progress* P) {
    const int32_t count = Lines.GetSize();
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += Lines.View(i).size() + 2;
    std::u16string widened; // a line held one byte a unit, as 16-bit units for iconv
    if (P)
        P->SetTotal(count);
    bool cancelled = false;
    const FileError e = encodeLines(
        total,
        [&](const auto& Visit) {
            for (int32_t i = 0; i < count; ++i) {
                if (i % 65536 == 0 && StepProgress(P, i)) {
                    cancelled = true;
                    return false;
                }
                const LineView line = Lines.View(i);
                std::u16string_view units(line.Wide(), line.size());
                if (!line.IsWide()) {
                    widened.clear();
                    line.AppendTo(widened);
                    units = widened;
                }
                if (!Visit(i, units))
                    return false;
            }
            return true;
        },
        Charset, Out);
    return cancelled ? FileError{ErrorKind::Cancelled, 0} : e;
}

FileError EncodeIconvText(std::u16string_view Text, const std::string& Charset, std::string& Out) {
    return encodeLines(
        Text.size() + Text.size() / 8,
        [&](const auto& Visit) {
            int32_t index = 0;
            for (size_t start = 0;; ++index) {
                const size_t lf = Text.find(u'\n', start);
                if (!Visit(index,
                           Text.substr(start, lf == std::u16string_view::npos ? std::u16string_view::npos
                                                                              : lf - start)))
                    return false;
                if (lf == std::u16string_view::npos)
                    return true;
                start = lf + 1;
            }
        },
        Charset, Out);
}

} // namespace linefile::detail

} // namespace rowsmith
