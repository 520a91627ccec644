#include "lines/clsStringArray.h"

#include "lines/Simd.h"
#include "lines/TextKey.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace {

using Cell = clsStringArray::Cell;

constexpr size_t kMinCells = 16;
// Dead text below this many units is not worth a compaction pass.
constexpr size_t kMinDeadUnits = size_t(1) << 16;
constexpr size_t kMinBlockUnits = size_t(1) << 12;
constexpr size_t kMaxBlockUnits = size_t(1) << 24;

constexpr Cell kEmptyCell{0, nullptr, 0};

// How many times Unit occurs in Text; eight units at a time.
size_t countUnit(std::u16string_view Text, char16_t Unit) {
#if ROWSMITH_SSE2
    const char16_t* p = Text.data();
    const size_t n = Text.size();
    const __m128i u = _mm_set1_epi16(static_cast<short>(Unit));
    size_t count = 0, i = 0;
    while (i + 8 <= n) {
        // Up to 255 rounds of -1 per 16-bit lane before the lanes are summed.
        __m128i sum = _mm_setzero_si128();
        const size_t end = std::min(n - n % 8, i + 8 * 255);
        for (; i < end; i += 8)
            sum = _mm_sub_epi16(sum,
                                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), u));
        const __m128i pairs = _mm_madd_epi16(sum, _mm_set1_epi16(1));
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pairs);
        count += size_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }
    for (; i < n; ++i)
        count += p[i] == Unit;
    return count;
#else
    return static_cast<size_t>(std::count(Text.begin(), Text.end(), Unit));
#endif
}

} // namespace

// Cuts Text at each of its Pieces - 1 Delimiters into cells 0..Pieces-1.
void clsStringArray::splitAtUnit(std::u16string_view Text, char16_t Delimiter, size_t Pieces) {
    ensureCells(Pieces + 1);
    Cell* c = cells();
    const char16_t* base = Text.data();
    const size_t n = Text.size();
    size_t line = 0, start = 0, live = 0;
    const auto cut = [&](size_t At) {
        const size_t length = At - start;
        const char16_t* p = length != 0 ? base + start : nullptr;
        c[line++] = Cell{textkey::KeyOf(p, length), p, length};
        live += length;
        start = At + 1;
    };
    size_t i = 0;
#if ROWSMITH_SSE2
    const __m128i d = _mm_set1_epi16(static_cast<short>(Delimiter));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, d))) & 0x5555u;
        while (mask) {
            cut(i + unsigned(std::countr_zero(mask)) / 2);
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (base[i] == Delimiter)
            cut(i);
    cut(n);
    m_live += live;
    m_size = static_cast<int32_t>(Pieces);
    setSentinel();
}

clsStringArray::clsStringArray() {
    InitSize(0);
}

clsStringArray::~clsStringArray() = default;

clsStringArray::clsStringArray(const clsStringArray& Other) {
    *this = Other;
}

clsStringArray& clsStringArray::operator=(const clsStringArray& Other) {
    if (this == &Other)
        return *this;
    releaseAll();
    ensureCells(static_cast<size_t>(Other.m_size) + 1);
    auto block = std::make_unique<std::u16string>();
    block->reserve(Other.m_live);
    Cell* out = cells();
    const Cell* in = Other.m_cells.get() + Other.m_head;
    for (int32_t i = 0; i < Other.m_size; ++i) {
        out[i] = in[i];
        if (in[i].length != 0) {
            out[i].text = block->data() + block->size();
            block->append(in[i].text, in[i].length);
        }
    }
    m_size = Other.m_size;
    m_live = m_stored = block->size();
    if (!block->empty())
        m_blocks.push_back(std::move(block));
    setSentinel();
    return *this;
}

clsStringArray::clsStringArray(clsStringArray&& Other) noexcept {
    *this = std::move(Other);
}

// The list left behind is empty and holds no buffer; the first change gives it one.
clsStringArray& clsStringArray::operator=(clsStringArray&& Other) noexcept {
    if (this == &Other)
        return *this;
    m_cells = std::move(Other.m_cells);
    m_capacity = std::exchange(Other.m_capacity, 0);
    m_head = std::exchange(Other.m_head, 0);
    m_size = std::exchange(Other.m_size, 0);
    m_blocks = std::move(Other.m_blocks);
    Other.m_blocks.clear();
    m_stored = std::exchange(Other.m_stored, 0);
    m_live = std::exchange(Other.m_live, 0);
    return *this;
}

void clsStringArray::releaseAll() {
    m_cells.reset();
    m_capacity = m_head = 0;
    m_size = 0;
    m_blocks.clear();
    m_stored = m_live = 0;
}

