// The line file format as bytes and lines: the forms (Codec), choosing the
// form a file's bytes read in exactly (DecodeLines) and writing lines back.
#include "files/LineFile.h"

#include "files/CharsetDetect.h"
#include "files/FileIo.h"
#include "files/IconvCodec.h"
#include "files/Utf8Codec.h"
#include "files/WideCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rowsmith {

namespace linefile {

// ---------------------------------------------------------------------------
// Codec

namespace {
bool namesUtf8(const std::string& Charset) {
    std::string folded;
    for (const char c : Charset) {
        if (c == '-' || c == '_')
            continue;
        folded += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return folded == "UTF8";
}

Codec& localeCodec() {
    static Codec codec;
    return codec;
}
} // namespace

Codec::Codec(std::string Charset, ByteOrderMark Mark)
    : m_charset(std::move(Charset)), m_utf8(namesUtf8(m_charset)),
      m_markBytes(Mark == ByteOrderMark::Present ? MarkOf(m_charset) : std::string()) {}

std::string MarkOf(const std::string& Charset) {
    using namespace std::string_literals;
    if (namesUtf8(Charset))
        return "\xEF\xBB\xBF"s;
    if (Charset == "UTF-16LE")
        return "\xFF\xFE"s;
    if (Charset == "UTF-16BE")
        return "\xFE\xFF"s;
    if (Charset == "UTF-32LE")
        return "\xFF\xFE\x00\x00"s;
    if (Charset == "UTF-32BE")
        return "\x00\x00\xFE\xFF"s;
    return {};
}

namespace {
std::mutex g_localeNameLock;
std::optional<std::string> g_localeName;
} // namespace

std::string LocaleName() {
    const std::lock_guard<std::mutex> lock(g_localeNameLock);
    if (!g_localeName) {
        g_localeName.emplace();
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                *g_localeName = value;
                break;
            }
        }
    }
    return *g_localeName;
}

void SetLocaleName(const std::string& Name) {
    const std::lock_guard<std::mutex> lock(g_localeNameLock);
    g_localeName = Name;
}

const Codec& LocaleCodec() {
    return localeCodec();
}
void SetLocaleCodec(const Codec& C) {
    localeCodec() = C;
}

std::u16string DecodeText(std::string_view Bytes, const Codec& C) {
    if (C.IsUtf8())
        return detail::DecodeUtf8(Bytes);
    if (const detail::UnitForm units = detail::UnitFormOf(C.Charset()))
        return detail::DecodeWide(Bytes, units);
    return detail::DecodeIconv(Bytes, C.Charset());
}

FileError EncodeLines(const clsStringArray& Lines, const Codec& C, std::string& Out) {
    std::string bytes;
    const detail::UnitForm units = detail::UnitFormOf(C.Charset());
    const FileError e = C.IsUtf8() ? detail::EncodeUtf8(Lines, bytes)
                        : units    ? detail::EncodeWide(Lines, units, C.Tail(), bytes)
                                   : detail::EncodeIconv(Lines, C.Charset(), bytes);
    if (!e)
        Out = C.MarkBytes() + bytes;
    return e;
}

// ---------------------------------------------------------------------------
// Decoding: the form a file reads in

namespace {
// k LFs cut a non-empty text into k + 1 lines; the list counts them in an
// int32_t and keeps one cell more. Only a text that long can hold that many.
bool tooManyLines(const std::u16string& Text) {
    const size_t MaxLines = detail::MaxLines();
    if (Text.size() < MaxLines)
        return false;
    return size_t(std::count(Text.begin(), Text.end(), u'\n')) + 1 > MaxLines;
}
} // namespace

namespace {

// True when Written is Original as the line file format writes it back:
// every CR gone and every LF become CR LF.
bool sameUpToLineEnds(std::string_view Original, std::string_view Written) {
    size_t w = 0;
    for (const char c : Original) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (Written.size() - w < 2 || Written[w] != '\r' || Written[w + 1] != '\n')
                return false;
            w += 2;
            continue;
        }
        if (w == Written.size() || Written[w] != c)
            return false;
        ++w;
    }
    return w == Written.size();
}

using detail::UnitForm;

