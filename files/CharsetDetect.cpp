#include "files/CharsetDetect.h"

#if ROWSMITH_HAVE_UCHARDET
#include <uchardet/uchardet.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace rowsmith {

namespace linefile {

namespace {

inline bool isCont(uint8_t B) {
    return (B & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at S[I] (a non-ASCII byte), or 0.
size_t utf8Sequence(const uint8_t* S, size_t N, size_t I) {
    const uint8_t b = S[I];
    size_t length = 0;
    uint8_t lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (I + length > N || S[I + 1] < lo || S[I + 1] > hi)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (!isCont(S[I + k]))
            return 0;
    return length;
}

#if ROWSMITH_HAVE_UCHARDET
struct DetectorDeleter {
    void operator()(uchardet* D) const { uchardet_delete(D); }
};

// The detector's name for the sample's character set, or "".
std::string ask(std::string_view Sample) {
    const std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
    if (!detector)
        return {};
    // In small pieces: handed a large buffer at once the detector takes
    // several times as long (0.5 s instead of 0.08 s for a megabyte).
    constexpr size_t kPiece = 4096;
    for (size_t at = 0; at < Sample.size(); at += kPiece) {
        const std::string_view piece = Sample.substr(at, kPiece);
        if (uchardet_handle_data(detector.get(), piece.data(), piece.size()) != 0)
            return {};
    }
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? std::string(name) : std::string();
}
#else
// A cross build without the detector (files/CMakeLists.txt): no answer.
std::string ask(std::string_view) {
    return {};
}
#endif

// The sets the detector names in which characters take more than one byte:
// for those the exact round trip is evidence of its own.
bool isMultiByte(const std::string& Name) {
    static const char* const Names[] = {"SHIFT_JIS",   "EUC-JP",   "ISO-2022-JP", "GB18030",  "HZ-GB-2312",
                                        "ISO-2022-CN", "BIG5",     "EUC-TW",      "EUC-KR",   "UHC",
                                        "ISO-2022-KR", "UTF-8",    "UTF-16",      "UTF-16BE", "UTF-16LE",
                                        "UTF-32",      "UTF-32BE", "UTF-32LE"};
    return std::any_of(std::begin(Names), std::end(Names), [&](const char* N) { return Name == N; });
}

// The sample with every double-byte character of CP932's extension rows
// (lead bytes 0xED, 0xEE and 0xF0..0xFC) replaced by 漢 (0x8A 0xBF), read as
// Shift_JIS is read; empty when it has none.
std::string withoutCp932Extensions(std::string_view Sample) {
    std::string out;
    bool any = false;
    const auto* s = reinterpret_cast<const uint8_t*>(Sample.data());
    const size_t n = Sample.size();
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool trail = i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFC && s[i + 1] != 0x7F;
        if (!lead || !trail) {
            out += char(b);
            ++i;
            continue;
        }
        if (b == 0xED || b == 0xEE || b >= 0xF0) {
            out += "\x8A\xBF";
            any = true;
        } else {
            out.append(Sample.substr(i, 2));
        }
        i += 2;
    }
    return any ? out : std::string();
}

void addCandidates(const std::string& Name, std::vector<std::string>& Out) {
    const auto add = [&](const char* N) {
        if (std::find(Out.begin(), Out.end(), N) == Out.end())
            Out.emplace_back(N);
    };
    if (Name.empty() || Name == "ASCII")
        return;
    if (Name == "SHIFT_JIS") {
        add("CP932");
        add("SHIFT_JIS");
        return;
    }
    add(Name.c_str());
}

} // namespace

ByteCensus TakeCensus(std::string_view Bytes) {
    ByteCensus census;
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t n = Bytes.size();
    census.HasNul = std::memchr(s, 0, n) != nullptr;
    // Eight bytes at a time: mostly ASCII text goes by fast.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t first = std::string_view::npos;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        const uint64_t high = word & kHigh;
        if (high == 0)
            continue;
        census.NonAscii += static_cast<size_t>(std::popcount(high));
        if (first == std::string_view::npos)
            first = i + static_cast<size_t>((std::endian::native == std::endian::little
                                                 ? std::countr_zero(high)
                                                 : std::countl_zero(high)) /
                                            8);
    }
    for (; i < n; ++i) {
        if (s[i] < 0x80)
            continue;
        ++census.NonAscii;
        if (first == std::string_view::npos)
            first = i;
    }
    if (first == std::string_view::npos)
        return census;

