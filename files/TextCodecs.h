// The conversions behind the line file format. Decoders remove every CR;
// undecodable bytes become U+DC00 + byte. Encoders join the lines with CR LF.
#pragma once

#include "files/LineFile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace linefile::detail {

std::u16string DecodeUtf8(std::string_view Bytes);
// DecodeUtf8 into Out, which has room for Count units; returns the units written.
size_t DecodeUtf8Into(const char* Bytes, size_t Count, char16_t* Out);
// The length of the longest start of Bytes[0..Count) that decodes the same
// whatever bytes follow: a sequence cut off by the end is left out.
size_t Utf8CompletePrefix(const char* Bytes, size_t Count);
// Any character set iconv knows; an unknown one decodes ASCII and escapes the rest.
std::u16string DecodeIconv(std::string_view Bytes, const std::string& Charset);

FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out);
// The bytes EncodeUtf8 would give, or Unencodable.
FileError MeasureUtf8(const clsStringArray& Lines, size_t& Bytes);
// EncodeUtf8 handed to Sink a piece at a time, for lines already measured;
// stops at the first failure of Sink and returns it.
FileError EncodeUtf8Pieces(const clsStringArray& Lines, const std::function<FileError(std::string_view)>& Sink);
FileError EncodeIconv(const clsStringArray& Lines, const std::string& Charset, std::string& Out);

// Asks for transparent huge pages on a large buffer that is about to be filled.
void AdviseHugePages(void* Data, size_t Bytes);

// Reserves Count elements, advises huge pages, then sizes the string to Count.
template <class Str> void SizeForFill(Str& S, size_t Count) {
    S.clear();
    S.reserve(Count);
    AdviseHugePages(S.data(), Count * sizeof(typename Str::value_type));
    S.resize(Count);
}

} // namespace linefile::detail