// Cells: [0, m_head) and [m_head + m_size + 1, m_capacity) are spare.
void clsStringArray::regrow(size_t Capacity, size_t Head) {
    const size_t used = static_cast<size_t>(m_size) + 1;
    if (Capacity == m_capacity && m_cells) {
        std::memmove(m_cells.get() + Head, m_cells.get() + m_head, used * sizeof(Cell));
    } else {
        auto fresh = std::make_unique_for_overwrite<Cell[]>(Capacity);
        if (m_cells)
            std::memcpy(fresh.get() + Head, m_cells.get() + m_head, used * sizeof(Cell));
        else
            fresh[Head] = kEmptyCell;
        m_cells = std::move(fresh);
        m_capacity = Capacity;
    }
    m_head = Head;
}

// Room for Count cells from m_head on (the sentinel included).
void clsStringArray::ensureCells(size_t Count) {
    if (m_cells && m_head + Count <= m_capacity)
        return;
    if (m_cells && Count <= m_capacity) {
        regrow(m_capacity, 0);
        return;
    }
    regrow(std::max({kMinCells, Count, m_capacity + m_capacity / 2}), 0);
}

// Makes room for a new cell at Index: the cells on the shorter side move by one.
void clsStringArray::openGap(int32_t Index) {
    const size_t used = static_cast<size_t>(m_size) + 1;
    const bool front = Index < m_size / 2;
    if (!m_cells || (front ? m_head == 0 : m_head + used == m_capacity)) {
        const size_t need = used + 1;
        const size_t capacity =
            (m_cells && need * 2 <= m_capacity) ? m_capacity : std::max(kMinCells, need * 2);
        regrow(capacity, (capacity - need) / 2 + 1);
    }
    Cell* base = m_cells.get() + m_head;
    if (front) {
        std::memmove(base - 1, base, static_cast<size_t>(Index) * sizeof(Cell));
        --m_head;
    } else {
        std::memmove(base + Index + 1, base + Index, (used - static_cast<size_t>(Index)) * sizeof(Cell));
    }
    ++m_size;
}

// Removes cell Index: the cells on the shorter side move by one.
void clsStringArray::closeGap(int32_t Index) {
    const size_t used = static_cast<size_t>(m_size) + 1;
    Cell* base = m_cells.get() + m_head;
    if (Index < m_size / 2) {
        std::memmove(base + 1, base, static_cast<size_t>(Index) * sizeof(Cell));
        ++m_head;
    } else {
        std::memmove(base + Index, base + Index + 1, (used - static_cast<size_t>(Index) - 1) * sizeof(Cell));
    }
    --m_size;
    const size_t nowUsed = used - 1;
    if (m_capacity > 4 * kMinCells && nowUsed * 8 < m_capacity) {
        const size_t capacity = std::max(kMinCells, nowUsed * 2);
        regrow(capacity, (capacity - nowUsed) / 2);
    }
}

const char16_t* clsStringArray::storeText(std::u16string_view Text) {
    if (Text.empty())
        return nullptr;
    if (m_blocks.empty() || m_blocks.back()->capacity() - m_blocks.back()->size() < Text.size()) {
        auto block = std::make_unique<std::u16string>();
        block->reserve(std::max(Text.size(), std::clamp(m_stored / 8, kMinBlockUnits, kMaxBlockUnits)));
        m_blocks.push_back(std::move(block));
    }
    std::u16string& block = *m_blocks.back();
    const char16_t* at = block.data() + block.size();
    block.append(Text); // within capacity: the block does not move
    m_stored += Text.size();
    m_live += Text.size();
    return at;
}

clsStringArray::Cell clsStringArray::makeCell(std::u16string_view Text) {
    const char16_t* at = storeText(Text);
    return Cell{textkey::KeyOf(at, Text.size()), at, Text.size()};
}

// Copies the live text into one block in line order once the dead text
// outweighs it, so edits never make the document grow without bound.
void clsStringArray::maybeCompact() {
    const size_t dead = m_stored - m_live;
    if (dead == 0)
        return;
    if (m_live == 0) {
        // Empty lines hold no pointer into the blocks.
        m_blocks.clear();
        m_stored = 0;
        return;
    }
    if (dead < kMinDeadUnits || dead <= m_live)
        return;
    auto block = std::make_unique<std::u16string>();
    block->reserve(m_live);
    Cell* c = cells();
    for (int32_t i = 0; i < m_size; ++i) {
        if (c[i].length != 0) {
            const char16_t* at = block->data() + block->size();
            block->append(c[i].text, c[i].length);
            c[i].text = at;
        }
    }
    m_blocks.clear();
    m_blocks.push_back(std::move(block));
    m_stored = m_live;
}

void clsStringArray::InitSize(int32_t Size) {
    if (Size < 0)
        return;
    releaseAll();
    ensureCells(static_cast<size_t>(Size) + 1);
    std::fill_n(cells(), static_cast<size_t>(Size) + 1, kEmptyCell);
    m_size = Size;
}

void clsStringArray::InitSplit(std::u16string_view Expression, std::u16string_view Delimiter) {
    splitBlock(std::make_unique<std::u16string>(Expression),
               std::u16string(Delimiter)); // either may view this list
}

