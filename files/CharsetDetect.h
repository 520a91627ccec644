// Recognising the character set of a file that the locale's does not decode.
// The detector only names candidates; a candidate is taken only when it
// decodes the whole file and gives back exactly its bytes (see DecodeLines).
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
std::vector<std::string> CharsetCandidates(std::string_view Bytes);

} // namespace linefile

} // namespace rowsmith
