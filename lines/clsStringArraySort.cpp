// Sort and ReverseSort of clsStringArray, and laying out the lines in a
// worked-out order (Reorder).
#include "lines/clsStringArray.h"

#include "lines/Progress.h"
#include "lines/SortItems.h"
#include "lines/TextKey.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rowsmith {

namespace {

using Cell = clsStringArray::Cell;

// Steps of the loops that run over all lines: a check every so many lines.
constexpr int64_t kStepLines = int64_t(1) << 16;

// Lines whose place in the order is final: counted on each thread and handed
// to the progress a batch at a time. True when the work is to stop.
thread_local int64_t t_placed = 0;
bool placed(Progress* P, int64_t Count) {
    if (!P)
        return false;
    t_placed += Count;
    if (t_placed < kStepLines)
        return P->IsCancelled();
    return P->Advance(std::exchange(t_placed, 0));
}
void flushPlaced(Progress* P) {
    if (P && t_placed != 0)
        P->Advance(std::exchange(t_placed, 0));
}

clsStringArray::TextCompare& textCompare() {
    static clsStringArray::TextCompare compare;
    return compare;
}

// ---- Mode 0 ---------------------------------------------------------------
//
// Under mode 0 only identical lines rank equal, so any correct sort gives the
// same order. Lines are sorted as (key, position) items, four code units per
// round: sort the items by key, then, within every run of equal keys, put the
// lines that end inside the key first (shorter before longer) and sort the
// others by their next four units. Finally the cells are gathered in item order.

using sortitems::Item;
using sortitems::kLongLine;

struct SortPool;

struct BinarySorter {
    SortPool* pool = nullptr;     // shares runs of equal keys with another thread
    Progress* progress = nullptr; // counts the lines placed, and may stop the sort

    // Sorts a run of equal keys now, or hands it to an idle thread.
    void descend(Item* a, size_t n, size_t Depth) const;

    static size_t lengthOf(const Item& It) {
        return It.len != kLongLine ? It.len : textrecord::ViewOf(It.cell).size();
    }
    static LineView textOf(const Item& It) {
        const size_t n = lengthOf(It);
        if (It.wide)
            return LineView(reinterpret_cast<const char16_t*>(It.cell - 2 * n), n);
        return LineView(It.cell - n, n);
    }
    // The units of It from Depth on.
    static LineView restOf(const Item& It, size_t Depth) { return textOf(It).substr(Depth); }

    // Items come in key order, so their texts are all over memory: fetch the
    // text of a later item.
    static void prefetch(const Item* a, size_t i, size_t n, size_t Depth) {
        if (i + 8 < n) {
            const Item& It = a[i + 8];
            const size_t len = It.len != kLongLine ? It.len : 0;
            __builtin_prefetch(It.cell - ((len - std::min(len, Depth)) << It.wide));
        }
    }

    // Keys from units Depth..Depth+3 of every item's text.
    void rekey(Item* a, size_t n, size_t Depth) const {
        for (size_t i = 0; i < n; ++i) {
            prefetch(a, i, n, Depth);
            a[i].key = textkey::KeyOf(textOf(a[i]), Depth);
        }
    }

    // All items share their first Depth units and are at least that long.
    bool less(const Item& x, const Item& y, size_t Depth) const {
        if (x.key != y.key)
            return x.key < y.key;
        return textkey::Compare(restOf(x, Depth), restOf(y, Depth)) < 0;
    }

    void insertionSort(Item* a, size_t n, size_t Depth) const {
        for (size_t i = 1; i < n; ++i) {
            const Item x = a[i];
            size_t j = i;
            for (; j > 0 && less(x, a[j - 1], Depth); --j)
                a[j] = a[j - 1];
            a[j] = x;
        }
    }

