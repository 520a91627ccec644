// The document's lines: an ordered list of texts indexed from 0, with an
// always-empty sentinel cell at index GetSize(). Every operation that takes an
// index checks it and quietly does nothing (or yields an empty result) when it
// does not fit.
//
// Storage: each line is held in the narrowest form that keeps its 16-bit
// code units exactly, one byte a unit when all of them are below 0x100, two
// bytes a unit otherwise (see LineView.h). Every operation counts, compares
// and returns 16-bit code units, whatever the form. The texts lie in large blocks that only
// ever grow at their end and never move; a cell is one pointer to its line's
// record there (TextRecord.h). Insert, Delete, Swap, Sort and Shuffle move
// cells, never text. A new or changed text is appended to the blocks; text
// left dead by edits is reclaimed once it outweighs the live text.
#pragma once

#include "lines/BigBuffer.h"
#include "lines/LineBuilder.h"
#include "lines/LineView.h"
#include "lines/TextRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowsmith {

class Progress;
class Random;

class clsStringArray {
public:
    // Compare mode 1: a case-insensitive collation supplied by the platform.
    // Returns -1, 0 or 1.
    using TextCompare = std::function<int(std::u16string_view, std::u16string_view)>;
    // One cell: its line's record, or null for an empty line.
    using Cell = textrecord::Cell;

    clsStringArray();
    ~clsStringArray();
    clsStringArray(const clsStringArray& Other);
    clsStringArray& operator=(const clsStringArray& Other);
    clsStringArray(clsStringArray&& Other) noexcept;
    clsStringArray& operator=(clsStringArray&& Other) noexcept;

    // Texts are taken as LineView: a 16-bit string or string view, or a view
    // of a line of any list (this one included).

    void InitSize(int32_t Size);
    void InitSplit(const LineView& Expression, const LineView& Delimiter);
    // InitSplit(Expression, Delimiter) for a text the caller gives up.
    void InitSplit(std::u16string&& Expression, char16_t Delimiter);
    void ChangeSize(int32_t Size);
    int32_t GetSize() const { return m_size; }
    bool IsExist(int32_t Index) const { return Index >= 0 && Index < m_size; }
    std::optional<std::u16string> GetElement(int32_t Index) const;
    void SetElement(int32_t Index, const LineView& NewValue);
    void Unshift(const LineView& NewValue);
    std::u16string Shift();
    void Push(const LineView& NewValue);
    std::u16string Pop();
    void Insert(int32_t Index, const LineView& NewValue);
    std::optional<std::u16string> Delete(int32_t Index);
    std::u16string Element(int32_t Index) const;
    void Element(int32_t Index, const LineView& NewValue);
    // Mode 0 ranks by unsigned code units; mode 1 by the collation given to
    // SetTextCompare, or, when none was given, by code units with the ASCII
    // letters A-Z folded to lower case. Any other mode ranks like mode 0.
    void Sort(int32_t lngCompare);
    void ReverseSort(int32_t lngCompare);
    void Shuffle();
    void Shuffle(Random& Generator);
    void Swap(int32_t Index1, int32_t Index2);

    // Replaces all contents with the lines of Parts, in order (the file
    // reader builds them, on more than one thread).
    void InitBuilt(std::vector<BuiltLines>&& Parts);

    // A read-only view of line Index (empty outside the list), valid until the
    // next change of the list. For painting, searching and saving without copies.
    LineView View(int32_t Index) const {
        if (!IsExist(Index))
            return {};
        return textrecord::ViewOf(m_cells[m_head + static_cast<size_t>(Index)]);
    }
    // The cell of line Index, which must exist: to fetch a line ahead of use.
    Cell CellAt(int32_t Index) const { return m_cells[m_head + static_cast<size_t>(Index)]; }

    // The collation used by compare mode 1; shared by all lists.
    static void SetTextCompare(TextCompare Compare);

    // Code units of all lines together.
    size_t LiveUnits() const { return m_liveUnits; }
    // Bytes of the text blocks in use, by live or dead records (for tests and tuning).
    size_t StoredBytes() const { return m_stored; }
    // Bytes of the records of all lines.
    size_t LiveBytes() const { return m_live; }
    // Whether some of its text lies on disk (a list larger than the memory left).
    bool OnDisk() const;

