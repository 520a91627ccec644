// The lines of a list as 16-bit units, one after the other, for the writers
// of the character sets that convert from UTF-16 (iconv, UTF-16 and UTF-32).
#pragma once

#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rowsmith::linefile::detail {

// The units of every line with a CR LF after each: what the output holds at
// the least, in units.
inline size_t UnitsWithLineEnds(const clsStringArray& Lines) {
    size_t total = 0;
    for (int32_t i = 0, count = Lines.GetSize(); i < count; ++i)
        total += Lines.View(i).size() + 2;
    return total;
}

// Calls Visit(Index, Units, Last) for each line in order, a line held one
// byte a unit widened first, and counts the lines on P (its total set here).
// Stops when Visit gives false, or P is cancelled: then Cancelled is set.
// True when every line was visited.
template <class Visitor>
bool EachLineAsUnits(const clsStringArray& Lines, Progress* P, bool& Cancelled, Visitor&& Visit) {
    const int32_t count = Lines.GetSize();
    if (P)
        P->SetTotal(count);
    std::u16string widened;
    for (int32_t i = 0; i < count; ++i) {
        if (i % 65536 == 0 && StepProgress(P, i)) {
            Cancelled = true;
            return false;
        }
        const LineView line = Lines.View(i);
        std::u16string_view units(line.Wide(), line.size());
        if (!line.IsWide()) {
            widened.clear();
            line.AppendTo(widened);
            units = widened;
        }
        if (!Visit(i, units, i == count - 1))
            return false;
    }
    return true;
}

} // namespace rowsmith::linefile::detail
