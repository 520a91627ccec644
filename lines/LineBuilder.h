// Builds lines in order, straight into their final storage: the file reader
// decodes into it piece by piece, and the list's own splits and copies use it
// too. A line's units are written one byte each until a unit of 0x100 or
// more comes; the line is then widened to two bytes a unit and goes on so.
// When the line ends, its header follows its units and its cell is recorded
// (see TextRecord.h).
//
// A block that lies on disk (BigBuffer::OnDisk) is not written through its
// mapping: the records are built in a window in memory, which is written to
// the block's file each time it fills, and the cells point where the
// records lie in the block. So a file larger than the memory streams to
// disk at the disk's pace.
#pragma once

#include "lines/BigBuffer.h"
#include "lines/LineView.h"
#include "lines/TextRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rowsmith {

// A block of records. Records never move while the block lives.
struct TextBlock {
    BigBuffer Memory;
    size_t Used = 0;
};

// What a builder made: Count cells in order, and the blocks their records lie in.
struct BuiltLines {
    BigBuffer Cells; // Count cells (textrecord::Cell)
    size_t Count = 0;
    std::vector<TextBlock> Blocks;
    size_t StoredBytes = 0; // bytes used in the blocks
    size_t LiveUnits = 0;   // units of all lines
    size_t LiveBytes = 0;   // record bytes of all lines
};

class LineBuilder {
public:
    using Cell = textrecord::Cell;

    // BlockBytes: room for the records expected (the first block's size;
    // more blocks follow when they need more).
    explicit LineBuilder(size_t BlockBytes);
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    // ---- Units written directly (the decoder's loop) ----------------------
    // Before a piece of input that gives at most InputUnits units and
    // InputUnits line ends: room for them at two bytes a unit, plus 32 bytes
    // to spare for stores that run ahead. Returns where the next unit goes.
    uint8_t* Begin(size_t InputUnits);
    // After the piece: the cursor where it stopped.
    void End(uint8_t* Cursor) { m_cursor = Cursor; }
    // Whether the current line is held two bytes a unit.
    bool Wide() const { return m_wide; }
    // Turns the current line into two bytes a unit (its units so far
    // widened), with room kept for InputUnits more; returns the new cursor.
    uint8_t* Widen(uint8_t* Cursor, size_t InputUnits);
    // Ends the current line at Cursor; returns the cursor for the next one.
    uint8_t* EndLine(uint8_t* Cursor) {
        const size_t bytes = size_t(Cursor - m_lineStart);
        if (bytes == 0) {
            *m_cellAt++ = nullptr;
            return Cursor;
        }
        const size_t units = bytes >> m_wide;
        *m_cellAt++ = placed(Cursor);
        uint8_t* next = textrecord::PutHeader(Cursor, units, m_wide);
        m_units += units;
        m_bytes += size_t(next - Cursor) + bytes;
        m_lineStart = next;
        m_wide = false;
        return next;
    }

    // Ends the line in progress, wherever it stopped.
    void EndLastLine() { End(EndLine(Begin(0))); }

    // ---- Whole lines ---------------------------------------------------
    // Adds Line as the next line (no line may be in progress).
    void AddLine(const LineView& Line);

    // Lines ended so far.
    size_t Count() const { return size_t(m_cellAt - cellBase()); }
    // Whether the line in progress holds no unit yet.
    bool LineEmpty() const { return m_cursor == m_lineStart; }
    // Units of the lines ended so far.
    size_t Units() const { return m_units; }

    // Everything built (a line in progress is dropped); the builder is done.
    BuiltLines Take();

private:
    Cell* cellBase() const { return reinterpret_cast<Cell*>(m_cells.data()); }
    // Where a byte written at At comes to lie in its block.
    Cell placed(const uint8_t* At) const {
        return reinterpret_cast<Cell>(reinterpret_cast<uintptr_t>(At) + m_shift);
    }
    // A block on disk: writes what the window holds of the lines ended so
    // far to the block, and moves the line in progress to the window's start.
    // MinBytes: the room needed after the line in progress.
    void flushWindow(size_t MinBytes);
    // Points the window at the block's bytes from Offset on, the line in
    // progress (Partial bytes at From) moved to its start, with room for
    // MinBytes after it.
    void aimWindow(size_t Offset, const uint8_t* From, size_t Partial, size_t MinBytes);
    void roomForCells(size_t More);
    // Room for Bytes more after the cursor, moving the line in progress to a
    // new block when this one cannot hold it.
    void roomForText(size_t Bytes);
    void closeBlock();

    std::vector<TextBlock> m_blocks; // the last one is being written
    uint8_t* m_base = nullptr;       // the last block's memory, or the window's when it lies on disk
    uint8_t* m_limit = nullptr;      // its end
    size_t m_populated = 0;          // its pages faulted in ahead, up to here
    size_t m_blockBytes;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_lineStart = nullptr;
    bool m_wide = false;

    // For a block on disk: the window in memory, the offset in the block
    // where its first byte goes, and the distance from a byte in the window
    // to its place in the block (0 for a block in memory).
    BigBuffer m_window;
    size_t m_windowBytes = 0; // its size, chosen when the first block on disk comes
    size_t m_windowAt = 0;
    uintptr_t m_shift = 0;

    BigBuffer m_cells;
    size_t m_cellsPopulated = 0; // bytes of cells faulted in ahead (on disk: written back)
    Cell* m_cellAt = nullptr;
    Cell* m_cellLimit = nullptr;

    size_t m_units = 0;
    size_t m_bytes = 0;
};

} // namespace rowsmith
