#include "editor/TextSearch.h"

#include "lines/Simd.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

namespace TextSearch {

Matcher::Matcher(std::u16string_view Needle) : m_needle(Needle) {
    const size_t m = m_needle.size();
    m_shift.fill(static_cast<uint32_t>(m == 0 ? 1 : m));
    for (size_t i = 0; i + 1 < m; ++i)
        m_shift[m_needle[i] & 0xFF] = static_cast<uint32_t>(m - 1 - i);
    m_fitsNarrow = std::all_of(m_needle.begin(), m_needle.end(), [](char16_t u) { return u < 0x100; });
    if (m_fitsNarrow)
        for (const char16_t u : m_needle)
            m_narrow += static_cast<char>(u);
}

namespace {

// Whether the needle P (M units) starts at one of the places Mask marks
// from H on (bit k, or 2k for two-byte units: place k). Where first and last
// units match; rare enough to leave the vector loop for.
template <class Unit>
[[gnu::noinline]] bool confirm(const Unit* H, const Unit* P, size_t M, unsigned Mask, unsigned BitsPerPlace) {
    for (; Mask; Mask &= Mask - 1) {
        const size_t at = unsigned(std::countr_zero(Mask)) / BitsPerPlace;
        if (std::memcmp(H + at, P, M * sizeof(Unit)) == 0)
            return true;
    }
    return false;
}

} // namespace

// The vector paths look at 16 bytes of places at a time: those where the
// needle's first and last units both match are checked in full. No load
// reaches past the line's last unit: the last round overlaps the one
// before, and a line shorter than one round takes one load from each end,
// lined up by a shift.
bool Matcher::containsWide(const char16_t* h, size_t n) const {
    const size_t m = m_needle.size();
    if (m > n)
        return false;
    const char16_t* p = m_needle.data();
    const size_t last = n - m; // the last place the needle can start
#if ROWSMITH_SSE2
    constexpr size_t Lanes = 8;
    if (n >= Lanes) {
        const __m128i first = _mm_set1_epi16(static_cast<short>(p[0]));
        const __m128i end = _mm_set1_epi16(static_cast<short>(p[m - 1]));
        const char16_t* tail = h + m - 1;
        if (last < Lanes - 1) {
            const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), first);
            const __m128i b =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + n - Lanes)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(a)) &
                                  (unsigned(_mm_movemask_epi8(b)) >> (2 * (Lanes - 1 - last))) &
                                  ((1u << (2 * (last + 1))) - 1) & 0x5555u;
            return mask && confirm(h, p, m, mask, 2);
        }
        size_t pos = 0;
        for (;;) {
            if (pos + Lanes - 1 >= last)
                pos = last - (Lanes - 1); // the last round
            const __m128i a =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos)), first);
            const __m128i b =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + pos)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(a, b))) & 0x5555u;
            if (mask && confirm(h + pos, p, m, mask, 2))
                return true;
            if (pos + Lanes - 1 == last)
                return false;
            pos += Lanes;
        }
    }
    for (size_t pos = 0; pos <= last; ++pos)
        if (h[pos] == p[0] && std::memcmp(h + pos, p, m * sizeof(char16_t)) == 0)
            return true;
    return false;
#else
    // Skipping ahead by the unit under the needle's last place (Horspool).
    const char16_t lastUnit = p[m - 1];
    for (size_t pos = 0; pos <= last;) {
        const char16_t c = h[pos + m - 1];
        if (c == lastUnit && std::memcmp(h + pos, p, m * sizeof(char16_t)) == 0)
            return true;
        pos += m_shift[c & 0xFF];
    }
    return false;
#endif
}

bool Matcher::containsNarrow(const uint8_t* h, size_t n) const {
    const size_t m = m_narrow.size();
    if (m > n)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m_narrow.data());
    const size_t last = n - m;
