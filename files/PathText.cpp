#include "files/PathText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace rowsmith {

namespace linefile {

namespace {

// The length of the well-formed UTF-8 sequence at Bytes[At] and its code
// point; 0 when the byte there starts none.
size_t sequenceAt(std::string_view Bytes, size_t At, char32_t& Code) {
    const auto byte = [&](size_t I) { return uint8_t(Bytes[I]); };
    const uint8_t b = byte(At);
    size_t length;
    char32_t min;
    if (b < 0x80) {
        Code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2, Code = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, Code = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, Code = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (At + length > Bytes.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(At + i) & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (byte(At + i) & 0x3F);
    }
    if (Code < min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return length;
}

void putUtf8(char32_t Code, std::string& Out) {
    if (Code < 0x80) {
        Out += char(Code);
    } else if (Code < 0x800) {
        Out += char(0xC0 | (Code >> 6));
        Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += char(0xE0 | (Code >> 12));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    } else {
        Out += char(0xF0 | (Code >> 18));
        Out += char(0x80 | ((Code >> 12) & 0x3F));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    }
}

} // namespace

std::u16string PathToText(std::string_view Bytes) {
    std::u16string text;
    text.reserve(Bytes.size());
    for (size_t i = 0; i < Bytes.size();) {
        char32_t code = 0;
        const size_t length = sequenceAt(Bytes, i, code);
        if (length == 0) {
            text += char16_t(0xDC00 + uint8_t(Bytes[i]));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text += char16_t(0xD800 + ((code - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            text += char16_t(code);
        }
        i += length;
    }
    return text;
}

std::string TextToPath(std::u16string_view Text) {
    std::string bytes;
    bytes.reserve(Text.size() * 3);
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t u = Text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
            Text[i + 1] <= 0xDFFF) {
            putUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (Text[i + 1] - 0xDC00), bytes);
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            bytes += char(u - 0xDC00); // a byte that did not decode
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            putUtf8(0xFFFD, bytes); // no byte stands behind a lone surrogate of any other kind
        } else {
            putUtf8(u, bytes);
        }
    }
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
