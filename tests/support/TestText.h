// Small helpers shared by the core tests.
#pragma once

#include "lines/clsStringArray.h"

#include <iconv.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rowsmith {

namespace testtext {

using Lines = std::vector<std::u16string>;

// The lines of a list, copied out.
inline Lines contents(const clsStringArray& a) {
    Lines out;
    for (int32_t i = 0; i < a.GetSize(); ++i)
        out.emplace_back(a.View(i));
    return out;
}

// A list holding the given lines.
inline clsStringArray make(const Lines& lines) {
    clsStringArray a;
    for (const auto& l : lines)
        a.Push(l);
    return a;
}

// What the line format makes of any byte string: CRs gone, every LF a CR LF.
inline std::string normalised(std::string_view Bytes) {
    std::string out;
    for (const char c : Bytes) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Text in UTF-8 -> bytes in Charset, through iconv; every character must
// have a form there.
inline std::string encodeAs(std::string_view Utf8, const char* Charset) {
    iconv_t cd = iconv_open(Charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv does not know ") + Charset);
    std::string out(Utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(Utf8.data());
    size_t inLeft = Utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) &&
                    iconv(cd, nullptr, nullptr, &o, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        throw std::runtime_error(std::string("a character has no form in ") + Charset);
    out.resize(size_t(o - out.data()));
    return out;
}

// Whether this system's iconv converts between UTF-8 and Charset. The arm64
// run under an emulator has the target's C library but not its converters.
inline bool iconvKnows(const char* Charset) {
    const iconv_t cd = iconv_open(Charset, "UTF-8");
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

// Sets an environment variable for as long as it lives, then puts back what
// was there before (or nothing).
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const std::string& Value) : m_name(Name) {
        if (const char* old = std::getenv(Name))
            m_old = old;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Set in the arm64 test preset: resource limits there bind the emulator, not the program.
inline bool underEmulator() {
    return std::getenv("RS_UNDER_EMULATOR") != nullptr;
}

} // namespace testtext

// Skips a test that needs a converter this system lacks.
#define RS_SKIP_WITHOUT_ICONV(Charset)                                                                       \
    do {                                                                                                     \
        if (!testtext::iconvKnows(Charset))                                                                  \
            GTEST_SKIP() << "iconv here has no converter for " << (Charset);                                 \
    } while (0)

} // namespace rowsmith
