// A read-only view of one line's code units. A line is held in the narrowest
// form that keeps its units exactly: one byte a unit when every unit is below
// 0x100, two bytes a unit otherwise. The unit is always the 16-bit code unit:
// sizes, offsets and comparisons count units, whatever the form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace rowsmith {

class LineView {
public:
    static constexpr size_t npos = size_t(-1);

    constexpr LineView() = default;
    LineView(const uint8_t* Narrow, size_t Length) : m_data(Narrow), m_length(Length) {}
    LineView(const char16_t* Wide, size_t Length) : m_data(Wide), m_length(Length), m_wide(true) {}
    // Units at Data, two bytes each when Wide (then at an even address).
    LineView(const void* Data, size_t Length, bool Wide) : m_data(Data), m_length(Length), m_wide(Wide) {}
    // A 16-bit text as a wide view: any string or string view of char16_t.
    template <class Text>
    requires std::is_convertible_v<const Text&, std::u16string_view> LineView(const Text& T) {
        const std::u16string_view v = T;
        m_data = v.data();
        m_length = v.size();
        m_wide = true;
    }

    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    // Two bytes a unit (some unit may be 0x100 or above); otherwise one byte a unit.
    bool IsWide() const { return m_wide; }
    const uint8_t* Narrow() const { return static_cast<const uint8_t*>(m_data); }
    const char16_t* Wide() const { return static_cast<const char16_t*>(m_data); }
    // Where the units lie, whatever their width (for prefetching).
    const void* data() const { return m_data; }

    char16_t operator[](size_t Index) const { return m_wide ? Wide()[Index] : char16_t(Narrow()[Index]); }
    char16_t back() const { return (*this)[m_length - 1]; }

    // Units Pos .. Pos + Count (clipped to the end), in the same form.
    LineView substr(size_t Pos, size_t Count = npos) const {
        Pos = std::min(Pos, m_length);
        const size_t n = std::min(Count, m_length - Pos);
        return m_wide ? LineView(Wide() + Pos, n) : LineView(Narrow() + Pos, n);
    }

    // Appends the units as 16-bit units.
    void AppendTo(std::u16string& Out) const {
        if (m_wide) {
            Out.append(Wide(), m_length);
            return;
        }
        const size_t at = Out.size();
        Out.resize(at + m_length);
        Widen(Narrow(), m_length, Out.data() + at);
    }
    std::u16string ToU16String() const {
        std::u16string out;
        AppendTo(out);
        return out;
    }
    explicit operator std::u16string() const { return ToU16String(); }
    // The units as 16-bit units: the line's own when it is held two bytes a
    // unit, else a copy made in Buffer (valid while Buffer is).
    std::u16string_view Widened(std::u16string& Buffer) const {
        if (m_wide)
            return {Wide(), m_length};
        Buffer.clear();
        AppendTo(Buffer);
        return Buffer;
    }

    // One byte a unit -> two bytes a unit.
    static void Widen(const uint8_t* From, size_t Count, char16_t* To) {
        for (size_t i = 0; i < Count; ++i)
            To[i] = From[i];
    }

    friend bool operator==(const LineView& A, const LineView& B) {
        if (A.m_length != B.m_length)
            return false;
        if (A.m_wide == B.m_wide)
            return A.m_length == 0 || std::memcmp(A.m_data, B.m_data, A.m_length * (A.m_wide ? 2 : 1)) == 0;
        for (size_t i = 0; i < A.m_length; ++i)
            if (A[i] != B[i])
                return false;
        return true;
    }
    // For test failure messages: the units in hexadecimal where not printable ASCII.
    friend std::ostream& operator<<(std::ostream& Out, const LineView& V) {
        Out << '"';
        for (size_t i = 0; i < V.size(); ++i) {
            const char16_t u = V[i];
            if (u >= 0x20 && u < 0x7F) {
                Out << char(u);
            } else {
                static const char hex[] = "0123456789ABCDEF";
                Out << "\\u" << hex[u >> 12] << hex[u >> 8 & 15] << hex[u >> 4 & 15] << hex[u & 15];
            }
        }
        return Out << '"' << (V.IsWide() ? "w" : "n");
    }

private:
    const void* m_data = nullptr;
    size_t m_length = 0;
    bool m_wide = false;
};

} // namespace rowsmith