// The bytes after the last whole unit.
std::string_view tailOf(std::string_view Bytes, UnitForm U) {
    return Bytes.substr(Bytes.size() / U.Width * U.Width);
}

// sameUpToLineEnds for a form of wider units: CR and LF are units too, and
// the bytes after the last whole unit come last as they were.
bool sameUpToLineEnds(std::string_view Original, std::string_view Written, UnitForm U) {
    if (!U)
        return sameUpToLineEnds(Original, Written);
    const size_t width = U.Width;
    const size_t whole = Original.size() / width * width;
    const auto unitIs = [&](std::string_view S, size_t At, char C) {
        for (size_t k = 0; k < width; ++k)
            if (S[U.BigEndian ? At + width - 1 - k : At + k] != (k == 0 ? C : '\0'))
                return false;
        return true;
    };
    size_t w = 0;
    for (size_t o = 0; o < whole; o += width) {
        if (unitIs(Original, o, '\r'))
            continue;
        if (unitIs(Original, o, '\n')) {
            if (Written.size() - w < 2 * width || !unitIs(Written, w, '\r') ||
                !unitIs(Written, w + width, '\n'))
                return false;
            w += 2 * width;
            continue;
        }
        if (Written.size() - w < width || Original.substr(o, width) != Written.substr(w, width))
            return false;
        w += width;
    }
    return Written.substr(w) == Original.substr(whole);
}

// What a form must read besides the exact round trip.
enum class Content {
    Any,
    PlainText, // no control characters but tab, line feed, vertical tab and form feed (CRs are gone)
    Words,     // no characters outside ASCII inside a word of ASCII letters
};

bool isPlainText(std::u16string_view Text) {
    return std::none_of(Text.begin(), Text.end(), [](char16_t U) {
        return U < 0x20 && U != u'\t' && U != u'\n' && U != u'\v' && U != u'\f';
    });
}

