// The document's lines: an ordered list of texts indexed from 0, with an
// always-empty sentinel cell at index GetSize(). Every operation that takes an
// index checks it and quietly does nothing (or yields an empty result) when it
// does not fit.
//
// Storage: the text of all lines lives in a few large UTF-16 blocks that only
// ever grow at their end and never move; each cell is a small record (where
// its text lies, its length and a sort key made of its first code units).
// Insert, Delete, Swap, Sort and Shuffle move records, never text. A new or
// changed text is appended to the blocks; text left dead by edits is
// reclaimed once it outweighs the live text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Progress;
class clsRandom;

class clsStringArray {
public:
    // Compare mode 1: a case-insensitive collation supplied by the platform.
    // Returns -1, 0 or 1.
    using TextCompare = std::function<int(std::u16string_view, std::u16string_view)>;

    clsStringArray();
    ~clsStringArray();
    clsStringArray(const clsStringArray& Other);
    clsStringArray& operator=(const clsStringArray& Other);
    clsStringArray(clsStringArray&& Other) noexcept;
    clsStringArray& operator=(clsStringArray&& Other) noexcept;

    void InitSize(int32_t Size);
    void InitSplit(std::u16string_view Expression, std::u16string_view Delimiter);
    // InitSplit(Expression, Delimiter) that takes the text over instead of copying it.
    void InitSplit(std::u16string&& Expression, char16_t Delimiter);
    void ChangeSize(int32_t Size);
    int32_t GetSize() const { return m_size; }
    bool IsExist(int32_t Index) const { return Index >= 0 && Index < m_size; }
    std::optional<std::u16string> GetElement(int32_t Index) const;
    void SetElement(int32_t Index, std::u16string_view NewValue);
    void Unshift(std::u16string_view NewValue);
    std::u16string Shift();
    void Push(std::u16string_view NewValue);
    std::u16string Pop();
    void Insert(int32_t Index, std::u16string_view NewValue);
    std::optional<std::u16string> Delete(int32_t Index);
    std::u16string Element(int32_t Index) const;
    void Element(int32_t Index, std::u16string_view NewValue);
    // Mode 0 ranks by unsigned code units; mode 1 by the collation given to
    // SetTextCompare, or, when none was given, by code units with the ASCII
    // letters A-Z folded to lower case. Any other mode ranks like mode 0.
    void Sort(int32_t lngCompare);
    void ReverseSort(int32_t lngCompare);
    void Shuffle();
    void Shuffle(clsRandom& Generator);
    void Swap(int32_t Index1, int32_t Index2);

    // A read-only view of line Index (empty outside the list), valid until the
    // next change of the list. For painting and searching without copies.
    std::u16string_view View(int32_t Index) const {
        if (!IsExist(Index))
            return {};
        const Cell& c = m_cells[m_head + static_cast<size_t>(Index)];
        return {c.text, c.length};
    }

    // The collation used by compare mode 1; shared by all lists.
    static void SetTextCompare(TextCompare Compare);

    // Code units held in the text blocks, live or dead (for tests and tuning).
    size_t StoredUnits() const { return m_stored; }
    // Code units of all lines together.
    size_t LiveUnits() const { return m_live; }

    // One cell: where its text lies, its length, and its first four code units
    // packed big-end first (zeros past the end), so that a smaller key means
    // a smaller text under mode 0.
    struct Cell {
        uint64_t key;
        const char16_t* text;
        size_t length;
    };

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
        std::unique_ptr<Cell[]> m_cells;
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
    std::optional<LineOrder> ShuffledOrder(clsRandom& Generator, Progress* P = nullptr) const;
    // Line From taken out and put in again at index To (both must exist).
    std::optional<LineOrder> MovedOrder(int32_t From, int32_t To, Progress* P = nullptr) const;
    // Puts an order worked out by this list in place; one that does not fit is ignored.
    void Reorder(LineOrder&& Order);

private:
    void releaseAll();
    void splitBlock(std::unique_ptr<std::u16string> Block, std::u16string_view Delimiter);
    void splitAtUnit(std::u16string_view Text, char16_t Delimiter, size_t Pieces);
    Cell makeCell(std::u16string_view Text);
    const char16_t* storeText(std::u16string_view Text);
    void dropText(const Cell& C) { m_live -= C.length; }
    void maybeCompact();
    void ensureCells(size_t Count);
    void regrow(size_t Capacity, size_t Head);
    void openGap(int32_t Index);
    void closeGap(int32_t Index);
    // A list without cells (moved from) is empty and has nothing to reset.
    void setSentinel() {
        if (m_cells)
            m_cells[m_head + static_cast<size_t>(m_size)] = Cell{0, nullptr, 0};
    }
    Cell* cells() { return m_cells.get() + m_head; }
    const Cell* cells() const { return m_cells.get() + m_head; }
    // A new order's storage, shaped as this list's cells, the sentinel set.
    LineOrder blankOrder() const;
    std::optional<LineOrder> binaryOrder(bool Descending, Progress* P) const;
    std::optional<LineOrder> textOrder(bool Descending, Progress* P) const;

    // The cells: m_size lines and the sentinel at m_cells[m_head + m_size],
    // with spare room on both sides so that inserts at either end are cheap.
    std::unique_ptr<Cell[]> m_cells;
    size_t m_capacity = 0;
    size_t m_head = 0;
    int32_t m_size = 0;

    // Text blocks. Appending stays within each block's capacity, so a text
    // never moves while it is in use.
    std::vector<std::unique_ptr<std::u16string>> m_blocks;
    size_t m_stored = 0; // units in all blocks
    size_t m_live = 0;   // units referenced by lines
};
