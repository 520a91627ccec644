// Recognising the form of a file: a byte-order mark, the zero bytes of UTF-16
// and UTF-32, ISO-2022 escapes, and the character set of a file that the
// locale's does not read exactly. These only name candidates; a candidate is
// taken only when it decodes the whole file and gives back exactly its bytes
// (see DecodeLines).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rowsmith {

namespace linefile {

// Fewer non-ASCII bytes than this are too little to tell one character set
// from another: the detector's answer is then wrong about as often as right.
inline constexpr std::size_t kMinNonAsciiBytes = 16;
// A file whose non-ASCII bytes (in the part the detector reads) are valid
// UTF-8 at least this many times as often as not is a damaged UTF-8 file,
// not text in another character set.
inline constexpr std::size_t kUtf8ValidPerInvalid = 4;
// The detector reads at most this much, from the first line with a non-ASCII
// byte on: far more than it needs to be sure, and a bound on its cost (about
// 20 ms) for big files.
inline constexpr std::size_t kDetectorSampleBytes = std::size_t(256) << 10;

// What is known of a file's bytes before any detector looks at them.
struct ByteCensus {
    std::size_t NonAscii = 0; // bytes 0x80..0xFF in the whole file
    bool HasNul = false;
    // The part the detector reads: from the start of the first line with a
    // non-ASCII byte, at most kDetectorSampleBytes of it.
    std::string_view Sample;
    std::size_t Utf8Valid = 0;   // non-ASCII bytes of the sample in valid UTF-8 sequences
    std::size_t Utf8Invalid = 0; // non-ASCII bytes of the sample that are not
};
ByteCensus TakeCensus(std::string_view Bytes);

// The character sets (iconv names) to try for a file that the locale's set
// does not read, most likely first. None when nothing can be trusted: a NUL
// byte (binary data), fewer than kMinNonAsciiBytes non-ASCII bytes, or no
// answer from the detector. A file that is mostly valid UTF-8 gets UTF-8
// alone, whatever the detector would say.
//
// Where the detector says SHIFT_JIS, Windows code page 932 comes first: such
// files are CP932 far more often than not, and the plain SHIFT_JIS table
// reads 0x5C as a yen sign. The detector does not know CP932's extension
// rows (NEC-selected and IBM kanji such as 髙 and 﨑, user-defined
// characters); met before any other character they make it answer
// "unknown" or a single-byte set. So where they occur it is also asked about
// the text with each of them replaced by an ordinary kanji, and a SHIFT_JIS
// answer there comes before a single-byte answer about the raw bytes.
//
// Below kMinNonAsciiBytes (and without a NUL byte) the candidates are the
// usual sets of the locale's language instead (ShortFileCharsets), after
// UTF-8 when the non-ASCII bytes are valid UTF-8.
std::vector<std::string> CharsetCandidates(std::string_view Bytes, const std::string& LocaleName = {});

// The sets a file too short for the detector is tried in under a locale
// (named as "ja_JP.UTF-8"), most likely first: ja CP932, EUC-JP, ISO-2022-JP;
// zh_TW BIG5; zh_HK BIG5-HKSCS, BIG5; other zh GB18030; ko CP949; ru, bg,
// be, mk, sr CP1251, KOI8-R; uk CP1251, KOI8-U; el CP1253, ISO-8859-7; he
// CP1255, ISO-8859-8; ar, fa CP1256, ISO-8859-6; th CP874; tr CP1254;
// vi CP1258; Central European languages CP1250, ISO-8859-2; the Baltic ones
// CP1257, ISO-8859-13; the other Latin-script languages of Western Europe
// CP1252, ISO-8859-15. None for C, POSIX and any other.
std::vector<std::string> ShortFileCharsets(const std::string& LocaleName);

// The Unicode form a byte-order mark at the start of Bytes names
// (UTF-32LE/BE before UTF-16LE/BE, whose mark starts theirs), and the mark's
// length; an empty Charset when there is none.
struct MarkedForm {
    std::string Charset;
    std::size_t MarkLength = 0;
};
MarkedForm FormByMark(std::string_view Bytes);

// UTF-32LE/BE and UTF-16LE/BE for a file without a mark whose zero bytes
// say so, in its whole units (bytes after the last one are a file cut
// short, kept as bytes). UTF-32: the top byte of every unit zero and the
// next at most 0x10. UTF-16: zero bytes mostly in the high byte of units
// (at least twice as many as in the low byte and two more, and in at least
// one unit in 256, or one in 32 without line feed units), and line feeds
// mostly units of their own (where there are bytes 0x0A, at least one of
// them a line feed unit, and one in eight, give or take one and one in 256
// units). A file that is valid UTF-8 needs
// more: zero high bytes in at least one unit in eight, and half of its
// bytes 0x0A line feed units.
std::vector<std::string> WideFormCandidates(std::string_view Bytes);

// For a 7-bit file with ISO-2022 escapes (ESC $): the ISO-2022 set the
// detector names, then the one of the locale's language (ja: ISO-2022-JP,
// ko: ISO-2022-KR, zh: ISO-2022-CN). None for any other file.
std::vector<std::string> Iso2022Candidates(std::string_view Bytes, const std::string& LocaleName = {});

} // namespace linefile

} // namespace rowsmith