    // Sorts a[0..n) whose keys hold units Depth..Depth+3. Recurses into every
    // run of equal keys but the largest and continues with that one, so the
    // recursion stays within log2(n) levels.
    void sort(Item* a, size_t n, size_t Depth) const {
        for (;;) {
            if (n <= 16) {
                insertionSort(a, n, Depth);
                placed(progress, int64_t(n));
                return;
            }
            if (IsCancelled(progress))
                return;
            bool allEqual = true;
            for (size_t i = 1; i < n && allEqual; ++i)
                allEqual = a[i].key == a[0].key;
            if (allEqual) {
                // One key for all (many equal lines, or a shared prefix such
                // as a time stamp): skip over the whole common prefix at once.
                const LineView first = restOf(a[0], Depth);
                size_t common = first.size();
                for (size_t i = 1; i < n && common != 0; ++i) {
                    prefetch(a, i, n, Depth);
                    const LineView other = restOf(a[i], Depth);
                    common = textkey::CommonPrefix(first, other, std::min(common, other.size()));
                }
                if (common != 0) {
                    Depth += common;
                    // Lines that end here are all the same text and come first.
                    Item* cont =
                        std::partition(a, a + n, [&](const Item& It) { return lengthOf(It) <= Depth; });
                    placed(progress, cont - a);
                    n = static_cast<size_t>((a + n) - cont);
                    a = cont;
                    rekey(a, n, Depth);
                    continue;
                }
            } else {
                std::sort(a, a + n, [](const Item& x, const Item& y) { return x.key < y.key; });
            }

            Item* largest = nullptr;
            size_t largestCount = 0;
            const size_t next = Depth + 4;
            for (size_t s = 0; s < n;) {
                size_t e = s + 1;
                while (e < n && a[e].key == a[s].key)
                    ++e;
                if (e - s == 1)
                    placed(progress, 1);
                if (e - s >= 2) {
                    // Equal keys: a line that ends within them ranks before one that goes on.
                    Item* cont =
                        std::partition(a + s, a + e, [&](const Item& It) { return lengthOf(It) <= next; });
                    if (cont - (a + s) >= 2)
                        std::sort(a + s, cont,
                                  [&](const Item& x, const Item& y) { return lengthOf(x) < lengthOf(y); });
                    const size_t count = static_cast<size_t>((a + e) - cont);
                    placed(progress, int64_t(e - s) - (count >= 2 ? int64_t(count) : 0));
                    if (count >= 2) {
                        rekey(cont, count, next);
                        if (count > largestCount) {
                            if (largest)
                                descend(largest, largestCount, next);
                            largest = cont;
                            largestCount = count;
                        } else {
                            descend(cont, count, next);
                        }
                    }
                }
                s = e;
            }
            if (!largest)
                return;
            a = largest;
            n = largestCount;
            Depth = next;
        }
    }
};

// Two threads sort disjoint parts of the items. A thread that runs out of
// work waits for a run of equal keys that the other sets aside for it; both
// stop when both are idle and nothing is left. Runs are disjoint, so the
// order in which they are done changes nothing.
struct SortPool {
    struct Run {
        Item* a;
        size_t n;
        size_t depth;
    };
    static constexpr int kThreads = 2;
    static constexpr size_t kRunItems = 4096; // smaller runs are not worth handing over

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Run> runs;
    std::atomic<int> idle{0};
    bool done = false;
    // What the first of the two threads to fail threw: the other takes no
    // more runs, and the caller throws it again once both have stopped.
    std::exception_ptr failure;

    SortPool() { runs.reserve(64); } // offer never allocates