    const size_t lineStart = Bytes.rfind('\n', first);
    census.Sample =
        Bytes.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1).substr(0, kDetectorSampleBytes);
    const auto* p = reinterpret_cast<const uint8_t*>(census.Sample.data());
    const size_t m = census.Sample.size();
    for (size_t k = 0; k < m;) {
        if (p[k] < 0x80) {
            ++k;
        } else if (const size_t length = utf8Sequence(p, m, k)) {
            census.Utf8Valid += length;
            k += length;
        } else {
            ++census.Utf8Invalid;
            ++k;
        }
    }
    return census;
}

std::vector<std::string> CharsetCandidates(std::string_view Bytes, const std::string& LocaleName) {
    const ByteCensus census = TakeCensus(Bytes);
    if (census.HasNul || census.NonAscii == 0)
        return {};
    if (census.NonAscii < kMinNonAsciiBytes) {
        std::vector<std::string> candidates;
        if (census.Utf8Invalid == 0)
            candidates.emplace_back("UTF-8");
        for (std::string& name : ShortFileCharsets(LocaleName))
            candidates.push_back(std::move(name));
        return candidates;
    }
    if (census.Utf8Valid >= kUtf8ValidPerInvalid * census.Utf8Invalid)
        return {"UTF-8"};

    // Before the first line with a non-ASCII byte there is nothing that
    // tells one character set from another.
    const std::string_view sample = census.Sample;
    const std::string first = ask(sample);
    std::vector<std::string> candidates;
    if (first != "SHIFT_JIS" && !isMultiByte(first)) {
        const std::string masked = withoutCp932Extensions(sample);
        if (!masked.empty() && ask(masked) == "SHIFT_JIS")
            addCandidates("SHIFT_JIS", candidates);
    }
    addCandidates(first, candidates);
    return candidates;
}

