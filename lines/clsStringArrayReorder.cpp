// The orders that are not sorts: Shuffle, and one line moved to another
// place (the moves to the top and to the bottom).
#include "lines/clsStringArray.h"

#include "lines/Progress.h"
#include "lines/Random.h"
#include "lines/ShufflePlan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace rowsmith {

namespace {

using Cell = clsStringArray::Cell;

// Steps of the loops that run over all lines: a check every so many lines.
constexpr int32_t kStepLines = int32_t(1) << 16;

// One draw per line, in index order: line i changes place with line
// floor(r * n) of the whole list. The partners are drawn a few turns ahead
// so that their cells are on their way from memory when their turn comes;
// the draws and the exchanges keep their order. False when P stopped it
// half way (the cells and the generator are then neither before nor after).
// Cells, or anything else that stands for the lines in their order.
template <class Slot> bool shuffleCells(Slot* c, int32_t n, Random& Generator, Progress* P) {
    if (n <= 0)
        return true;
    if (P)
        P->SetTotal(n);
    const auto draw = [&]() {
        // floor(r * n): for 0 <= r * n < 2^31 the conversion truncates to the
        // same integer, without a call into the maths library.
        const auto j = static_cast<int32_t>(Generator.Next() * n);
        return j < n ? j : n - 1; // r * n may round up to n for large n
    };
    constexpr int32_t kAhead = 32;
    int32_t partner[kAhead];
    for (int32_t k = 0; k < kAhead && k < n; ++k) {
        partner[k] = draw();
        __builtin_prefetch(c + partner[k], 1);
    }
    for (int32_t from = 0; from < n; from += int32_t(kStepLines)) {
        if (StepProgress(P, from))
            return false;
        for (int32_t i = from, to = std::min<int64_t>(n, int64_t(from) + kStepLines); i < to; ++i) {
            const int32_t j = partner[i % kAhead];
            if (i + kAhead < n) {
                const int32_t ahead = draw();
                partner[i % kAhead] = ahead;
                __builtin_prefetch(c + ahead, 1);
            }
            std::swap(c[i], c[j]); // Swap(i, j) with both indexes known to fit
        }
    }
    return !StepProgress(P, n);
}

} // namespace

bool shuffleplan::ShuffleIndexes(uint32_t* Indexes, int32_t Count, Random& Generator, Progress* P) {
    for (int32_t i = 0; i < Count; ++i)
        Indexes[i] = uint32_t(i);
    return shuffleCells(Indexes, Count, Generator, P);
}

void shuffleplan::Invert(uint32_t* Indexes, int32_t Count) {
    // Cycle by cycle: each entry takes the index that led to it, marked as
    // done in its top bit (a count of lines never reaches it).
    constexpr uint32_t kDone = uint32_t(1) << 31;
    for (int32_t i = 0; i < Count; ++i) {
        if (Indexes[i] & kDone)
            continue;
        uint32_t before = uint32_t(i);
        uint32_t at = Indexes[i];
        while (at != uint32_t(i)) {
            const uint32_t next = Indexes[at];
            Indexes[at] = before | kDone;
            before = at;
            at = next;
        }
        Indexes[i] = before | kDone;
    }
    for (int32_t i = 0; i < Count; ++i)
        Indexes[i] &= ~kDone;
}

void clsStringArray::Shuffle() {
    Shuffle(EditorRandom());
}

void clsStringArray::Shuffle(Random& Generator) {
    if (orderOnDisk(sizeof(Cell))) {
        if (std::optional<LineOrder> order = shuffledOnDisk(Generator, nullptr))
            Reorder(std::move(*order));
        return;
    }
    if (m_size > 0)
        shuffleCells(cells(), m_size, Generator, nullptr);
}

std::optional<clsStringArray::LineOrder> clsStringArray::ShuffledOrder(Random& Generator, Progress* P) const {
    // A shuffle in memory makes a second array of cells.
    if (orderOnDisk(sizeof(Cell)))
        return shuffledOnDisk(Generator, P);
    LineOrder order = blankOrder();
    Cell* out = order.cells();
    std::copy_n(cells(), m_size, out);
    if (!shuffleCells(out, m_size, Generator, P))
        return std::nullopt;
    return order;
}

std::optional<clsStringArray::LineOrder> clsStringArray::MovedOrder(int32_t From, int32_t To,
                                                                    Progress* P) const {
    if (!IsExist(From) || !IsExist(To))
        return std::nullopt;
    LineOrder order = blankOrder();
    Cell* out = order.cells();
    const Cell* c = cells();
    if (P)
        P->SetTotal(m_size);
    // A stretch at a time: the lines between From and To close the gap that
    // From leaves and open the one at To.
    const int32_t low = std::min(From, To), high = std::max(From, To);
    const int32_t shift = From > To ? -1 : 1;
    for (int32_t at = 0; at < m_size;) {
        if (StepProgress(P, at))
            return std::nullopt;
        const auto end = static_cast<int32_t>(std::min<int64_t>(int64_t(at) + kStepLines, m_size));
        for (int32_t i = at; i < end; ++i)
            out[i] = c[i == To ? From : (i >= low && i <= high ? i + shift : i)];
        at = end;
    }
    if (StepProgress(P, m_size))
        return std::nullopt;
    return order;
}

} // namespace rowsmith
