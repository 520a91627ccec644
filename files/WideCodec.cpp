// UTF-16 and UTF-32 <-> the editor's 16-bit text, unit by unit.
#include "files/WideCodec.h"

#include "files/FillBuffer.h"
#include "lines/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace rowsmith {

namespace linefile::detail {

UnitForm UnitFormOf(const std::string& Charset) {
    if (Charset == "UTF-16LE")
        return {2, false};
    if (Charset == "UTF-16BE")
        return {2, true};
    if (Charset == "UTF-32LE")
        return {4, false};
    if (Charset == "UTF-32BE")
        return {4, true};
    return {};
}

namespace {

// The value of the unit of Width bytes at S.
inline uint32_t unitAt(const uint8_t* S, UnitForm F) {
    uint32_t v = 0;
    for (size_t k = 0; k < F.Width; ++k)
        v = (v << 8) | S[F.BigEndian ? k : F.Width - 1 - k];
    return v;
}

// A whole unit that the text keeps as its bytes: one a 16-bit unit cannot
// stand for, or one that would read as kept bytes.
inline bool keptAsBytes(uint32_t V, UnitForm F) {
    if (F.Width == 2)
        return utf16::IsSurrogate(V);
    return utf16::IsSurrogate(V) || V > 0x10FFFF;
}

} // namespace

std::u16string DecodeWide(std::string_view Bytes, UnitForm F, Progress* P) {
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t n = Bytes.size();
    const size_t w = F.Width;
    const size_t whole = n / w * w;
    // No unit takes more room as text than as bytes.
    std::u16string r;
    SizeForFill(r, n);
    size_t i = 0, j = 0;
    const auto keepBytes = [&](size_t At) {
        for (size_t k = 0; k < w; ++k)
            r[j++] = utf16::EscapeByte(s[At + k]);
    };
    // Counted and checked for a stop a piece at a time.
    constexpr size_t kPiece = size_t(4) << 20;
    size_t counted = 0;
    while (i < whole) {
        if (i - counted >= kPiece) {
            if (AdvanceProgress(P, int64_t(i - counted)))
                return {};
            counted = i;
        }
        const uint32_t v = unitAt(s + i, F);
        if (v == '\r') {
            i += w;
            continue;
        }
        if (w == 4) {
            if (keptAsBytes(v, F)) {
                keepBytes(i);
            } else if (v > 0xFFFF) {
                r[j++] = utf16::HighOf(v);
                r[j++] = utf16::LowOf(v);
            } else {
                r[j++] = char16_t(v);
            }
            i += 4;
            continue;
        }
        if (utf16::IsHighSurrogate(v)) {
            // It pairs with the next unit that is not a CR, as the text will
            // hold them once the CRs are gone.
            size_t next = i + 2;
            while (next < whole && unitAt(s + next, F) == '\r')
                next += 2;
            if (next < whole && utf16::IsLowSurrogate(unitAt(s + next, F))) {
                r[j++] = char16_t(v);
                r[j++] = char16_t(unitAt(s + next, F));
                i = next + 2;
                continue;
            }
            // Alone: kept as it is, unless the stray bytes of the end come
            // next, which it would pair with.
            if (next >= whole && whole < n)
                keepBytes(i);
            else
                r[j++] = char16_t(v);
            i += 2;
            continue;
        }
        if (utf16::IsEscapedByte(v))
            keepBytes(i); // a low surrogate alone that would read as a byte
        else
            r[j++] = char16_t(v);
        i += 2;
    }
    for (; i < n; ++i)
        r[j++] = utf16::EscapeByte(s[i]);
    AdvanceProgress(P, int64_t(n - counted));
    r.resize(j);
    return r;
}

namespace {

// Writes units in a form into a buffer sized beforehand.
class UnitWriter {
public:
    UnitWriter(UnitForm F, char* Out) : m_form(F), m_out(reinterpret_cast<uint8_t*>(Out)) {}
    void put(uint32_t V) {
        const size_t w = m_form.Width;
        for (size_t k = 0; k < w; ++k)
            m_out[m_form.BigEndian ? w - 1 - k : k] = uint8_t(V >> (8 * k));
        m_out += w;
    }
    void putByte(uint8_t B) { *m_out++ = B; }
    char* end() const { return reinterpret_cast<char*>(m_out); }

private:
    UnitForm m_form;
    uint8_t* m_out;
};

// Writes one line; Last when nothing follows it in the file. False at a
// unit the form cannot hold (see EncodeWide).
bool putLine(std::u16string_view Line, UnitForm F, std::string_view Tail, bool Last, UnitWriter& Out) {
    const size_t w = F.Width;
    const size_t m = Line.size();
    for (size_t k = 0; k < m;) {
        const char16_t u = Line[k];
        if (utf16::IsHighSurrogate(u) && k + 1 < m && utf16::IsLowSurrogate(Line[k + 1])) {
            if (w == 2) {
                Out.put(u);
                Out.put(Line[k + 1]);
            } else {
                Out.put(utf16::CombinePair(u, Line[k + 1]));
            }
            k += 2;
            continue;
        }
        if (utf16::IsEscapedByte(u)) {
            // Kept bytes come a whole unit at a time, and only the end of the
            // file may hold fewer: those it was read with.
            size_t end = k;
            while (end < m && utf16::IsEscapedByte(Line[end]))
                ++end;
            for (; end - k >= w; k += w) {
                uint8_t bytes[4];
                uint32_t v = 0;
                for (size_t b = 0; b < w; ++b) {
                    bytes[b] = utf16::EscapedByte(Line[k + b]);
                    v |= uint32_t(bytes[b]) << (8 * (F.BigEndian ? w - 1 - b : b));
                }
                if (!keptAsBytes(v, F))
                    return false;
                for (size_t b = 0; b < w; ++b)
                    Out.putByte(bytes[b]);
            }
            if (k < end) {
                if (!Last || end != m || end - k != Tail.size())
                    return false;
                for (size_t b = 0; b < Tail.size(); ++b)
                    if (utf16::EscapedByte(Line[k + b]) != uint8_t(Tail[b]))
                        return false;
                for (; k < end; ++k)
                    Out.putByte(utf16::EscapedByte(Line[k]));
            }
            continue;
        }
        // A surrogate alone is a unit of a UTF-16 file, and no value of UTF-32.
        if (utf16::IsSurrogate(u) && w == 4)
            return false;
        Out.put(u);
        ++k;
    }
    return true;
}

// Encodes the lines that Each hands to its visitor (with their index and
// whether each is the last), joined by CR LF; Units is how many units they
// hold in all, line ends included.
template <class ForEachLine>
FileError encodeLines(size_t Units, const ForEachLine& Each, UnitForm F, std::string_view Tail,
                      std::string& Out) {
    std::string bytes;
    // No unit takes more than the form's width.
    SizeForFill(bytes, Units * F.Width);
    UnitWriter writer(F, bytes.data());
    int32_t failedLine = -1;
    const bool ok = Each([&](int32_t Index, std::u16string_view Line, bool Last) {
        if (Index > 0) {
            writer.put('\r');
            writer.put('\n');
        }
        if (putLine(Line, F, Tail, Last, writer))
            return true;
        failedLine = Index;
        return false;
    });
    if (!ok) {
        FileError e{ErrorKind::Unencodable, 0};
        e.Line = failedLine;
        return e;
    }
    bytes.resize(size_t(writer.end() - bytes.data()));
    Out = std::move(bytes);
    return {};
}

} // namespace

FileError EncodeWide(const clsStringArray& Lines, UnitForm F, std::string_view Tail, std::string& Out,
                     Progress* P) {
    const int32_t count = Lines.GetSize();
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += Lines.View(i).size() + 2;
    if (P)
        P->SetTotal(count);
    std::u16string widened; // a line held one byte a unit, as 16-bit units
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
                if (!Visit(i, units, i == count - 1))
                    return false;
            }
            return true;
        },
        F, Tail, Out);
    return cancelled ? FileError{ErrorKind::Cancelled, 0} : e;
}

FileError EncodeWideText(std::u16string_view Text, UnitForm F, std::string_view Tail, std::string& Out) {
    // Every LF becomes CR LF.
    return encodeLines(
        Text.size() + size_t(std::count(Text.begin(), Text.end(), u'\n')),
        [&](const auto& Visit) {
            int32_t index = 0;
            for (size_t start = 0;; ++index) {
                const size_t lf = Text.find(u'\n', start);
                const bool last = lf == std::u16string_view::npos;
                if (!Visit(index, Text.substr(start, last ? std::u16string_view::npos : lf - start), last))
                    return false;
                if (last)
                    return true;
                start = lf + 1;
            }
        },
        F, Tail, Out);
}

} // namespace linefile::detail

} // namespace rowsmith
