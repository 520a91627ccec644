// Finding the next line that contains a text, compared code unit by code unit.
#pragma once

#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace TextSearch {

// A skip-ahead matcher (Horspool) for one needle, reused over many lines.
class Matcher {
public:
    explicit Matcher(std::u16string_view Needle);
    bool Contains(std::u16string_view Haystack) const;

private:
    std::u16string_view needle_;
    // Shift by the low byte of the haystack unit under the needle's last
    // position: the smallest shift of any needle unit with that low byte.
    std::array<uint32_t, 256> shift_{};
};

// The first line below Selected (Selected + 1 .. GetSize - 1) that contains
// Needle, or -1. Needle must not be empty. P counts the lines scanned; when
// it is cancelled the scan stops and gives -1.
int32_t FindDown(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle,
                 Progress* P = nullptr);
// The first line above Selected (Selected - 1 down to 0) that contains Needle, or -1.
int32_t FindUp(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle,
               Progress* P = nullptr);

} // namespace TextSearch
