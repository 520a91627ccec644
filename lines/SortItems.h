// The sort of lines under the binary comparison, on items that carry each
// line's first code units as a key: shared by the sort of a list in memory
// and by the runs of the sort of a list on disk.
//
// Under the binary comparison only identical lines rank equal, so any
// correct sort gives the same order. The items are sorted by key, four code
// units per round: within every run of equal keys, the lines that end inside
// the key come first (shorter before longer) and the others are sorted by
// their next four units.
#pragma once

#include "lines/TextKey.h"
#include "lines/TextRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace rowsmith {

class Progress;

namespace sortitems {

constexpr uint32_t kLongLine = UINT32_MAX;

struct Item {
    uint64_t key;
    textrecord::Cell cell; // the line's record: the gathering needs nothing else
    uint32_t len;          // kLongLine: look at the record
    uint32_t wide;
};

inline Item ItemOf(textrecord::Cell Cell) {
    const LineView line = textrecord::ViewOf(Cell);
    return Item{textkey::KeyOf(line, 0), Cell,
                static_cast<uint32_t>(std::min<size_t>(line.size(), kLongLine)), line.IsWide()};
}

// Sorts Items[0, Count) ascending, on two threads when there are many; counts
// the lines placed on P. False when P stopped it (the order is then partial).
bool Sort(Item* Items, size_t Count, Progress* P);

} // namespace sortitems

} // namespace rowsmith
