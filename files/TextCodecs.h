// The conversions behind the line file format. Decoders remove every CR;
// undecodable bytes become U+DC00 + byte. Encoders join the lines with CR LF.
#pragma once

#include "files/LineFile.h"
#include "lines/LineBuilder.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile::detail {

// When Undecodable is given, it tells whether any byte was kept as an escape.
std::u16string DecodeUtf8(std::string_view Bytes, bool* Undecodable = nullptr);
// DecodeUtf8 into Out, which has room for Count units; returns the units written.
size_t DecodeUtf8Into(const char* Bytes, size_t Count, char16_t* Out, bool* Undecodable = nullptr);
// Decodes Bytes[0..Count) into Lines, going on with the line in progress:
// every CR dropped, a line ended at every LF, each line held in the narrowest
// form (LineBuilder.h). Gives what DecodeUtf8Into gives, cut at the LFs.
void DecodeUtf8Lines(const char* Bytes, size_t Count, LineBuilder& Lines, bool* Undecodable = nullptr);
// Bytes -> lines the way the file reader does it, Piece bytes at a time
// (whole sequences only, the rest carried into the next piece): for tests.
void DecodeUtf8ToLines(std::string_view Bytes, size_t Piece, clsStringArray& Out);
// The length of the longest start of Bytes[0..Count) that decodes the same
// whatever bytes follow: a sequence cut off by the end is left out.
size_t Utf8CompletePrefix(const char* Bytes, size_t Count);
// Any character set iconv knows; an unknown one decodes ASCII and escapes the rest.
// When Undecodable is given, it tells whether any byte was kept as an escape.
// P gets the bytes converted added to its count; when it is cancelled the
// result is cut short.
std::u16string DecodeIconv(std::string_view Bytes, const std::string& Charset, bool* Undecodable = nullptr,
                           Progress* P = nullptr);

// A character at a time, each taken only when it is written back in Charset
// as the very bytes it was read from; every other byte is kept as an escape,
// every CR dropped. For a set without shift states; slow, for the few lines
// that need it.
std::u16string DecodeIconvByCharacter(std::string_view Bytes, const std::string& Charset);

FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out);
// Text as UTF-8 from Out on (at most 3 bytes a unit), U+DC80..U+DCFF as the
// bytes they stand for; returns the end of what was written.
char* PutUtf8(std::u16string_view Text, char* Out);
// Units below 0x100, one byte each, as UTF-8 from Out on (at most 2 bytes a
// unit); returns the end of what was written.
char* PutUtf8Narrow(const uint8_t* Text, size_t Count, char* Out);
// None, or Unencodable when some line holds a unit UTF-8 cannot hold.
FileError CheckUtf8(const clsStringArray& Lines);
// The UTF-8 bytes handed to Sink a piece at a time, for lines already checked;
// stops at the first failure of Sink and returns it. P counts the lines
// encoded; when it is cancelled the encoding stops with Cancelled.
FileError EncodeUtf8Pieces(const clsStringArray& Lines,
                           const std::function<FileError(std::string_view)>& Sink, Progress* P = nullptr);
// Fails with Unencodable, or Cancelled when P is cancelled.
FileError EncodeIconv(const clsStringArray& Lines, const std::string& Charset, std::string& Out,
                      Progress* P = nullptr);
// The same for the lines of a text cut at every LF, without making them lines.
FileError EncodeIconvText(std::u16string_view Text, const std::string& Charset, std::string& Out);

// Asks for large pages on a buffer of 4 MB or more that is about to be filled.
void AdviseHugePages(void* Data, size_t Bytes);

// Reserves Count elements, advises huge pages, then sizes the string to Count.
template <class Str> void SizeForFill(Str& S, size_t Count) {
    S.clear();
    S.reserve(Count);
    AdviseHugePages(S.data(), Count * sizeof(typename Str::value_type));
    S.resize(Count);
}

} // namespace linefile::detail

} // namespace rowsmith
