// The line-file codec: bytes -> text -> lines -> bytes.
//
// The first input byte picks the character set, the rest is the file. With
// bit 0x40 of that byte set, the set is the locale's and the file is read as
// a file is (DecodeLines): in the form a mark or the zero bytes name, in the
// locale's set, or in the set the detector names, when that gives back the
// very bytes, else in the locale's set with undecodable bytes kept. Under a
// UTF-8 locale the round trip is then exact whatever the bytes, as it is
// whenever another set was chosen (in UTF-16 and UTF-32 line ends are CR LF
// in their own units: there the bytes written must decode to the same lines). For
// character sets where every character has one byte form (UTF-8 with
// undecodable bytes kept as escapes, ISO-8859-1, a set iconv does not know)
// the round trip must give back the file exactly, except for the format's own
// rules: every CR is gone and every LF has become CR LF. The multi-byte
// Japanese sets are only held to writing without error whatever was read:
// several byte forms read as one character there and are written in one form,
// and when such a character follows an undecodable byte, or a CR removed from
// between an undecodable byte and the next character joins them, the bytes
// written can read as different characters.
#pragma once

#include "fuzz/FuzzCheck.h"
#include "fuzz/SplitCheck.h"

#include "files/IconvCodec.h"
#include "files/LineFile.h"
#include "files/Utf8Codec.h"
#include "files/WideCodec.h"
#include "lines/clsStringArray.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace rowsmith {