// A few accented letters of a European language, read in a set of double-
// byte characters, become characters of their own inside Latin words
// ("ingr馘ient": é and d read as one kanji); text in that set hardly ever
// puts them there.
bool hasWords(std::u16string_view Text) {
    const auto letter = [](char16_t U) { return (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z'); };
    for (size_t i = 0; i < Text.size();) {
        if (Text[i] < 0x80) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < Text.size() && Text[end] >= 0x80)
            ++end;
        if (i > 0 && letter(Text[i - 1]) && end < Text.size() && letter(Text[end]))
            return false;
        i = end;
    }
    return true;
}

// The sets a file may be guessed to be in whose letters are not Latin ones:
// double-byte sets, and those of Cyrillic, Greek, Hebrew, Arabic and Thai.
// Their characters inside a Latin word say the guess is wrong.
bool isNonLatinGuess(const std::string& Charset) {
    static const char* const Names[] = {
        "CP932",  "EUC-JP", "BIG5",   "BIG5-HKSCS", "GB18030",    "CP949",      "CP1251",     "KOI8-R",
        "KOI8-U", "CP1253", "CP1255", "CP1256",     "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "CP874"};
    return std::any_of(std::begin(Names), std::end(Names), [&](const char* N) { return Charset == N; });
}

// The text of Part in Candidate, when every byte decodes in it and the text
// written back in it (as lines cut at every LF) is the very same bytes.
bool decodesExactly(std::string_view Part, const Codec& Candidate, std::u16string& Text, Progress* P) {
    std::string written;
    // The forms of wider units keep every unit, a character or not.
    if (const UnitForm units = detail::UnitFormOf(Candidate.Charset())) {
        Text = detail::DecodeWide(Part, units, P);
        return !IsCancelled(P) && !detail::EncodeWideText(Text, units, tailOf(Part, units), written) &&
               sameUpToLineEnds(Part, written, units);
    }
    bool undecodable = false;
    Text = Candidate.IsUtf8() ? detail::DecodeUtf8(Part, &undecodable)
                              : detail::DecodeIconv(Part, Candidate.Charset(), &undecodable, P);
    if (undecodable || IsCancelled(P))
        return false;
    // Strict UTF-8 has one byte form for every character.
    if (Candidate.IsUtf8())
        return true;
    return !detail::EncodeIconvText(Text, Candidate.Charset(), written) && sameUpToLineEnds(Part, written);
}

// Sets with shift states or wider units: a line of them may depend on the
// lines before, and a byte 0x0A is not always a line end.
bool hasShiftStates(const std::string& Charset) {
    return Charset.rfind("ISO-2022", 0) == 0 || Charset.rfind("HZ", 0) == 0 || Charset.rfind("UTF-", 0) == 0;
}

// The lines of Bytes in Candidate, when decodesExactly holds for them. Big
// files in a set without shift states are checked in two halves cut at a
// line end, one on each core.
bool readsExactly(std::string_view Bytes, const Codec& Candidate, clsStringArray& Lines, Progress* P,
                  Content What) {
    constexpr size_t kThreadedBytes = size_t(1) << 20;
    std::u16string text;
    const size_t middle = Bytes.size() >= kThreadedBytes && !Candidate.IsUtf8() &&
                                  !hasShiftStates(Candidate.Charset()) &&
                                  std::thread::hardware_concurrency() > 1
                              ? Bytes.find('\n', Bytes.size() / 2)
                              : std::string_view::npos;
    if (middle == std::string_view::npos) {
        if (!decodesExactly(Bytes, Candidate, text, P))
            return false;
    } else {
        std::u16string second;
        bool secondOk = false;
        try {
            std::thread helper([&] {
                try {
                    secondOk = decodesExactly(Bytes.substr(middle + 1), Candidate, second, P);
                } catch (const std::bad_alloc&) {
                    secondOk = false;
                }
            });
            const bool firstOk = decodesExactly(Bytes.substr(0, middle + 1), Candidate, text, P);
            helper.join();
            if (!firstOk || !secondOk)
                return false;
        } catch (const std::system_error&) {
            // No second thread: the whole file here.
            if (!decodesExactly(Bytes, Candidate, text, P))
                return false;
            second.clear();
        }
        text += second;
    }
    if (tooManyLines(text) || (What == Content::PlainText && !isPlainText(text)) ||
        (What == Content::Words && !hasWords(text)))
        return false;
    Lines.InitSplit(std::move(text), u'\n');
    return true;
}

// Bytes in Charset with every byte kept that does not decode, or that
// decodes to a character written back as other bytes (a set with several
// byte forms for one character): the lossless reading in a set of the
// locale. Checked as a whole, then a line at a time, and only the lines
// that do not come back are decoded a character at a time.
std::u16string decodeKeepingBytes(std::string_view Bytes, const std::string& Charset, Progress* P) {
    std::u16string text = detail::DecodeIconv(Bytes, Charset, nullptr, P);
    std::string written;
    if (IsCancelled(P) ||
        (!detail::EncodeIconvText(text, Charset, written) && sameUpToLineEnds(Bytes, written)))
        return text;
    std::u16string kept;
    kept.reserve(text.size());
    text.clear();
    text.shrink_to_fit();
    for (size_t start = 0;;) {
        if (IsCancelled(P))
            return kept; // the caller sees the cancel
        const size_t lf = Bytes.find('\n', start);
        const std::string_view line =
            Bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        std::u16string lineText = detail::DecodeIconv(line, Charset);
        if (detail::EncodeIconvText(lineText, Charset, written) || !sameUpToLineEnds(line, written))
            lineText = detail::DecodeIconvByCharacter(line, Charset);
        kept += lineText;
        if (lf == std::string_view::npos)
            return kept;
        kept += u'\n';
        start = lf + 1;
    }
}

// Whether Bytes in UTF-32LE hold at least as many whole units that are
// characters as units that are not (surrogates, values beyond U+10FFFF).
// CRs do not count: the file is written back without them.
bool mostlyCharacters(std::string_view Bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes.data());
    size_t characters = 0, others = 0;
    for (size_t i = 0; i + 4 <= Bytes.size(); i += 4) {
        const uint32_t v =
            uint32_t(s[i]) | uint32_t(s[i + 1]) << 8 | uint32_t(s[i + 2]) << 16 | uint32_t(s[i + 3]) << 24;
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            ++others;
        else if (v != '\r')
            ++characters;
    }
    return others <= characters;
}

} // namespace

