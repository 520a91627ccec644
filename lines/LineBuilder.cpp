#include "lines/LineBuilder.h"

#include "lines/Storage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace rowsmith {

namespace {

// Pages of the block being written are faulted in this far ahead, in one
// call each time, instead of one fault a page.
constexpr size_t kPopulateStep = size_t(2) << 20;
constexpr size_t kMinBlockBytes = size_t(64) << 10;
constexpr size_t kMinCells = 64;
// Stores of the decoder's loop may run this far past what counts.
constexpr size_t kRunAhead = 64;
// The window in memory through which a block on disk is written: at most
// this, and a part of what work on disk may hold in memory.
constexpr size_t kWindowBytes = size_t(8) << 20;
size_t windowBytes() {
    return std::min(kWindowBytes, std::max(size_t(256) << 10, storage::WorkingBytes() / 8));
}
// The window's bytes go to the block in pieces that start this aligned, so
// that a text of two-byte units keeps its even address.
constexpr size_t kWindowAlign = 16;

// The most bytes the records of InputUnits input units may take: two bytes a
// unit, and now and then an alignment byte and a longer header beyond what
// the line end itself brings in (at most one in every 97 units).
size_t roomFor(size_t InputUnits) {
    return 2 * InputUnits + InputUnits / 64 + kRunAhead + 2 * textrecord::kRecordSlack;
}

} // namespace

LineBuilder::LineBuilder(size_t BlockBytes) : m_blockBytes(std::max(BlockBytes, kMinBlockBytes)) {}

void LineBuilder::roomForCells(size_t More) {
    const size_t count = Count();
    if (!m_cellLimit || size_t(m_cellLimit - m_cellAt) < More) {
        const size_t capacity = std::max({kMinCells, count + More, (count + count / 2)});
        m_cells.Resize(capacity * sizeof(Cell));
        m_cellAt = cellBase() + count;
        m_cellLimit = cellBase() + capacity;
    }
    const size_t want = (count + More) * sizeof(Cell);
    if (m_cells.OnDisk()) {
        // Cells on disk are written through their mapping: what is written
        // goes back to disk behind the writer, a step at a time.
        const size_t written = count * sizeof(Cell);
        if (written >= m_cellsPopulated + kPopulateStep) {
            m_cells.WriteBehind(m_cellsPopulated, written);
            m_cellsPopulated = written;
        }
        return;
    }
    if (want > m_cellsPopulated) {
        const size_t to = std::min(m_cells.size(), std::max(want, m_cellsPopulated + kPopulateStep));
        m_cells.Populate(m_cellsPopulated, to);
        m_cellsPopulated = to;
    }
}

void LineBuilder::closeBlock() {
    if (m_blocks.empty())
        return;
    TextBlock& b = m_blocks.back();
    if (b.Memory.OnDisk()) {
        const size_t done = size_t(m_lineStart - m_base);
        b.Memory.Write(m_windowAt, m_base, done);
        b.Used = m_windowAt + done;
        b.Memory.WriteBehind(m_windowAt, b.Used);
    } else {
        b.Used = size_t(m_lineStart - m_base);
    }
    b.Memory.Shrink(b.Used + textrecord::kReadAhead);
}

void LineBuilder::aimWindow(size_t Offset, const uint8_t* From, size_t Partial, size_t MinBytes) {
    const BigBuffer& block = m_blocks.back().Memory;
    const size_t room = block.size() - Offset;
    if (m_windowBytes == 0)
        m_windowBytes = windowBytes();
    const size_t want =
        std::min(room, std::max({m_windowBytes, 2 * Partial + kRunAhead, Partial + MinBytes}));
    if (m_window.size() < want) {
        // The line in progress may lie in the old window: it is copied before that goes.
        BigBuffer grown(want, BigBuffer::InMemory::Always);
        if (Partial)
            std::memcpy(grown.data(), From, Partial);
        m_window = std::move(grown);
    } else if (Partial && From != m_window.data()) {
        std::memmove(m_window.data(), From, Partial);
    }
    m_base = m_window.data();
    m_limit = m_base + want;
    m_windowAt = Offset;
    m_shift = reinterpret_cast<uintptr_t>(block.data()) + Offset - reinterpret_cast<uintptr_t>(m_base);
    m_lineStart = m_base;
    m_cursor = m_base + Partial;
}

void LineBuilder::flushWindow(size_t MinBytes) {
    BigBuffer& block = m_blocks.back().Memory;
    // The lines ended so far go to the block; the window starts again at
    // the last aligned place before the line in progress (the few bytes
    // between go again with the next piece).
    const size_t done = size_t(m_lineStart - m_base);
    const size_t piece = done & ~(kWindowAlign - 1);
    block.Write(m_windowAt, m_base, done);
    block.WriteBehind(m_windowAt, m_windowAt + done);
    const uint8_t* keep = m_base + piece;
    aimWindow(m_windowAt + piece, keep, size_t(m_cursor - keep), MinBytes);
    m_lineStart = m_base + (done - piece);
}