void clsStringArray::InitSplit(std::u16string&& Expression, char16_t Delimiter) {
    splitBlock(std::make_unique<std::u16string>(std::move(Expression)), std::u16string_view(&Delimiter, 1));
}

// The pieces of the block cut at every Delimiter become the lines; the block
// becomes the list's text storage as it is. Past INT32_MAX pieces the last
// line keeps the rest of the text uncut, so no text is lost.
void clsStringArray::splitBlock(std::unique_ptr<std::u16string> Block, std::u16string_view Delimiter) {
    releaseAll();
    const std::u16string_view text = *Block;
    if (text.empty()) {
        InitSize(0);
        return;
    }
    constexpr size_t kMaxPieces = INT32_MAX;
    size_t pieces = 1;
    if (Delimiter.size() == 1) {
        pieces = std::min(countUnit(text, Delimiter[0]) + 1, kMaxPieces);
        if (pieces < kMaxPieces) {
            splitAtUnit(text, Delimiter[0], pieces);
            m_stored = text.size();
            m_blocks.push_back(std::move(Block));
            maybeCompact();
            return;
        }
    } else if (!Delimiter.empty()) {
        for (size_t at = text.find(Delimiter); at != text.npos && pieces < kMaxPieces;
             at = text.find(Delimiter, at + Delimiter.size()))
            ++pieces;
    }
    ensureCells(pieces + 1);
    Cell* c = cells();
    size_t start = 0;
    for (size_t i = 0; i + 1 < pieces; ++i) {
        const size_t at = text.find(Delimiter, start);
        const size_t length = at - start;
        const char16_t* p = length != 0 ? text.data() + start : nullptr;
        c[i] = Cell{textkey::KeyOf(p, length), p, length};
        m_live += length;
        start = at + Delimiter.size();
    }
    const size_t length = text.size() - start;
    const char16_t* p = length != 0 ? text.data() + start : nullptr;
    c[pieces - 1] = Cell{textkey::KeyOf(p, length), p, length};
    m_live += length;
    m_size = static_cast<int32_t>(pieces);
    setSentinel();
    m_stored = text.size();
    m_blocks.push_back(std::move(Block));
    maybeCompact();
}

void clsStringArray::ChangeSize(int32_t Size) {
    if (Size < 0)
        return;
    if (Size > m_size) {
        ensureCells(static_cast<size_t>(Size) + 1);
        std::fill(cells() + m_size, cells() + Size + 1, kEmptyCell);
        m_size = Size;
        return;
    }
    Cell* c = cells();
    for (int32_t i = Size; i < m_size; ++i)
        dropText(c[i]);
    m_size = Size;
    setSentinel();
    const size_t used = static_cast<size_t>(m_size) + 1;
    if (m_capacity > 4 * kMinCells && used * 8 < m_capacity)
        regrow(std::max(kMinCells, used * 2), 0);
    maybeCompact();
}

std::optional<std::u16string> clsStringArray::GetElement(int32_t Index) const {
    if (!IsExist(Index))
        return std::nullopt;
    return std::u16string(View(Index));
}

void clsStringArray::SetElement(int32_t Index, std::u16string_view NewValue) {
    if (!IsExist(Index))
        return;
    const Cell fresh = makeCell(NewValue); // first: NewValue may be a view of this list
    Cell& c = cells()[Index];
    dropText(c);
    c = fresh;
    maybeCompact();
}

void clsStringArray::Unshift(std::u16string_view NewValue) {
    Insert(0, NewValue);
}

std::u16string clsStringArray::Shift() {
    return Delete(0).value_or(std::u16string());
}

void clsStringArray::Push(std::u16string_view NewValue) {
    Insert(m_size, NewValue);
}

std::u16string clsStringArray::Pop() {
    if (m_size == 0)
        return {};
    std::u16string last(View(m_size - 1));
    ChangeSize(m_size - 1);
    return last;
}

void clsStringArray::Insert(int32_t Index, std::u16string_view NewValue) {
    if (Index < 0 || m_size < Index || m_size == INT32_MAX)
        return;
    const Cell fresh = makeCell(NewValue);
    openGap(Index);
    cells()[Index] = fresh;
}

std::optional<std::u16string> clsStringArray::Delete(int32_t Index) {
    if (!IsExist(Index))
        return std::nullopt;
    std::u16string text(View(Index));
    dropText(cells()[Index]);
    closeGap(Index);
    maybeCompact();
    return text;
}

std::u16string clsStringArray::Element(int32_t Index) const {
    return std::u16string(View(Index));
}

void clsStringArray::Element(int32_t Index, std::u16string_view NewValue) {
    SetElement(Index, NewValue);
}

void clsStringArray::Swap(int32_t Index1, int32_t Index2) {
    if (Index1 == Index2 || !IsExist(Index1) || !IsExist(Index2))
        return;
    std::swap(cells()[Index1], cells()[Index2]);
}
