#include "lines/clsStringArray.h"

#include "lines/Simd.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace rowsmith {

namespace {

using Cell = clsStringArray::Cell;

constexpr size_t kMinCells = 16;
// Dead text below this many bytes is not worth a compaction pass.
constexpr size_t kMinDeadBytes = size_t(1) << 16;
constexpr size_t kMinBlockBytes = size_t(8) << 10;
constexpr size_t kMaxBlockBytes = size_t(32) << 20;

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

// The first Unit in Text[From..), or Text.size().
size_t findUnit(std::u16string_view Text, char16_t Unit, size_t From) {
    const char16_t* p = Text.data();
    const size_t n = Text.size();
    size_t i = From;
#if ROWSMITH_SSE2
    const __m128i u = _mm_set1_epi16(static_cast<short>(Unit));
    for (; i + 8 <= n; i += 8) {
        const unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), u)));
        if (mask)
            return i + unsigned(__builtin_ctz(mask)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == Unit)
            return i;
    return n;
}

} // namespace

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
    // The records are copied into one block in line order.
    LineBuilder builder(Other.m_live + static_cast<size_t>(Other.m_size) + 64);
    for (int32_t i = 0; i < Other.m_size; ++i)
        builder.AddLine(Other.View(i));
    adopt(builder.Take());
    return *this;
}

clsStringArray::clsStringArray(clsStringArray&& Other) noexcept {
    *this = std::move(Other);
}

// The list left behind is empty and holds no buffer; the first change gives it one.
clsStringArray& clsStringArray::operator=(clsStringArray&& Other) noexcept {
    if (this == &Other)
        return *this;
    m_cellMemory = std::move(Other.m_cellMemory);
    m_cells = std::exchange(Other.m_cells, nullptr);
    m_capacity = std::exchange(Other.m_capacity, 0);
    m_head = std::exchange(Other.m_head, 0);
    m_size = std::exchange(Other.m_size, 0);
    m_blocks = std::move(Other.m_blocks);
    Other.m_blocks.clear();
    m_stored = std::exchange(Other.m_stored, 0);
    m_live = std::exchange(Other.m_live, 0);
    m_liveUnits = std::exchange(Other.m_liveUnits, 0);
    return *this;
}

bool clsStringArray::OnDisk() const {
    return std::any_of(m_blocks.begin(), m_blocks.end(),
                       [](const TextBlock& B) { return B.Memory.OnDisk(); });
}

void clsStringArray::releaseAll() {
    m_cellMemory = BigBuffer();
    m_cells = nullptr;
    m_capacity = m_head = 0;
    m_size = 0;
    m_blocks.clear();
    m_stored = m_live = m_liveUnits = 0;
}

