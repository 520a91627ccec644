// Every other character set of the line file format, through iconv.
// Decoders remove every CR; undecodable bytes become U+DC00 + byte. Encoders
// join the lines with CR LF.
#pragma once

#include "files/FileError.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile::detail {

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

// Fails with Unencodable, or Cancelled when P is cancelled.
FileError EncodeIconv(const clsStringArray& Lines, const std::string& Charset, std::string& Out,
                      Progress* P = nullptr);
// The same for the lines of a text cut at every LF, without making them lines.
FileError EncodeIconvText(std::u16string_view Text, const std::string& Charset, std::string& Out);

} // namespace linefile::detail

} // namespace rowsmith
