#include "files/PathText.h"

#include "files/Utf8Codec.h"
#include "lines/Utf16.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace rowsmith {

namespace linefile {

std::u16string PathToText(std::string_view Bytes) {
    // The codec drops every CR, which a path keeps: it decodes the pieces in
    // between. A CR is never part of a sequence, so no sequence is cut.
    std::u16string text;
    text.reserve(Bytes.size());
    for (size_t at = 0;;) {
        const size_t cr = Bytes.find('\r', at);
        text += detail::DecodeUtf8(Bytes.substr(at, cr == std::string_view::npos ? cr : cr - at));
        if (cr == std::string_view::npos)
            return text;
        text += u'\r';
        at = cr + 1;
    }
}

std::string TextToPath(std::u16string_view Text) {
    // No byte stands behind a lone surrogate but an escaped one of UTF-8: any
    // other becomes U+FFFD.
    std::u16string text(Text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (utf16::IsHighSurrogate(text[i]) && i + 1 < text.size() && utf16::IsLowSurrogate(text[i + 1]))
            ++i; // a pair: one character
        else if (utf16::IsSurrogate(text[i]) && !utf16::IsEscapedHighByte(text[i]))
            text[i] = 0xFFFD;
    }
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(size_t(detail::PutUtf8(text, bytes.data()) - bytes.data()));
    return bytes;
}

std::string AbsolutePath(const std::string& Path) {
    if (Path.empty() || Path[0] == '/')
        return Path;
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE || folder.size() > (size_t(1) << 20))
            return Path;
        folder.resize(folder.size() * 2);
    }
    std::string absolute = folder.data();
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute + Path;
}

} // namespace linefile

} // namespace rowsmith