namespace fuzzcheck {

inline const linefile::Codec& CodecFor(uint8_t Selector, bool& Exact) {
    static const linefile::Codec utf8("UTF-8");
    static const linefile::Codec latin1("ISO-8859-1");
    static const linefile::Codec unknown("X-NO-SUCH-CHARSET");
    static const linefile::Codec eucjp("EUC-JP");
    static const linefile::Codec sjis("SHIFT_JIS");
    static const linefile::Codec cp932("CP932");
    Exact = true;
    switch (Selector % 8) {
    case 4:
        return latin1;
    case 5:
        return unknown;
    case 6:
        Exact = false;
        return eucjp;
    case 7:
        Exact = false;
        return Selector & 0x80 ? cp932 : sjis;
    default:
        return utf8;
    }
}

// Every CR gone, every LF a CR LF: what an exact round trip writes.
inline std::string Normalised(std::string_view File) {
    std::string expected;
    for (const char c : File) {
        if (c == '\n')
            expected += "\r\n";
        else if (c != '\r')
            expected += c;
    }
    return expected;
}

// The same in units of a wider form; the bytes after the last whole unit stay last.
inline std::string NormalisedUnits(std::string_view File, linefile::detail::UnitForm Units) {
    const size_t w = Units.Width;
    const auto unit = [&](char C) {
        std::string u(w, '\0');
        u[Units.BigEndian ? w - 1 : 0] = C;
        return u;
    };
    const std::string cr = unit('\r'), lf = unit('\n');
    std::string expected;
    size_t i = 0;
    for (; i + w <= File.size(); i += w) {
        const std::string_view u = File.substr(i, w);
        if (u == lf)
            expected += cr;
        if (u != cr)
            expected += u;
    }
    return expected += File.substr(i);
}

inline void CheckFile(std::string_view File, const linefile::Codec& Locale, bool Exact) {
    clsStringArray lines;
    linefile::Codec readIn("X-NONE");
    const linefile::FileError e = linefile::DecodeLines(File, Locale, lines, readIn);
    FUZZ_CHECK(!e, Locale.Charset());
    const bool marked = readIn.Mark() == linefile::ByteOrderMark::Present;
    const bool chosen = readIn.Charset() != Locale.Charset() || marked;
    // The lines are the text of the file (after its mark) in the form
    // chosen; a form other than the locale's decodes every byte, except
    // UTF-8 after a mark, which keeps the bytes it does not decode.
    // UTF-16 and UTF-32 keep every unit and the bytes after the last one.
    const std::string_view body = File.substr(readIn.MarkBytes().size());
    const linefile::detail::UnitForm units = linefile::detail::UnitFormOf(readIn.Charset());
    if (chosen || Locale.IsUtf8()) {
        bool undecodable = false;
        const std::u16string text = readIn.IsUtf8() ? linefile::detail::DecodeUtf8(body, &undecodable)
                                    : units
                                        ? linefile::detail::DecodeWide(body, units)
                                        : linefile::detail::DecodeIconv(body, readIn.Charset(), &undecodable);
        FUZZ_CHECK(!chosen || !undecodable || (marked && readIn.IsUtf8()), readIn.Charset());
        clsStringArray expectedLines;
        expectedLines.InitSplit(std::u16string(text), u'\n');
        FUZZ_CHECK(lines.GetSize() == expectedLines.GetSize(), readIn.Charset());
        for (int32_t i = 0; i < lines.GetSize(); ++i)
            FUZZ_CHECK(lines.View(i) == expectedLines.View(i), readIn.Charset() + " " + Show(text));
    }

    std::string written = "stale";
    FUZZ_CHECK(!linefile::EncodeLines(lines, readIn, written), readIn.Charset());
    if (units) {
        // Line ends are CR LF in the form's own units: the bytes written are
        // the file's, every CR unit gone and every LF unit a CR LF, and they
        // decode in the form to the same lines. With a mark the file read
        // again is in the same form; without one the zero bytes that told
        // the form may have changed with the CRs removed.
        FUZZ_CHECK(written == readIn.MarkBytes() + NormalisedUnits(body, units), readIn.Charset());
        clsStringArray decoded;
        decoded.InitSplit(
            linefile::detail::DecodeWide(std::string_view(written).substr(readIn.MarkBytes().size()), units),
            u'\n');
        FUZZ_CHECK(decoded.GetSize() == lines.GetSize(), readIn.Charset());
        for (int32_t i = 0; i < lines.GetSize(); ++i)
            FUZZ_CHECK(decoded.View(i) == lines.View(i), readIn.Charset());
        if (marked) {
            clsStringArray again;
            linefile::Codec againIn("X-NONE");
            FUZZ_CHECK(!linefile::DecodeLines(written, Locale, again, againIn), readIn.Charset());
            // UTF-16LE text whose first unit is U+0000 starts with FF FE 00 00,
            // the UTF-32LE mark: it reads as UTF-16LE again unless the rest is
            // UTF-32LE too, which no mark can tell apart.
            const bool bothMarks = readIn.Charset() == "UTF-16LE" && againIn.Charset() == "UTF-32LE" &&
                                   written.compare(0, 4, std::string_view("\xFF\xFE\0\0", 4)) == 0;
            FUZZ_CHECK((againIn.Charset() == readIn.Charset() || bothMarks) &&
                           againIn.Mark() == readIn.Mark(),
                       readIn.Charset() + " -> " + againIn.Charset());
        }
    } else if (chosen || Exact) {
        FUZZ_CHECK(written == Normalised(File), Locale.Charset() + " -> " + readIn.Charset());
    }
}

inline void CheckCodec(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return;
    bool exact = true;
    const linefile::Codec& codec = CodecFor(Data[0], exact);
    const std::string_view file(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    if (Data[0] & 0x40) {
        CheckFile(file, codec, exact);
        return;
    }

    const std::u16string text = linefile::DecodeText(file, codec);
    FUZZ_CHECK(text.find(u'\r') == std::u16string::npos, codec.Charset());
    // The reader decodes through the same functions.
    const std::u16string direct = codec.IsUtf8() ? linefile::detail::DecodeUtf8(file)
                                                 : linefile::detail::DecodeIconv(file, codec.Charset());
    FUZZ_CHECK(direct == text, codec.Charset());

    clsStringArray lines;
    lines.InitSplit(std::u16string(text), u'\n');
    const size_t lfs = static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
    FUZZ_CHECK(static_cast<size_t>(lines.GetSize()) == (text.empty() ? 0 : lfs + 1), Show(text));

    // The reader decodes UTF-8 piece by piece straight into lines of either
    // width: the same lines as the whole text decoded and then cut.
    if (codec.IsUtf8()) {
        clsStringArray piecewise;
        linefile::detail::DecodeUtf8ToLines(file, 1 + (Data[0] >> 3) % 16, piecewise);
        ExpectList(piecewise, ReferenceSplit(text, u"\n"), "read piecewise");
    }

    std::string written = "stale";
    const linefile::FileError e = linefile::EncodeLines(lines, codec, written);
    FUZZ_CHECK(!e, codec.Charset() + " " + Show(text));

    if (!exact)
        return;
    FUZZ_CHECK(written == Normalised(file), codec.Charset() + " " + Show(text));
}

} // namespace fuzzcheck

} // namespace rowsmith
