// Shared by the fuzz targets and the corpus replay test: a failed check
// throws Failure with the place and the reason; the fuzz target turns it into
// a crash (so libFuzzer keeps the input), the replay test into a test failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace rowsmith {

namespace fuzzcheck {

class Failure : public std::exception {
public:
    explicit Failure(std::string What) : m_what(std::move(What)) {}
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

[[noreturn]] inline void Fail(const char* File, int Line, const char* Condition, const std::string& Detail) {
    throw Failure(std::string(File) + ":" + std::to_string(Line) + ": " + Condition +
                  (Detail.empty() ? std::string() : " (" + Detail + ")"));
}

// The fuzz input read front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* Data, size_t Size) : m_p(Data), m_left(Size) {}
    bool Empty() const { return m_left == 0; }
    size_t Left() const { return m_left; }
    uint8_t Byte() {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_p++;
    }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    int32_t I32() { return static_cast<int32_t>(U32()); }

private:
    const uint8_t* m_p;
    size_t m_left;
};

// Runs one check the way a fuzz target does: any failure aborts the process.
template <class Check> int RunTarget(Check C, const uint8_t* Data, size_t Size) {
    try {
        C(Data, Size);
    } catch (const Failure& F) {
        std::fprintf(stderr, "fuzz check failed: %s\n", F.what());
        std::abort();
    }
    return 0;
}

// A short printable form of a UTF-16 text for failure messages.
inline std::string Show(std::u16string_view Text) {
    std::string out = "\"";
    for (size_t i = 0; i < Text.size() && i < 40; ++i) {
        const char16_t u = Text[i];
        if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
            out += buf;
        }
    }
    if (Text.size() > 40)
        out += "...(" + std::to_string(Text.size()) + " units)";
    return out + "\"";
}

} // namespace fuzzcheck

#define FUZZ_CHECK(Condition, Detail)                                                                        \
    do {                                                                                                     \
        if (!(Condition))                                                                                    \
            ::rowsmith::fuzzcheck::Fail(__FILE__, __LINE__, #Condition, (Detail));                           \
    } while (false)

} // namespace rowsmith
