#include "lines/FetchAhead.h"

#include "lines/PageMemory.h"

#include <algorithm>

namespace rowsmith {

namespace {

// How far ahead of the walk records are asked for: in lines, and in bytes.
constexpr int32_t kLinesAhead = int32_t(1) << 17;
constexpr uintptr_t kBytesAhead = uintptr_t(32) << 20;
// A run is asked for once it is this long, so that the kernel starts early.
constexpr uintptr_t kRunBytes = uintptr_t(4) << 20;
// Records this close to a run belong to it; a text is taken to start at most
// this far before its header (a longer one is read as the walk goes).
constexpr uintptr_t kGap = uintptr_t(256) << 10;
constexpr uintptr_t kBefore = 4096;

} // namespace

FetchAhead::FetchAhead(const clsStringArray& Lines, int32_t First, int32_t Last, int Step)
    : m_lines(Lines), m_next(First), m_last(Last), m_refillAt(First), m_step(Step),
      m_active(Lines.OnDisk() && First != Last) {}

FetchAhead::FetchAhead(const clsStringArray& Lines, int32_t First, int32_t Last)
    : FetchAhead(Lines, First, Last, 1) {}

FetchAhead FetchAhead::Downwards(const clsStringArray& Lines, int32_t First, int32_t Last) {
    return FetchAhead(Lines, First, Last, -1);
}

void FetchAhead::refill(int32_t Index) {
    const auto ahead = [&](int32_t I) { return m_step > 0 ? I - Index : Index - I; };
    if (ahead(m_next) < 0)
        m_next = Index;
    uintptr_t asked = 0;
    while (m_next != m_last && ahead(m_next) < kLinesAhead && asked < kBytesAhead) {
        const uintptr_t before = m_to - m_from;
        take(m_lines.CellAt(m_next));
        asked += (m_to - m_from) - std::min(before, m_to - m_from);
        m_next += m_step;
    }
    flush();
    m_refillAt = Index + (m_next - Index) / 2;
    if (m_next == m_last)
        m_active = false;
}

void FetchAhead::take(textrecord::Cell Cell) {
    if (!Cell)
        return; // an empty line has no record
    const auto at = reinterpret_cast<uintptr_t>(Cell);
    const uintptr_t from = at > kBefore ? at - kBefore : 0;
    const uintptr_t to = at + textrecord::kMaxHeader;
    if (m_to != 0 && to + kGap >= m_from && from <= m_to + kGap) {
        m_from = std::min(m_from, from);
        m_to = std::max(m_to, to);
        if (m_to - m_from >= kRunBytes)
            flush();
        return;
    }
    flush();
    m_from = from;
    m_to = to;
}

void FetchAhead::flush() {
    if (m_to > m_from)
        pagememory::WillNeed(reinterpret_cast<void*>(m_from), m_to - m_from);
    m_from = m_to = 0;
}

} // namespace rowsmith
