// Finding the next line that contains a text, compared code unit by code
// unit: the scan over the list. What the search command does with the
// selection and its result is in editor/LineCommands.
#pragma once

#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linesearch {

// Finds one needle in many lines, unit by unit. A line held one byte a unit
// holds no unit above 0xFF, so a needle with such a unit is never looked for
// there; any other needle is looked for byte by byte.
class Matcher {
public:
    explicit Matcher(std::u16string_view Needle);
    bool Contains(const LineView& Haystack) const {
        if (m_needle.empty())
            return true;
        if (Haystack.size() < m_needle.size())
            return false;
        if (Haystack.IsWide())
            return containsWide(Haystack.Wide(), Haystack.size());
        return m_fitsNarrow && containsNarrow(Haystack.Narrow(), Haystack.size());
    }

    // The first of lines From .. To - 1 that contains the needle, or -1.
    int32_t FirstDown(const clsStringArray& Lines, int32_t From, int32_t To) const;

private:
    bool containsWide(const char16_t* Hay, size_t Count) const;
    bool containsNarrow(const uint8_t* Hay, size_t Count) const;
    int32_t firstInWideRun(const clsStringArray& Lines, int32_t& K, int32_t To) const;

    std::u16string_view m_needle;
    // Without vector instructions, two-byte lines are searched skipping ahead
    // (Horspool): shift by the low byte of the haystack unit under the
    // needle's last position, the smallest shift of any needle unit with
    // that low byte.
    std::array<uint32_t, 256> m_shift{};
    // The needle one byte a unit, when every unit fits.
    std::string m_narrow;
    bool m_fitsNarrow = false;
};

// The first line below Selected (Selected + 1 .. GetSize - 1) that contains
// Needle, or -1. Needle must not be empty. P counts the lines scanned; when
// it is cancelled the scan stops and gives -1.
int32_t FindDown(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle,
                 Progress* P = nullptr);
// The first line above Selected (Selected - 1 down to 0) that contains Needle, or -1.
int32_t FindUp(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle,
               Progress* P = nullptr);

} // namespace linesearch

} // namespace rowsmith