void LineBuilder::roomForText(size_t Bytes) {
    const bool onDisk = m_base && m_blocks.back().Memory.OnDisk();
    if (m_base && size_t(m_limit - m_cursor) >= Bytes) {
        if (onDisk)
            return;
        const size_t want = size_t(m_cursor - m_base) + Bytes;
        if (want > m_populated) {
            const size_t to =
                std::min(m_blocks.back().Memory.size(), std::max(want, m_populated + kPopulateStep));
            m_blocks.back().Memory.Populate(m_populated, to);
            m_populated = to;
        }
        return;
    }
    if (onDisk) {
        // The window is full: it moves on to the block's next bytes, if the block has room.
        const size_t piece = size_t(m_lineStart - m_base) & ~(kWindowAlign - 1);
        const size_t keep = size_t(m_cursor - (m_base + piece));
        if (m_blocks.back().Memory.size() - (m_windowAt + piece) >= keep + Bytes) {
            flushWindow(Bytes);
            return;
        }
    }
    // A new block; the line in progress moves into it.
    const size_t partial = size_t(m_cursor - m_lineStart);
    const size_t size = std::max(m_blockBytes, 2 * partial + Bytes + kRunAhead);
    TextBlock fresh{BigBuffer(size), 0};
    if (fresh.Memory.OnDisk()) {
        // The line in progress is kept aside while the last block is closed.
        std::string kept(reinterpret_cast<const char*>(m_lineStart), partial);
        closeBlock();
        m_blocks.push_back(std::move(fresh));
        aimWindow(0, reinterpret_cast<const uint8_t*>(kept.data()), partial, Bytes);
    } else {
        if (partial)
            std::memcpy(fresh.Memory.data(), m_lineStart, partial);
        closeBlock();
        m_blocks.push_back(std::move(fresh));
        m_base = m_blocks.back().Memory.data();
        m_limit = m_base + size;
        m_populated = 0;
        m_shift = 0;
        m_lineStart = m_base;
        m_cursor = m_base + partial;
    }
    // Later blocks take what the first estimate missed.
    m_blockBytes = std::max(kMinBlockBytes, m_blockBytes / 4);
    roomForText(Bytes);
}

uint8_t* LineBuilder::Begin(size_t InputUnits) {
    roomForCells(InputUnits + 1);
    roomForText(roomFor(InputUnits));
    return m_cursor;
}

uint8_t* LineBuilder::Widen(uint8_t* Cursor, size_t InputUnits) {
    m_cursor = Cursor;
    const size_t count = size_t(Cursor - m_lineStart);
    roomForText(count + 1 + roomFor(InputUnits));
    // Backwards, in place: unit i goes to bytes 2i and 2i + 1 from an even
    // start, never before its own byte, so no unit is overwritten unread.
    const uint8_t* from = m_lineStart;
    uint8_t* start = m_lineStart + (reinterpret_cast<uintptr_t>(m_lineStart) & 1);
    auto* to = reinterpret_cast<char16_t*>(start);
    for (size_t i = count; i-- > 0;)
        to[i] = from[i];
    m_lineStart = start;
    m_wide = true;
    m_cursor = start + 2 * count;
    return m_cursor;
}

void LineBuilder::AddLine(const LineView& Line) {
    roomForCells(1);
    const size_t n = Line.size();
    if (n == 0) {
        *m_cellAt++ = nullptr;
        return;
    }
    roomForText((n << Line.IsWide()) + textrecord::kRecordSlack + textrecord::kReadAhead);
    uint8_t* end;
    const Cell cell = textrecord::PutRecord(m_cursor, Line, &end);
    *m_cellAt++ = placed(cell);
    m_units += n;
    m_bytes += textrecord::RecordBytes(cell);
    m_cursor = m_lineStart = end;
}

BuiltLines LineBuilder::Take() {
    m_cursor = m_lineStart;
    m_wide = false;
    closeBlock();
    BuiltLines out;
    out.Count = Count();
    if (out.Count)
        m_cells.Resize(out.Count * sizeof(Cell));
    out.Cells = std::move(m_cells);
    for (TextBlock& b : m_blocks) {
        out.StoredBytes += b.Used;
        if (b.Used)
            out.Blocks.push_back(std::move(b));
    }
    m_blocks.clear();
    m_window = BigBuffer();
    m_shift = 0;
    m_base = m_limit = m_cursor = m_lineStart = nullptr;
    m_cellAt = m_cellLimit = nullptr;
    out.LiveUnits = m_units;
    out.LiveBytes = m_bytes;
    return out;
}

} // namespace rowsmith
