// Reads each file as the editor reads it and saves it again; prints, per
// file, the set it was read in, whether its text is shown right, as other
// text, or with bytes shown as hex, and whether the save broke it. Used by
// scripts/measure-charsets.sh; built there against either tree's core.
//
//   measure-charsets LOCALE-CHARSET OUT-FILE FILE CHARSET [FILE CHARSET...]
//
// CHARSET is the iconv name of the set the file is really in: the reference.
#include "files/LineFile.h"

#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

std::string slurp(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of Bytes in Charset, strictly, without a leading mark, without
// CRs; false when it does not decode.
bool reference(const std::string& Bytes, const std::string& Charset, std::u16string& Text) {
    iconv_t cd = iconv_open("UTF-16LE", Charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string out(Bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(Bytes.data());
    size_t inLeft = Bytes.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return false;
    Text.clear();
    for (const char* p = out.data(); p < to; p += 2) {
        const char16_t u = char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
        if (u == u'\r' || (Text.empty() && p == out.data() && u == 0xFEFF))
            continue;
        Text += u;
    }
    return true;
}

std::u16string joined(const clsStringArray& Lines) {
    std::u16string text;
    for (int32_t i = 0; i < Lines.GetSize(); ++i) {
        if (i > 0)
            text += u'\n';
        text += Lines.Element(i);
    }
    return text;
}

bool hasByteUnits(const std::u16string& Text) {
    for (size_t i = 0; i < Text.size(); ++i)
        if (Text[i] >= 0xDC80 && Text[i] <= 0xDCFF &&
            !(i > 0 && Text[i - 1] >= 0xD800 && Text[i - 1] <= 0xDBFF))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: %s LOCALE-CHARSET OUT-FILE FILE CHARSET...\n", argv[0]);
        return 2;
    }
    const linefile::Codec locale(argv[1]);
    const std::string out = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string path = argv[i], charset = argv[i + 1];
        const std::string bytes = slurp(path);
        std::u16string want;
        if (!reference(bytes, charset, want)) {
            std::printf("%s\t%s\t-\tno-reference\t-\n", path.c_str(), charset.c_str());
            continue;
        }
        clsStringArray lines;
        linefile::Codec readIn;
        if (linefile::ReadLineFile(path, locale, lines, &readIn)) {
            std::printf("%s\t%s\t-\tunreadable\t-\n", path.c_str(), charset.c_str());
            continue;
        }
        const std::u16string shown = joined(lines);
        const char* verdict = shown == want ? "right" : hasByteUnits(shown) ? "hex" : "wrong";
        const char* saved = "broken";
        std::u16string back;
        if (!linefile::WriteLineFile(out, lines, readIn) && reference(slurp(out), charset, back) &&
            back == want)
            saved = "kept";
        std::printf("%s\t%s\t%s\t%s\t%s\n", path.c_str(), charset.c_str(), readIn.Charset().c_str(), verdict,
                    saved);
    }
    std::remove(out.c_str());
    return 0;
}