    // Runs Step; a throw is kept (under the lock, which the caller does not hold).
    template <class F> void attempt(F&& Step) {
        try {
            Step();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
    }

    bool offer(const Run& R) {
        std::lock_guard lock(mutex);
        if (idle.load(std::memory_order_relaxed) == 0 || runs.size() >= 64)
            return false;
        runs.push_back(R);
        wake.notify_one();
        return true;
    }

    // Never throws: a failure is kept in failure.
    void work(const BinarySorter& Sorter, Run First) {
        attempt([&] { Sorter.sort(First.a, First.n, First.depth); });
        std::unique_lock lock(mutex);
        for (;;) {
            if (!runs.empty() && (failure || IsCancelled(Sorter.progress)))
                runs.clear();
            if (!runs.empty()) {
                const Run r = runs.back();
                runs.pop_back();
                lock.unlock();
                attempt([&] { Sorter.sort(r.a, r.n, r.depth); });
                lock.lock();
                continue;
            }
            lock.unlock();
            attempt([&] { flushPlaced(Sorter.progress); });
            lock.lock();
            if (idle.fetch_add(1, std::memory_order_relaxed) + 1 == kThreads) {
                done = true;
                wake.notify_all();
                return;
            }
            wake.wait(lock, [&] { return !runs.empty() || done; });
            idle.fetch_sub(1, std::memory_order_relaxed);
            if (done)
                return;
        }
    }
};

void BinarySorter::descend(Item* a, size_t n, size_t Depth) const {
    if (pool && n >= SortPool::kRunItems && pool->idle.load(std::memory_order_relaxed) > 0 &&
        pool->offer({a, n, Depth}))
        return;
    sort(a, n, Depth);
}

// Splits the items into keys below some pivot key and the rest, for two
// threads; returns 0 when no split is balanced enough to pay.
size_t splitForThreads(Item* a, size_t n) {
    const auto byKey = [](const Item& x, const Item& y) { return x.key < y.key; };
    const size_t half = n / 2;
    std::nth_element(a, a + half, a + n, byKey);
    const uint64_t pivot = a[half].key;
    // Left of half: keys <= pivot; right: keys >= pivot.
    const size_t below =
        static_cast<size_t>(std::partition(a, a + half, [&](const Item& It) { return It.key < pivot; }) - a);
    size_t split = below;
    if (below < n / 8) {
        split = static_cast<size_t>(
            std::partition(a + half, a + n, [&](const Item& It) { return It.key == pivot; }) - a);
        if (n - split < n / 8)
            return 0;
    }
    return split;
}

constexpr size_t kThreadedSortItems = size_t(1) << 17;

} // namespace

bool sortitems::Sort(Item* Items, size_t Count, Progress* P) {
    Item* const items = Items;
    const size_t n = Count;
    t_placed = 0;
    bool sorted = false;
    if (n >= kThreadedSortItems && std::thread::hardware_concurrency() > 1) {
        // Each thread starts on one side of a pivot key (or the helper waits
        // for runs when no split is balanced enough) and takes runs from
        // the other when it runs out of work.
        const size_t split = splitForThreads(items, n);
        SortPool pool;
        const BinarySorter shared{&pool, P};
        std::optional<std::thread> helper;
        try {
            helper.emplace([&] {
                t_placed = 0;
                pool.work(shared, {items + split, n - split, 0});
            });
        } catch (const std::system_error&) {
            // No second thread: sort on this one.
        }
        if (helper) {
            pool.work(shared, {items, split, 0});
            helper->join();
            if (pool.failure)
                std::rethrow_exception(pool.failure);
            sorted = true;
        }
    }
    if (!sorted) {
        BinarySorter{nullptr, P}.sort(items, n, 0);
        flushPlaced(P);
    }
    return !IsCancelled(P);
}

namespace {

// ---- Mode 1 ---------------------------------------------------------------

int foldAscii(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? u + (u'a' - u'A') : u;
}

// Mode 1 without a collation: code units with A-Z folded to a-z.
int compareFolded(const LineView& a, const LineView& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = foldAscii(a[i]);
        const int y = foldAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Ranks lines against the pivot of the partition under way.
class FoldedRank {
public:
    void SetPivot(const LineView& Pivot) { m_pivot = Pivot; }
    int operator()(const LineView& Line) const { return compareFolded(Line, m_pivot); }

private:
    LineView m_pivot;
};

// The collation takes 16-bit texts: a line held one byte a unit is widened
// for it (the pivot once per partition).
class CollatedRank {
public:
    explicit CollatedRank(const clsStringArray::TextCompare& Collate) : m_collate(Collate) {}
    void SetPivot(const LineView& Pivot) { m_pivot = widened(Pivot, m_pivotUnits); }
    int operator()(const LineView& Line) { return m_collate(widened(Line, m_lineUnits), m_pivot); }

private:
    static std::u16string_view widened(const LineView& Line, std::u16string& Buffer) {
        if (Line.IsWide())
            return {Line.Wide(), Line.size()};
        Buffer.clear();
        Line.AppendTo(Buffer);
        return Buffer;
    }

    const clsStringArray::TextCompare& m_collate;
    std::u16string m_pivotUnits, m_lineUnits;
    std::u16string_view m_pivot;
};

// The partition-exchange sort of the line list: middle cell as pivot, held
// aside while cell lo fills its place, cells ranking strictly before it
// (Want = -1) or strictly after it (Want = 1) gathered on the left. Its
// unstable order of equal lines is part of the behaviour, so the steps stay
// as they are; only the larger part is looped on instead of recursed into.
// Each partition places its pivot for good; false when P stopped the sort.
template <class Rank> bool quickSort(Cell* c, int64_t lo, int64_t hi, int Want, Rank& Ranker, Progress* P) {
    while (lo < hi) {
        if (placed(P, 1))
            return false;
        const int64_t mid = (lo + hi) / 2;
        const Cell pivot = c[mid];
        c[mid] = c[lo];
        int64_t last = lo;
        Ranker.SetPivot(textrecord::ViewOf(pivot));
        for (int64_t i = lo + 1; i <= hi; ++i) {
            const int r = Ranker(textrecord::ViewOf(c[i]));
            if ((r < 0 ? -1 : (r > 0 ? 1 : 0)) == Want) {
                ++last;
                std::swap(c[last], c[i]);
            }
        }
        c[lo] = c[last];
        c[last] = pivot;
        if (last - lo < hi - last) {
            if (!quickSort(c, lo, last - 1, Want, Ranker, P))
                return false;
            lo = last + 1;
        } else {
            if (!quickSort(c, last + 1, hi, Want, Ranker, P))
                return false;
            hi = last - 1;
        }
    }
    return !placed(P, lo == hi ? 1 : 0);
}

} // namespace

void clsStringArray::SetTextCompare(TextCompare Compare) {
    textCompare() = std::move(Compare);
}

void clsStringArray::Sort(int32_t lngCompare) {
    if (std::optional<LineOrder> order = SortedOrder(lngCompare, SortDirection::Ascending))
        Reorder(std::move(*order));
}

void clsStringArray::ReverseSort(int32_t lngCompare) {
    if (std::optional<LineOrder> order = SortedOrder(lngCompare, SortDirection::Descending))
        Reorder(std::move(*order));
}

std::optional<clsStringArray::LineOrder>
clsStringArray::SortedOrder(int32_t lngCompare, SortDirection Direction, Progress* P) const {
    if (lngCompare == 1)
        return textOrder(Direction, P);
    // A sort in memory holds an item of every line beside the list.
    if (orderOnDisk(sizeof(sortitems::Item)))
        return sortedOnDisk(Direction, P);
    return binaryOrder(Direction, P);
}

clsStringArray::LineOrder clsStringArray::blankOrder() const {
    LineOrder order;
    const size_t used = static_cast<size_t>(m_size) + 1;
    order.m_capacity = std::max(m_capacity, used);
    order.m_head = m_cells && m_capacity == order.m_capacity ? m_head : 0;
    order.m_size = m_size;
    order.m_memory = BigBuffer(order.m_capacity * sizeof(Cell));
    order.m_memory.Populate(order.m_head * sizeof(Cell), (order.m_head + used) * sizeof(Cell));
    order.cells()[m_size] = nullptr;
    return order;
}

void clsStringArray::Reorder(LineOrder&& Order) {
    if (Order.m_size != m_size)
        return;
    if (Order.m_lines) {
        // The lines written anew in their order: the old texts go.
        adopt(std::move(*Order.m_lines));
        Order.m_lines.reset();
        return;
    }
    if (!Order.m_memory.data())
        return;
    if (Order.m_sortItems) {
        // The items carry their cells: lay them out in the new order.
        const size_t n = static_cast<size_t>(m_size);
        const Item* items = reinterpret_cast<const Item*>(Order.m_memory.data());
        Cell* c = cells();
        for (size_t i = 0; i < n; ++i)
            c[Order.m_descending ? n - 1 - i : i] = items[i].cell;
        Order.m_memory = BigBuffer();
        return;
    }
    m_cellMemory = std::move(Order.m_memory);
    m_cells = reinterpret_cast<Cell*>(m_cellMemory.data());
    m_capacity = Order.m_capacity;
    m_head = Order.m_head;
    setSentinel();
}

// The order is worked out on items, in two passes that count their lines:
// making the items and sorting them (lines placed for good). The sorted
// items are the order: Reorder lays out the cells from them in place, so
// that a sort needs no second array of cells.
std::optional<clsStringArray::LineOrder> clsStringArray::binaryOrder(SortDirection Direction,
                                                                     Progress* P) const {
    const bool descending = Direction == SortDirection::Descending;
    const size_t n = static_cast<size_t>(m_size);
    const Cell* c = cells();
    if (n < 2) {
        LineOrder order = blankOrder();
        std::copy_n(c, n, order.cells());
        return order;
    }
    if (P)
        P->SetTotal(2 * int64_t(n));
    BigBuffer itemMemory(n * sizeof(Item));
    itemMemory.Populate(0, itemMemory.size());
    Item* const items = reinterpret_cast<Item*>(itemMemory.data());
    constexpr size_t kAhead = 16;
    for (size_t from = 0; from < n; from += size_t(kStepLines)) {
        if (StepProgress(P, int64_t(from)))
            return std::nullopt;
        for (size_t i = from, to = std::min(n, from + size_t(kStepLines)); i < to; ++i) {
            if (i + kAhead < n)
                __builtin_prefetch(c[i + kAhead]);
            items[i] = sortitems::ItemOf(c[i]);
        }
    }
    if (StepProgress(P, int64_t(n)))
        return std::nullopt;
    if (!sortitems::Sort(items, n, P))
        return std::nullopt;

    LineOrder order;
    order.m_memory = std::move(itemMemory);
    order.m_sortItems = true;
    order.m_descending = descending;
    order.m_size = m_size;
    if (StepProgress(P, int64_t(2 * n)))
        return std::nullopt;
    return order;
}

// Mode 1 sorts a copy of the cells in place, pivot after pivot.
std::optional<clsStringArray::LineOrder> clsStringArray::textOrder(SortDirection Direction,
                                                                   Progress* P) const {
    const bool descending = Direction == SortDirection::Descending;
    LineOrder order = blankOrder();
    Cell* out = order.cells();
    std::copy_n(cells(), m_size, out);
    if (m_size < 2)
        return order;
    if (P)
        P->SetTotal(m_size);
    t_placed = 0;
    const int want = descending ? 1 : -1;
    bool done;
    if (const TextCompare& collate = textCompare()) {
        CollatedRank rank(collate);
        done = quickSort(out, 0, m_size - 1, want, rank, P);
    } else {
        FoldedRank rank;
        done = quickSort(out, 0, m_size - 1, want, rank, P);
    }
    flushPlaced(P);
    if (!done || IsCancelled(P))
        return std::nullopt;
    return order;
}

} // namespace rowsmith