namespace {

// The language of a locale name: "ja" of "ja_JP.UTF-8", "" of "C".
std::string languageOf(const std::string& LocaleName) {
    const size_t end = LocaleName.find_first_of("_.@");
    return LocaleName.substr(0, end);
}

// The territory: "TW" of "zh_TW.BIG5".
std::string territoryOf(const std::string& LocaleName) {
    const size_t start = LocaleName.find('_');
    if (start == std::string::npos)
        return {};
    const size_t end = LocaleName.find_first_of(".@", start);
    return LocaleName.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool oneOf(const std::string& Word, std::initializer_list<const char*> Words) {
    return std::any_of(Words.begin(), Words.end(), [&](const char* W) { return Word == W; });
}

} // namespace

std::vector<std::string> ShortFileCharsets(const std::string& LocaleName) {
    const std::string language = languageOf(LocaleName);
    if (language == "ja")
        return {"CP932", "EUC-JP", "ISO-2022-JP"};
    if (language == "zh") {
        const std::string territory = territoryOf(LocaleName);
        if (territory == "TW")
            return {"BIG5"};
        if (territory == "HK")
            return {"BIG5-HKSCS", "BIG5"};
        return {"GB18030"};
    }
    if (language == "ko")
        return {"CP949"};
    if (language == "uk")
        return {"CP1251", "KOI8-U"};
    if (oneOf(language, {"ru", "bg", "be", "mk", "sr"}))
        return {"CP1251", "KOI8-R"};
    if (language == "el")
        return {"CP1253", "ISO-8859-7"};
    if (language == "he")
        return {"CP1255", "ISO-8859-8"};
    if (oneOf(language, {"ar", "fa"}))
        return {"CP1256", "ISO-8859-6"};
    if (language == "th")
        return {"CP874"};
    if (language == "tr")
        return {"CP1254"};
    if (language == "vi")
        return {"CP1258"};
    if (oneOf(language, {"pl", "cs", "sk", "hu", "ro", "hr", "sl", "bs"}))
        return {"CP1250", "ISO-8859-2"};
    if (oneOf(language, {"lt", "lv", "et"}))
        return {"CP1257", "ISO-8859-13"};
    if (oneOf(language, {"en", "de", "fr", "es", "it", "pt", "nl", "sv", "da", "nb", "nn", "no", "fi", "is",
                         "ga", "ca", "eu", "gl", "af"}))
        return {"CP1252", "ISO-8859-15"};
    return {};
}

MarkedForm FormByMark(std::string_view Bytes) {
    const auto starts = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
    using namespace std::string_view_literals;
    if (starts("\x00\x00\xFE\xFF"sv))
        return {"UTF-32BE", 4};
    if (starts("\xFF\xFE\x00\x00"sv))
        return {"UTF-32LE", 4};
    if (starts("\xEF\xBB\xBF"sv))
        return {"UTF-8", 3};
    if (starts("\xFE\xFF"sv))
        return {"UTF-16BE", 2};
    if (starts("\xFF\xFE"sv))
        return {"UTF-16LE", 2};
    return {};
}

namespace {

// Whether all of S[0..N) is valid UTF-8 (NUL bytes included).
bool validUtf8(const uint8_t* S, size_t N) {
    for (size_t i = 0; i < N;) {
        if (S[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = utf8Sequence(S, N, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::vector<std::string> WideFormCandidates(std::string_view Bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t n = Bytes.size();
    std::vector<std::string> candidates;
    if (n < 2 || std::memchr(s, 0, n) == nullptr)
        return candidates;
    // The bytes after the last whole unit (a file cut short) are kept as
    // bytes; the units before them tell the form.
    if (n >= 4) {
        bool little = true, big = true;
        for (size_t i = 0; i + 4 <= n && (little || big); i += 4) {
            little = little && s[i + 3] == 0 && s[i + 2] <= 0x10;
            big = big && s[i] == 0 && s[i + 1] <= 0x10;
        }
        if (little)
            candidates.emplace_back("UTF-32LE");
        if (big)
            candidates.emplace_back("UTF-32BE");
    }
    size_t evenZeros = 0, oddZeros = 0, lineFeeds = 0, littleLineFeeds = 0, bigLineFeeds = 0;
    for (size_t i = 0; i + 2 <= n; i += 2) {
        evenZeros += s[i] == 0;
        oddZeros += s[i + 1] == 0;
        lineFeeds += size_t(s[i] == '\n') + size_t(s[i + 1] == '\n');
        littleLineFeeds += s[i] == '\n' && s[i + 1] == 0;
        bigLineFeeds += s[i] == 0 && s[i + 1] == '\n';
    }
    const size_t units = n / 2;
    // Text in Latin letters has a zero high byte in most units, Japanese text
    // in its line ends at least; a zero low byte is a character U+xx00 (一 is
    // U+4E00), far rarer. Most line feeds of UTF-16 text are units of their
    // own; a unit U+xx0A (上 is U+4E0A) holds a byte 0x0A too.
    // A few NULs in a UTF-8 file (a record separator, a stray byte) fall in
    // either byte of a unit by chance, and one alone is all "in the high
    // byte". So a file that is valid UTF-8 is UTF-16 only when zeros fill a
    // large share of its units (Latin and Cyrillic text, ASCII punctuation)
    // and its line feeds are units; in any other file Japanese text, with
    // zeros in little more than its line ends, must still be told.
    const bool utf8 = validUtf8(s, n);
    const size_t lineFeedsPerUnit = utf8 ? 2 : 8;
    // A zero or two say little: the high bytes must have two more than
    // twice the low bytes' (one more in a file of two or three units). And
    // random bytes (a compressed file, a picture) have a zero in one byte in
    // 256, and bytes 0x0A but no line feed units: where there are bytes
    // 0x0A, some must be line feed units, and without any the zeros must be
    // in one unit in 32.
    const size_t margin = std::clamp<size_t>(units / 2, 1, 2);
    const auto says = [&](size_t High, size_t Low, size_t LineFeedUnits) {
        const size_t share = utf8 ? 8 : LineFeedUnits == 0 ? 32 : 256;
        return High >= 2 * Low + margin && High * share >= units &&
               (lineFeeds == 0 ||
                (LineFeedUnits >= 1 && LineFeedUnits * lineFeedsPerUnit + units / 256 + 1 >= lineFeeds));
    };
    if (says(oddZeros, evenZeros, littleLineFeeds))
        candidates.emplace_back("UTF-16LE");
    if (says(evenZeros, oddZeros, bigLineFeeds))
        candidates.emplace_back("UTF-16BE");
    return candidates;
}

std::vector<std::string> Iso2022Candidates(std::string_view Bytes, const std::string& LocaleName) {
    std::vector<std::string> candidates;
    if (Bytes.find("\x1b$") == std::string_view::npos)
        return candidates;
    if (std::any_of(Bytes.begin(), Bytes.end(),
                    [](char C) { return C == 0 || (static_cast<uint8_t>(C) & 0x80); }))
        return candidates;
    const std::string named = ask(Bytes.substr(0, kDetectorSampleBytes));
    if (named.rfind("ISO-2022-", 0) == 0)
        candidates.push_back(named);
    const std::string language = languageOf(LocaleName);
    const char* own = language == "ja"   ? "ISO-2022-JP"
                      : language == "ko" ? "ISO-2022-KR"
                      : language == "zh" ? "ISO-2022-CN"
                                         : nullptr;
    if (own && named != own)
        candidates.emplace_back(own);
    return candidates;
}

} // namespace linefile

} // namespace rowsmith
