// UTF-8, the built-in fast form of the line file format. Decoders remove
// every CR; undecodable bytes 0x80..0xFF become U+DC80..U+DCFF. Encoders join
// the lines with CR LF.
#pragma once

#include "files/FileError.h"
#include "lines/LineBuilder.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <cstddef>
#include <cstdint>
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
// Text as UTF-8 from Out on (at most 3 bytes a unit), U+DC80..U+DCFF as the
// bytes they stand for; returns the end of what was written.
char* PutUtf8(std::u16string_view Text, char* Out);
// Units below 0x100, one byte each, as UTF-8 from Out on (at most 2 bytes a
// unit); returns the end of what was written.
char* PutUtf8Narrow(const uint8_t* Text, size_t Count, char* Out);

// A whole list (Utf8Pieces.cpp).

// The list as UTF-8 in Out, which is left as it was on a failure.
FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out);
// None, or Unencodable when some line holds a unit UTF-8 cannot hold.
FileError CheckUtf8(const clsStringArray& Lines);
// The UTF-8 bytes handed to Sink a piece at a time; stops at the first
// failure of Sink and returns it, or with Unencodable at a line that holds a
// unit UTF-8 cannot hold (every piece before it handed on). P counts the
// lines encoded; when it is cancelled the encoding stops with Cancelled.
FileError EncodeUtf8Pieces(const clsStringArray& Lines,
                           const std::function<FileError(std::string_view)>& Sink, Progress* P = nullptr);

} // namespace linefile::detail

} // namespace rowsmith