    // ---- Reordering beside the list ---------------------------------------
    // Sort, ReverseSort, Shuffle and moving one line in two steps: the new
    // order is worked out without changing the list, which may meanwhile be
    // read (from other threads too), then put in place at once by Reorder.
    // An order holds the lines' records, not their texts: it fits only the
    // list it came from, unchanged since. Working one out counts its steps on
    // P and gives none when P is cancelled.
    class LineOrder {
    public:
        LineOrder(LineOrder&&) noexcept = default;
        LineOrder& operator=(LineOrder&&) noexcept = default;

    private:
        friend class clsStringArray;
        LineOrder() = default;
        Cell* cells() const { return reinterpret_cast<Cell*>(m_memory.data()) + m_head; }
        // The cells in their new order, shaped as a list's cells; or, from a
        // sort under mode 0, its items in sorted order, laid out as cells
        // (last to first when descending) only when put in place.
        BigBuffer m_memory;
        // An order worked out on disk: the lines themselves, their texts
        // written anew in the new order (the list's own are then let go).
        std::optional<BuiltLines> m_lines;
        bool m_sortItems = false;
        bool m_descending = false;
        size_t m_capacity = 0;
        size_t m_head = 0;
        int32_t m_size = 0;
    };
    enum class SortDirection { Ascending, Descending };
    // The order Sort (Ascending) or ReverseSort (Descending) gives under lngCompare.
    std::optional<LineOrder> SortedOrder(int32_t lngCompare, SortDirection Direction,
                                         Progress* P = nullptr) const;
    // The order Shuffle gives, drawing from Generator as Shuffle would: the
    // caller keeps the generator's state that goes with the order.
    std::optional<LineOrder> ShuffledOrder(Random& Generator, Progress* P = nullptr) const;
    // Line From taken out and put in again at index To (both must exist).
    std::optional<LineOrder> MovedOrder(int32_t From, int32_t To, Progress* P = nullptr) const;
    // Puts an order worked out by this list in place; one that does not fit is ignored.
    void Reorder(LineOrder&& Order);

private:
    void releaseAll();
    void adopt(BuiltLines&& Built);
    void splitText(std::u16string_view Text, std::u16string_view Delimiter);
    Cell storeText(const LineView& Text);
    void dropText(Cell C) {
        if (C) {
            const LineView v = textrecord::ViewOf(C);
            m_liveUnits -= v.size();
            m_live -= textrecord::RecordBytes(C);
        }
    }
    void maybeCompact();
    void ensureCells(size_t Count);
    void regrow(size_t Capacity, size_t Head);
    void openGap(int32_t Index);
    void closeGap(int32_t Index);
    // A list without cells (moved from) is empty and has nothing to reset.
    void setSentinel() {
        if (m_cells)
            m_cells[m_head + static_cast<size_t>(m_size)] = nullptr;
    }
    Cell* cells() { return m_cells + m_head; }
    const Cell* cells() const { return m_cells + m_head; }
    // A new order's storage, shaped as this list's cells, the sentinel set.
    LineOrder blankOrder() const;
    std::optional<LineOrder> binaryOrder(SortDirection Direction, Progress* P) const;
    // Whether an order needing BytesPerLine of memory for every line is
    // worked out on disk (the list lies there, or that memory is not left).
    bool orderOnDisk(size_t BytesPerLine) const;
    // Sort (mode 0) or, given the old index of the line at each new place,
    // Shuffle of a list on disk, in runs that fit in memory (clsStringArrayOnDisk.cpp).
    std::optional<LineOrder> sortedOnDisk(SortDirection Direction, Progress* P) const;
    std::optional<LineOrder> shuffledOnDisk(Random& Generator, Progress* P) const;
    std::optional<LineOrder> textOrder(SortDirection Direction, Progress* P) const;

    // The cells: m_size lines and the sentinel at m_cells[m_head + m_size],
    // with spare room on both sides so that inserts at either end are cheap.
    BigBuffer m_cellMemory;
    Cell* m_cells = nullptr; // m_cellMemory's bytes as cells
    size_t m_capacity = 0;
    size_t m_head = 0;
    int32_t m_size = 0;

    // Text blocks. Appending stays within each block's room, so a text
    // never moves while it is in use.
    std::vector<TextBlock> m_blocks;
    size_t m_stored = 0; // bytes used in all blocks
    size_t m_live = 0;   // record bytes of all lines
    size_t m_liveUnits = 0;
};

} // namespace rowsmith
