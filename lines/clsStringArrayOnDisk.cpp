// Sort, ReverseSort and Shuffle of a list that lies on disk, or whose order
// would not fit in the memory left: an external sort. The lines are taken in
// their order, as much text as fits in memory at a time; each such chunk is
// put in its new order in memory and written out as a run; then the runs are
// merged into the new list. The texts are written anew in their new order,
// so every pass reads and writes them in long runs, and so does a save or a
// search afterwards. Shuffle is the same with each line's new place as its
// key, the places drawn exactly as in memory.
#include "lines/clsStringArray.h"

#include "lines/FetchAhead.h"
#include "lines/PageMemory.h"
#include "lines/Progress.h"
#include "lines/ShufflePlan.h"
#include "lines/SortItems.h"
#include "lines/Storage.h"
#include "lines/TextKey.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace rowsmith {

namespace {

using Cell = clsStringArray::Cell;
using sortitems::Item;

// A check for a stop every so many lines.
constexpr size_t kStepLines = size_t(1) << 16;
// Lists below this many lines are always ordered in memory.
constexpr int32_t kMinLines = 2;

// Reads a stream of bytes ahead of a walk through it, and gives back to the
// disk what the walk has left behind: the texts, the cells or the places of
// one run.
class Stream {
public:
    // Ahead: how far ahead to read. Discard(From, To) gives bytes back.
    Stream(uintptr_t Ahead, std::function<void(uintptr_t, uintptr_t)> Discard)
        : m_ahead(Ahead), m_discard(std::move(Discard)) {}

    // The walk is about to read at Where: what follows is asked for.
    void Ask(const void* Where) {
        const auto at = reinterpret_cast<uintptr_t>(Where);
        if (at < m_askedFrom || at > m_askedTo + m_ahead) // the first byte, or a jump to another block
            m_askedFrom = m_askedTo = at;
        if (at + m_ahead / 2 > m_askedTo) {
            pagememory::WillNeed(reinterpret_cast<void*>(m_askedTo), m_ahead);
            m_askedTo += m_ahead;
        }
    }
    // Nothing before Where is read again.
    void Done(const void* Where) {
        const auto at = reinterpret_cast<uintptr_t>(Where);
        if (at < m_given || m_given == 0) {
            m_given = at;
        } else if (at > m_given + kGiveBack) {
            m_discard(m_given, at);
            m_given = at;
        }
    }

private:
    static constexpr uintptr_t kGiveBack = uintptr_t(16) << 20;
    uintptr_t m_ahead;
    std::function<void(uintptr_t, uintptr_t)> m_discard;
    uintptr_t m_askedFrom = 0;
    uintptr_t m_askedTo = 0;
    uintptr_t m_given = 0;
};

// Gives back the whole pages of [From, To) of whichever of Blocks holds them.
void discardIn(std::vector<TextBlock>& Blocks, uintptr_t From, uintptr_t To) {
    for (TextBlock& b : Blocks) {
        const auto base = reinterpret_cast<uintptr_t>(b.Memory.data());
        if (From >= base && From < base + b.Memory.size()) {
            b.Memory.Discard(From - base, std::min<uintptr_t>(To, base + b.Memory.size()) - base);
            return;
        }
    }
}

// The runs: every chunk's lines in their new order, one chunk after the
// other; for a shuffle, each line's new place beside it.
struct Runs {
    BuiltLines Lines;
    BigBuffer Places;         // uint32 a line (a shuffle)
    std::vector<size_t> Ends; // the end of each run, in lines
};

// What orders the lines: under the binary comparison (ascending or
// descending), or by a new place given for each line.
struct Ranking {
    clsStringArray::SortDirection Direction = clsStringArray::SortDirection::Ascending;
    const uint32_t* NewPlace = nullptr; // a shuffle: the new place of each old index
};

// Counts Done of a stage on P every so many lines; true when it is to stop.
bool step(Progress* P, size_t Done) {
    return Done % kStepLines == 0 && StepProgress(P, int64_t(Done));
}

std::optional<Runs> makeRuns(const clsStringArray& L, const Ranking& R, Progress* P) {
    const size_t n = size_t(L.GetSize());
    const bool descending = R.Direction == clsStringArray::SortDirection::Descending;
    Runs runs;
    LineBuilder out(L.LiveBytes() + 64);
    uint32_t* places = nullptr;
    if (R.NewPlace) {
        runs.Places = BigBuffer(n * sizeof(uint32_t));
        places = reinterpret_cast<uint32_t*>(runs.Places.data());
    }
    const size_t budget = storage::WorkingBytes();
    std::vector<Item> items;
    FetchAhead fetch(L, 0, L.GetSize());
    size_t i = 0, written = 0;
    while (i < n) {
        items.clear();
        size_t bytes = 0;
        while (i < n && (bytes < budget || items.empty())) {
            if (step(P, i))
                return std::nullopt;
            fetch.At(int32_t(i));
            const Cell c = L.CellAt(int32_t(i));
            bytes += textrecord::RecordBytes(c) + sizeof(Item);
            if (R.NewPlace)
                items.push_back(Item{R.NewPlace[i], c, 0, 0});
            else
                items.push_back(sortitems::ItemOf(c));
            ++i;
        }
        if (R.NewPlace)
            std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.key < y.key; });
        else if (!sortitems::Sort(items.data(), items.size(), nullptr))
            return std::nullopt;
        if (IsCancelled(P))
            return std::nullopt;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& it = items[descending ? items.size() - 1 - k : k];
            out.AddLine(textrecord::ViewOf(it.cell));
            if (places)
                places[written] = uint32_t(it.key);
            ++written;
        }
        runs.Ends.push_back(written);
    }
    runs.Lines = out.Take();
    return runs;
}