#if ROWSMITH_SSE2
    constexpr size_t Lanes = 16;
    if (n >= Lanes) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(p[0]));
        const __m128i end = _mm_set1_epi8(static_cast<char>(p[m - 1]));
        const uint8_t* tail = h + m - 1;
        if (last < Lanes - 1) {
            const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), first);
            const __m128i b =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + n - Lanes)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(a)) &
                                  (unsigned(_mm_movemask_epi8(b)) >> (Lanes - 1 - last)) &
                                  ((1u << (last + 1)) - 1);
            return mask && confirm(h, p, m, mask, 1);
        }
        size_t pos = 0;
        for (;;) {
            if (pos + Lanes - 1 >= last)
                pos = last - (Lanes - 1); // the last round
            const __m128i a =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos)), first);
            const __m128i b =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + pos)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(a, b)));
            if (mask && confirm(h + pos, p, m, mask, 1))
                return true;
            if (pos + Lanes - 1 == last)
                return false;
            pos += Lanes;
        }
    }
#endif
    // The first byte by memchr, then the rest.
    for (size_t pos = 0; pos <= last; ++pos) {
        const void* found = std::memchr(h + pos, p[0], last + 1 - pos);
        if (!found)
            return false;
        pos = size_t(static_cast<const uint8_t*>(found) - h);
        if (std::memcmp(h + pos, p, m) == 0)
            return true;
    }
    return false;
}

namespace {

// Long scans are shared with a second thread: each takes the next group of
// lines in scan order, and a line is looked at only while no line earlier in
// that order has matched. The answer is the first match in scan order, as
// when one thread scans alone.
constexpr int64_t kGroupLines = 256;
constexpr int64_t kThreadedLines = int64_t(1) << 16;

// The first line of First, First + Step, ... (Count lines) that contains the needle, or -1.
int32_t scan(const clsStringArray& Lines, const Matcher& M, int64_t First, int64_t Count, int Step) {
    const auto lineAt = [&](int64_t k) { return static_cast<int32_t>(First + k * Step); };
    if (Count < kThreadedLines || std::thread::hardware_concurrency() < 2) {
        for (int64_t k = 0; k < Count; ++k)
            if (M.Contains(Lines.View(lineAt(k))))
                return lineAt(k);
        return -1;
    }
    std::atomic<int64_t> nextGroup{0};
    std::atomic<int64_t> best{Count}; // position in scan order of the first match found
    const auto work = [&] {
        for (;;) {
            const int64_t from = nextGroup.fetch_add(kGroupLines, std::memory_order_relaxed);
            if (from >= Count || from >= best.load(std::memory_order_relaxed))
                return;
            const int64_t to = std::min(from + kGroupLines, Count);
            for (int64_t k = from; k < to; ++k) {
                if (M.Contains(Lines.View(lineAt(k)))) {
                    int64_t seen = best.load(std::memory_order_relaxed);
                    while (k < seen && !best.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
                    }
                    return; // every later group is later still
                }
            }
        }
    };
    try {
        std::thread helper(work);
        work();
        helper.join();
    } catch (const std::system_error&) {
        work(); // no second thread: this one does the rest
    }
    const int64_t k = best.load();
    return k < Count ? lineAt(k) : -1;
}

} // namespace

int32_t FindDown(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle) {
    const Matcher matcher(Needle);
    const int64_t first = static_cast<int64_t>(Selected) + 1;
    const int64_t last = static_cast<int64_t>(Lines.GetSize()) - 1;
    if (first > last)
        return -1;
    return scan(Lines, matcher, std::max<int64_t>(first, 0), last - std::max<int64_t>(first, 0) + 1, 1);
}

int32_t FindUp(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle) {
    const Matcher matcher(Needle);
    // Indices past the end read as empty lines, which never match.
    const int64_t first =
        std::min<int64_t>(static_cast<int64_t>(Selected) - 1, static_cast<int64_t>(Lines.GetSize()) - 1);
    if (first < 0)
        return -1;
    return scan(Lines, matcher, first, first + 1, -1);
}

} // namespace TextSearch
