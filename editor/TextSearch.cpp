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

bool Matcher::Contains(const LineView& Haystack) const {
    if (m_needle.empty())
        return true;
    if (Haystack.IsWide())
        return containsWide(Haystack.Wide(), Haystack.size());
    return m_fitsNarrow && containsNarrow(Haystack.Narrow(), Haystack.size());
}

bool Matcher::containsWide(const char16_t* h, size_t n) const {
    const size_t m = m_needle.size();
    if (m > n)
        return false;
    const char16_t* p = m_needle.data();
    if (m == 1) {
        const char16_t c = p[0];
        for (size_t i = 0; i < n; ++i)
            if (h[i] == c)
                return true;
        return false;
    }
    const char16_t last = p[m - 1];
    const char16_t first = p[0];
    size_t pos = 0;
    while (pos + m <= n) {
        const char16_t c = h[pos + m - 1];
        if (c == last && h[pos] == first && std::memcmp(h + pos, p, (m - 1) * sizeof(char16_t)) == 0)
            return true;
        pos += m_shift[c & 0xFF];
    }
    return false;
}

bool Matcher::containsNarrow(const uint8_t* h, size_t n) const {
    const size_t m = m_narrow.size();
    if (m > n)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m_narrow.data());
    if (m == 1)
        return std::memchr(h, p[0], n) != nullptr;
    size_t pos = 0;
#if ROWSMITH_SSE2
    // Sixteen places at a time: those where the needle's first and last
    // bytes both match are checked in full.
    const __m128i first = _mm_set1_epi8(static_cast<char>(p[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(p[m - 1]));
    for (; pos + m - 1 + 16 <= n; pos += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + m - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t at = pos + unsigned(std::countr_zero(mask));
            if (std::memcmp(h + at + 1, p + 1, m - 2) == 0)
                return true;
            mask &= mask - 1;
        }
    }
#endif
    // The rest (all of it without SSE2): first and last bytes, then the middle.
    for (; pos + m <= n; ++pos) {
        const void* at = std::memchr(h + pos, p[0], n - m + 1 - pos);
        if (!at)
            return false;
        pos = size_t(static_cast<const uint8_t*>(at) - h);
        if (h[pos + m - 1] == p[m - 1] && std::memcmp(h + pos + 1, p + 1, m - 2) == 0)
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