std::optional<BuiltLines> mergeRuns(Runs& Runs, const Ranking& R, Progress* P) {
    BuiltLines& in = Runs.Lines;
    const Cell* cells = reinterpret_cast<const Cell*>(in.Cells.data());
    const uint32_t* places = reinterpret_cast<const uint32_t*>(Runs.Places.data());
    const bool descending = R.Direction == clsStringArray::SortDirection::Descending;
    const size_t k = Runs.Ends.size();

    // The head of every run, and what ranks it: the first units of its text
    // as a key (the text itself when they tie), or its new place.
    struct Head {
        size_t at, end;
        uint64_t key;
        LineView text;
    };
    // Every run is read ahead by the merge itself.
    for (const TextBlock& b : in.Blocks)
        b.Memory.FetchOnlyWhatIsTouched();
    in.Cells.FetchOnlyWhatIsTouched();
    Runs.Places.FetchOnlyWhatIsTouched();
    std::vector<Head> heads;
    std::vector<Stream> texts, cellStreams, placeStreams;
    const auto giveTexts = [&in](uintptr_t From, uintptr_t To) { discardIn(in.Blocks, From, To); };
    const auto giveBack = [](BigBuffer& B) {
        return [&B](uintptr_t From, uintptr_t To) {
            const auto base = reinterpret_cast<uintptr_t>(B.data());
            B.Discard(From - base, To - base);
        };
    };
    // The runs are read ahead, together about as much as one of them held in memory.
    const uintptr_t ahead = std::clamp<uintptr_t>(storage::WorkingBytes() / (2 * k), 256 << 10, 8 << 20);
    for (size_t r = 0, start = 0; r < k; start = Runs.Ends[r++]) {
        heads.push_back({start, Runs.Ends[r], 0, {}});
        texts.emplace_back(ahead, giveTexts);
        cellStreams.emplace_back(ahead / 4, giveBack(in.Cells));
        placeStreams.emplace_back(ahead / 8, giveBack(Runs.Places));
    }
    const auto load = [&](size_t Run) {
        Head& h = heads[Run];
        cellStreams[Run].Ask(cells + h.at);
        cellStreams[Run].Done(cells + h.at);
        const Cell c = cells[h.at];
        if (c) { // the header tells where the text starts; what lies before it is done
            texts[Run].Ask(c);
            h.text = textrecord::ViewOf(c);
            texts[Run].Done(h.text.data());
        } else {
            h.text = {};
        }
        if (places) {
            placeStreams[Run].Ask(places + h.at);
            placeStreams[Run].Done(places + h.at);
        }
        h.key = places ? places[h.at] : textkey::KeyOf(h.text, 0);
    };
    // Whether run A's head comes before run B's.
    const auto before = [&](size_t A, size_t B) {
        const Head& a = heads[A];
        const Head& b = heads[B];
        if (places)
            return a.key < b.key;
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        const int c = textkey::Compare(a.text, b.text);
        return descending ? c > 0 : c < 0;
    };
    // A heap of the runs not yet done, the first head on top.
    std::vector<size_t> heap;
    for (size_t r = 0; r < k; ++r) {
        if (heads[r].at < heads[r].end) {
            load(r);
            heap.push_back(r);
        }
    }
    const auto later = [&](size_t A, size_t B) { return before(B, A); };
    std::make_heap(heap.begin(), heap.end(), later);

    LineBuilder out(in.LiveBytes + 64);
    for (size_t done = 0; !heap.empty(); ++done) {
        if (step(P, done))
            return std::nullopt;
        std::pop_heap(heap.begin(), heap.end(), later);
        const size_t r = heap.back();
        out.AddLine(heads[r].text);
        if (++heads[r].at < heads[r].end) {
            load(r);
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
    return out.Take();
}

} // namespace

bool clsStringArray::orderOnDisk(size_t BytesPerLine) const {
    if (m_size < kMinLines)
        return false;
    return OnDisk() || !storage::FitsInMemory(uint64_t(m_size) * BytesPerLine);
}

std::optional<clsStringArray::LineOrder> clsStringArray::sortedOnDisk(SortDirection Direction,
                                                                      Progress* P) const {
    const storage::OnDiskScope onDisk;
    if (P) {
        P->SetTotal(m_size);
        P->SetStage(0, 2);
    }
    std::optional<Runs> runs = makeRuns(*this, Ranking{Direction, nullptr}, P);
    if (!runs)
        return std::nullopt;
    if (P)
        P->SetStage(1, 2);
    std::optional<BuiltLines> lines = mergeRuns(*runs, Ranking{Direction, nullptr}, P);
    if (!lines || StepProgress(P, m_size))
        return std::nullopt;
    LineOrder order;
    order.m_lines = std::move(lines);
    order.m_size = m_size;
    return order;
}

std::optional<clsStringArray::LineOrder> clsStringArray::shuffledOnDisk(Random& Generator,
                                                                        Progress* P) const {
    // The old index of the line at each new place, then the new place of
    // each old index: in memory where it fits, as the draws jump all over it.
    if (P) {
        P->SetTotal(m_size);
        P->SetStage(0, 3);
    }
    BigBuffer plan(size_t(m_size) * sizeof(uint32_t));
    plan.FetchOnlyWhatIsTouched();
    auto* places = reinterpret_cast<uint32_t*>(plan.data());
    if (!shuffleplan::ShuffleIndexes(places, m_size, Generator, P))
        return std::nullopt;
    shuffleplan::Invert(places, m_size);
    const storage::OnDiskScope onDisk;
    const Ranking byPlace{SortDirection::Ascending, places};
    if (P)
        P->SetStage(1, 3);
    std::optional<Runs> runs = makeRuns(*this, byPlace, P);
    if (!runs)
        return std::nullopt;
    plan = BigBuffer();
    if (P)
        P->SetStage(2, 3);
    std::optional<BuiltLines> lines = mergeRuns(*runs, byPlace, P);
    if (!lines || StepProgress(P, m_size))
        return std::nullopt;
    LineOrder order;
    order.m_lines = std::move(lines);
    order.m_size = m_size;
    return order;
}

} // namespace rowsmith