// Cells: [0, m_head) and [m_head + m_size + 1, m_capacity) are spare.
void clsStringArray::regrow(size_t Capacity, size_t Head) {
    const size_t used = static_cast<size_t>(m_size) + 1;
    if (Capacity == m_capacity && m_cells) {
        std::memmove(m_cells + Head, m_cells + m_head, used * sizeof(Cell));
    } else {
        BigBuffer fresh(Capacity * sizeof(Cell));
        fresh.Populate(Head * sizeof(Cell), (Head + used) * sizeof(Cell));
        Cell* to = reinterpret_cast<Cell*>(fresh.data());
        if (m_cells)
            std::memcpy(to + Head, m_cells + m_head, used * sizeof(Cell));
        else
            to[Head] = nullptr;
        m_cellMemory = std::move(fresh);
        m_cells = to;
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

// Makes room for a new cell at Index: the cells on the shorter side move by
// one. When that side has no room left, the cells move to the middle of the
// room they have, as long as there is enough of it to last a while (half of
// it, or a 128th of the cells, as a list read at once keeps at its end);
// otherwise they move to new room twice their number.
void clsStringArray::openGap(int32_t Index) {
    const size_t used = static_cast<size_t>(m_size) + 1;
    const bool front = Index < m_size / 2;
    if (!m_cells || (front ? m_head == 0 : m_head + used == m_capacity)) {
        const size_t need = used + 1;
        const bool inPlace = m_cells && (need * 2 <= m_capacity || m_capacity > need + need / 128);
        const size_t capacity = inPlace ? m_capacity : std::max(kMinCells, need * 2);
        regrow(capacity, (capacity - need) / 2 + 1);
    }
    Cell* base = m_cells + m_head;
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
    Cell* base = m_cells + m_head;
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

Cell clsStringArray::storeText(const LineView& Text) {
    const size_t n = Text.size();
    if (n == 0)
        return nullptr;
    const size_t need = (n << Text.IsWide()) + textrecord::kRecordSlack + textrecord::kReadAhead;
    if (m_blocks.empty() || m_blocks.back().Memory.size() - m_blocks.back().Used < need) {
        const size_t size = std::max(need, std::clamp(m_stored / 8, kMinBlockBytes, kMaxBlockBytes));
        m_blocks.push_back(TextBlock{BigBuffer(size), 0});
    }
    TextBlock& block = m_blocks.back();
    uint8_t* at = block.Memory.data() + block.Used;
    uint8_t* end;
    const Cell cell = textrecord::PutRecord(at, Text, &end); // within the block's room: nothing moves
    m_stored += size_t(end - at);
    block.Used += size_t(end - at);
    m_live += textrecord::RecordBytes(cell);
    m_liveUnits += n;
    return cell;
}

// Takes over lines built elsewhere; cells get room for the sentinel, and
// for some lines more, so that the first lines added need not move every
// cell to new room (the room grows in place; its pages are not touched).
void clsStringArray::adopt(BuiltLines&& Built) {
    if (Built.Count == 0) {
        releaseAll();
        InitSize(0);
        return;
    }
    // Room before anything is let go: a failure leaves the list as it was.
    const size_t capacity = Built.Count + 1 + std::max(kMinCells, Built.Count / 64);
    Built.Cells.Resize(capacity * sizeof(Cell));
    releaseAll();
    m_cellMemory = std::move(Built.Cells);
    m_cells = reinterpret_cast<Cell*>(m_cellMemory.data());
    m_capacity = capacity;
    m_head = 0;
    m_size = static_cast<int32_t>(Built.Count);
    setSentinel();
    m_blocks = std::move(Built.Blocks);
    m_stored = Built.StoredBytes;
    m_live = Built.LiveBytes;
    m_liveUnits = Built.LiveUnits;
}

void clsStringArray::InitBuilt(std::vector<BuiltLines>&& Parts) {
    if (Parts.empty()) {
        InitSize(0);
        return;
    }
    BuiltLines all = std::move(Parts[0]);
    size_t count = all.Count;
    for (size_t k = 1; k < Parts.size(); ++k)
        count += Parts[k].Count;
    if (count > all.Count) {
        all.Cells.Resize(count * sizeof(Cell));
        // A piece at a time, each given back once copied, so that the cells
        // are never held twice.
        constexpr size_t kPiece = size_t(1) << 20;
        for (size_t k = 1; k < Parts.size(); ++k) {
            BuiltLines& part = Parts[k];
            const size_t bytes = part.Count * sizeof(Cell);
            uint8_t* to = all.Cells.data() + all.Count * sizeof(Cell);
            for (size_t at = 0; at < bytes; at += kPiece) {
                std::memcpy(to + at, part.Cells.data() + at, std::min(kPiece, bytes - at));
                part.Cells.Discard(at, at + kPiece);
            }
            all.Count += part.Count;
            part.Cells = BigBuffer();
        }
    }
    for (size_t k = 1; k < Parts.size(); ++k) {
        BuiltLines& part = Parts[k];
        for (TextBlock& b : part.Blocks)
            all.Blocks.push_back(std::move(b));
        all.StoredBytes += part.StoredBytes;
        all.LiveBytes += part.LiveBytes;
        all.LiveUnits += part.LiveUnits;
    }
    Parts.clear();
    adopt(std::move(all));
}

// Copies the live text into one block in line order once the dead text
// outweighs it, so edits never make the document grow without bound.
void clsStringArray::maybeCompact() {
    const size_t dead = m_stored - m_live;
    if (dead == 0)
        return;
    if (m_live == 0) {
        // Empty lines hold no record.
        m_blocks.clear();
        m_stored = 0;
        return;
    }
    if (dead < kMinDeadBytes || dead <= m_live)
        return;
    LineBuilder builder(m_live + static_cast<size_t>(m_size) + 64);
    Cell* c = cells();
    for (int32_t i = 0; i < m_size; ++i)
        builder.AddLine(textrecord::ViewOf(c[i]));
    BuiltLines built = builder.Take();
    const Cell* fresh = reinterpret_cast<const Cell*>(built.Cells.data());
    std::copy(fresh, fresh + m_size, c);
    m_blocks = std::move(built.Blocks);
    m_stored = built.StoredBytes;
    m_live = built.LiveBytes;
}

void clsStringArray::InitSize(int32_t Size) {
    if (Size < 0)
        return;
    releaseAll();
    ensureCells(static_cast<size_t>(Size) + 1);
    std::fill_n(cells(), static_cast<size_t>(Size) + 1, nullptr);
    m_size = Size;
}

void clsStringArray::InitSplit(const LineView& Expression, const LineView& Delimiter) {
    // Either may view this list: both are copied before it changes.
    const std::u16string text = Expression.ToU16String();
    const std::u16string delimiter = Delimiter.ToU16String();
    splitText(text, delimiter);
}

void clsStringArray::InitSplit(std::u16string&& Expression, char16_t Delimiter) {
    const std::u16string text = std::move(Expression);
    splitText(text, std::u16string_view(&Delimiter, 1));
}

// The pieces of Text cut at every Delimiter become the lines, each in its
// narrowest form. Past INT32_MAX pieces the last line keeps the rest of the
// text uncut, so no text is lost.
void clsStringArray::splitText(std::u16string_view Text, std::u16string_view Delimiter) {
    const std::u16string_view text = Text, delimiter = Delimiter;
    if (text.empty()) {
        InitSize(0);
        return;
    }
    constexpr size_t kMaxPieces = INT32_MAX;
    size_t pieces = 1;
    if (delimiter.size() == 1) {
        pieces = std::min(countUnit(text, delimiter[0]) + 1, kMaxPieces);
    } else if (!delimiter.empty()) {
        for (size_t at = text.find(delimiter); at != text.npos && pieces < kMaxPieces;
             at = text.find(delimiter, at + delimiter.size()))
            ++pieces;
    }
    LineBuilder builder(text.size() + pieces * textrecord::kRecordSlack);
    size_t start = 0;
    for (size_t i = 0; i + 1 < pieces; ++i) {
        const size_t at =
            delimiter.size() == 1 ? findUnit(text, delimiter[0], start) : text.find(delimiter, start);
        builder.AddLine(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    builder.AddLine(text.substr(start));
    adopt(builder.Take());
    maybeCompact();
}

void clsStringArray::ChangeSize(int32_t Size) {
    if (Size < 0)
        return;
    if (Size > m_size) {
        ensureCells(static_cast<size_t>(Size) + 1);
        std::fill(cells() + m_size, cells() + Size + 1, nullptr);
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
    return View(Index).ToU16String();
}

void clsStringArray::SetElement(int32_t Index, const LineView& NewValue) {
    if (!IsExist(Index))
        return;
    const Cell fresh = storeText(NewValue); // first: NewValue may be a view of this list
    Cell& c = cells()[Index];
    dropText(c);
    c = fresh;
    maybeCompact();
}

void clsStringArray::Unshift(const LineView& NewValue) {
    Insert(0, NewValue);
}

std::u16string clsStringArray::Shift() {
    return Delete(0).value_or(std::u16string());
}

void clsStringArray::Push(const LineView& NewValue) {
    Insert(m_size, NewValue);
}

std::u16string clsStringArray::Pop() {
    if (m_size == 0)
        return {};
    std::u16string last = View(m_size - 1).ToU16String();
    ChangeSize(m_size - 1);
    return last;
}

void clsStringArray::Insert(int32_t Index, const LineView& NewValue) {
    if (Index < 0 || m_size < Index || m_size == INT32_MAX)
        return;
    const Cell fresh = storeText(NewValue);
    openGap(Index);
    cells()[Index] = fresh;
}

std::optional<std::u16string> clsStringArray::Delete(int32_t Index) {
    if (!IsExist(Index))
        return std::nullopt;
    std::u16string text = View(Index).ToU16String();
    dropText(cells()[Index]);
    closeGap(Index);
    maybeCompact();
    return text;
}

std::u16string clsStringArray::Element(int32_t Index) const {
    return View(Index).ToU16String();
}

void clsStringArray::Element(int32_t Index, const LineView& NewValue) {
    SetElement(Index, NewValue);
}

void clsStringArray::Swap(int32_t Index1, int32_t Index2) {
    if (Index1 == Index2 || !IsExist(Index1) || !IsExist(Index2))
        return;
    std::swap(cells()[Index1], cells()[Index2]);
}

} // namespace rowsmith
