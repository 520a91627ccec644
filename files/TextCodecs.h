// The conversions behind the line file format. Decoders remove every CR;
// undecodable bytes become U+DC00 + byte. Encoders join the lines with CR LF.
#pragma once

#include "files/LineFile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace linefile::detail {

std::u16string DecodeUtf8(std::string_view Bytes);
// Any character set iconv knows; an unknown one decodes ASCII and escapes the rest.
std::u16string DecodeIconv(std::string_view Bytes, const std::string& Charset);

FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out);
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