// Each conversion counts the bytes it has converted on P, from 0.
FileError DecodeLines(std::string_view Bytes, const Codec& C, clsStringArray& Out, Codec& ReadIn,
                      Progress* P) {
    const FileError cancelled{ErrorKind::Cancelled, 0};
    // Takes Part's lines in Form when they read it exactly.
    const auto tried = [&](std::string_view Part, const Codec& Form, Content What) {
        if (P)
            P->SetTotal(int64_t(Part.size()));
        clsStringArray lines;
        if (!readsExactly(Part, Form, lines, P, What) || IsCancelled(P))
            return false;
        Out = std::move(lines);
        const UnitForm units = detail::UnitFormOf(Form.Charset());
        ReadIn = units ? Form.WithTail(std::string(tailOf(Part, units))) : Form;
        return true;
    };
    const auto take = [&](std::u16string Text, const Codec& Form) -> FileError {
        if (IsCancelled(P))
            return cancelled;
        if (tooManyLines(Text))
            return {ErrorKind::TooManyLines, 0};
        clsStringArray lines;
        lines.InitSplit(std::move(Text), u'\n');
        Out = std::move(lines);
        ReadIn = Form;
        return {};
    };

    // A byte-order mark names the form. After a UTF-8 mark whatever follows
    // reads: bytes that do not decode are kept, and written back as they were.
    // UTF-16 and UTF-32 keep every unit, a character or not, and the bytes
    // after the last whole one.
    const MarkedForm marked = FormByMark(Bytes);
    if (!marked.Charset.empty()) {
        const Codec form(marked.Charset, ByteOrderMark::Present);
        const std::string_view rest = Bytes.substr(marked.MarkLength);
        if (form.IsUtf8())
            return take(detail::DecodeUtf8(rest), form);
        // FF FE 00 00 is also the UTF-16LE mark before a U+0000, as such a
        // file is written back: what is not mostly characters in UTF-32LE
        // reads as that.
        const bool either = marked.Charset == "UTF-32LE";
        if ((!either || mostlyCharacters(rest)) && tried(rest, form, Content::Any))
            return {};
        if (either && tried(Bytes.substr(2), Codec("UTF-16LE", ByteOrderMark::Present), Content::Any))
            return {};
    }
    if (IsCancelled(P))
        return cancelled;
    // No mark: the zero bytes of wider units, or the escapes of ISO-2022.
    for (const std::string& name : WideFormCandidates(Bytes)) {
        if (tried(Bytes, Codec(name), Content::PlainText))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    const std::string locale = LocaleName();
    for (const std::string& name : Iso2022Candidates(Bytes, locale)) {
        if (tried(Bytes, Codec(name), Content::Any))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    // The locale's character set, as long as it reads the file exactly.
    if (C.IsUtf8()) {
        bool undecodable = false;
        std::u16string text = detail::DecodeUtf8(Bytes, &undecodable);
        if (!undecodable)
            return take(std::move(text), C);
    } else if (tried(Bytes, C, Content::Any)) {
        return {};
    }
    if (IsCancelled(P))
        return cancelled;
    // Too few bytes for the detector: the locale language's sets are a guess,
    // and one of other letters than Latin ones must not split Latin words.
    // Those are the last guess too where the detector's answers do not read
    // the file.
    const ByteCensus census = TakeCensus(Bytes);
    const bool guessed = census.NonAscii < kMinNonAsciiBytes;
    std::vector<std::string> names = CharsetCandidates(Bytes, locale);
    const size_t detected = guessed ? 0 : names.size();
    if (!guessed && !census.HasNul)
        for (std::string& name : ShortFileCharsets(locale))
            if (isNonLatinGuess(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    for (size_t k = 0; k < names.size(); ++k) {
        const Codec candidate(names[k]);
        if (candidate.Charset() == C.Charset())
            continue; // it has just failed
        const bool guess = k >= detected && isNonLatinGuess(names[k]);
        if (tried(Bytes, candidate, guess ? Content::Words : Content::Any))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    // None reads the file as it is: the locale's set, every byte kept.
    if (P)
        P->SetTotal(int64_t(Bytes.size()));
    return take(C.IsUtf8() ? detail::DecodeUtf8(Bytes) : decodeKeepingBytes(Bytes, C.Charset(), P), C);
}

} // namespace linefile

} // namespace rowsmith
