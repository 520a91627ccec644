#include "lines/LineSearch.h"

#include "lines/FetchAhead.h"
#include "lines/Simd.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#if ROWSMITH_SSE2 && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rowsmith {

namespace linesearch {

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
    constexpr size_t kLanes = 8;
    if (n >= kLanes) {
        const __m128i first = _mm_set1_epi16(static_cast<short>(p[0]));
        const __m128i end = _mm_set1_epi16(static_cast<short>(p[m - 1]));
        const char16_t* tail = h + m - 1;
        if (last < kLanes - 1) {
            const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), first);
            const __m128i b =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + n - kLanes)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(a)) &
                                  (unsigned(_mm_movemask_epi8(b)) >> (2 * (kLanes - 1 - last))) &
                                  ((1u << (2 * (last + 1))) - 1) & 0x5555u;
            return mask && confirm(h, p, m, mask, 2);
        }
        size_t pos = 0;
        for (;;) {
            if (pos + kLanes - 1 >= last)
                pos = last - (kLanes - 1); // the last round
            const __m128i a =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos)), first);
            const __m128i b =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + pos)), end);
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(a, b))) & 0x5555u;
            if (mask && confirm(h + pos, p, m, mask, 2))
                return true;
            if (pos + kLanes - 1 == last)
                return false;
            pos += kLanes;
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

namespace {

// Calls Found(place) for every place of H[0..n) where a needle of M units
// could start with its first unit P0 and its last unit Pm, in increasing
// order, until Found returns true; returns whether it did. A unit is a byte
// (uint8_t) or two bytes (char16_t). The vector loops compare a register of
// units at a time into a mask of a bit per byte: a two-byte unit has two
// bits there, the lower of which stands for its place.
template <class Unit> constexpr uint32_t kPlaceBits = sizeof(Unit) == 1 ? ~uint32_t(0) : 0x55555555u;

template <class Unit, class Found> bool eachPlace(size_t From, uint32_t Mask, const Found& F) {
    for (; Mask; Mask &= Mask - 1)
        if (F(From + unsigned(std::countr_zero(Mask)) / sizeof(Unit)))
            return true;
    return false;
}

#if ROWSMITH_SSE2
inline __m128i splat16(uint8_t U) {
    return _mm_set1_epi8(static_cast<char>(U));
}
inline __m128i splat16(char16_t U) {
    return _mm_set1_epi16(static_cast<short>(U));
}
template <class Unit> inline __m128i equal16(const Unit* At, __m128i Units) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
    if constexpr (sizeof(Unit) == 1)
        return _mm_cmpeq_epi8(v, Units);
    else
        return _mm_cmpeq_epi16(v, Units);
}

// Sixteen bytes of places at a time. Needs N >= one register and M <= N.
template <class Unit, class Found>
bool eachCandidate16(const Unit* h, size_t n, size_t m, Unit P0, Unit Pm, const Found& F) {
    constexpr size_t kLanes = 16 / sizeof(Unit);
    constexpr uint32_t kPlaces = kPlaceBits<Unit> & 0xFFFFu;
    const size_t last = n - m;
    const __m128i first = splat16(P0);
    const __m128i end = splat16(Pm);
    const Unit* tail = h + m - 1;
    if (last < kLanes - 1) {
        const uint32_t mask = uint32_t(_mm_movemask_epi8(equal16(h, first))) &
                              (uint32_t(_mm_movemask_epi8(equal16(h + n - kLanes, end))) >>
                               (sizeof(Unit) * (kLanes - 1 - last))) &
                              ((uint32_t(1) << (sizeof(Unit) * (last + 1))) - 1) & kPlaces;
        return mask && eachPlace<Unit>(0, mask, F);
    }
    size_t pos = 0;
    for (;;) {
        unsigned skip = 0;
        if (pos + kLanes - 1 >= last) {
            // The last round overlaps the one before; its places seen
            // already are left out.
            const size_t q = last - (kLanes - 1);
            skip = unsigned(sizeof(Unit) * (pos - q));
            pos = q;
        }
        const uint32_t mask =
            (uint32_t(_mm_movemask_epi8(_mm_and_si128(equal16(h + pos, first), equal16(tail + pos, end)))) &
             kPlaces) >>
            skip << skip;
        if (mask && eachPlace<Unit>(pos, mask, F))
            return true;
        if (pos + kLanes - 1 == last)
            return false;
        pos += kLanes;
    }
}
#endif

#if ROWSMITH_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ROWSMITH_AVX2 1
// The same loop, thirty-two bytes of places at a time, for processors that
// have AVX2 (asked once).
__attribute__((target("avx2"))) inline __m256i splat32(uint8_t U) {
    return _mm256_set1_epi8(static_cast<char>(U));
}
__attribute__((target("avx2"))) inline __m256i splat32(char16_t U) {
    return _mm256_set1_epi16(static_cast<short>(U));
}
template <class Unit> __attribute__((target("avx2"))) inline __m256i equal32(const Unit* At, __m256i Units) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
    if constexpr (sizeof(Unit) == 1)
        return _mm256_cmpeq_epi8(v, Units);
    else
        return _mm256_cmpeq_epi16(v, Units);
}

template <class Unit, class Found>
__attribute__((target("avx2"))) bool eachCandidate32(const Unit* h, size_t n, size_t m, Unit P0, Unit Pm,
                                                     const Found& F) {
    constexpr size_t kLanes = 32 / sizeof(Unit);
    constexpr uint32_t kPlaces = kPlaceBits<Unit>;
    const size_t last = n - m;
    const __m256i first = splat32(P0);
    const __m256i end = splat32(Pm);
    const Unit* tail = h + m - 1;
    if (last < kLanes - 1) {
        const uint32_t mask = uint32_t(_mm256_movemask_epi8(equal32(h, first))) &
                              (uint32_t(_mm256_movemask_epi8(equal32(h + n - kLanes, end))) >>
                               (sizeof(Unit) * (kLanes - 1 - last))) &
                              ((uint32_t(1) << (sizeof(Unit) * (last + 1))) - 1) & kPlaces;
        return mask && eachPlace<Unit>(0, mask, F);
    }
    size_t pos = 0;
    for (;;) {
        unsigned skip = 0;
        if (pos + kLanes - 1 >= last) {
            const size_t q = last - (kLanes - 1);
            skip = unsigned(sizeof(Unit) * (pos - q));
            pos = q;
        }
        const uint32_t mask = (uint32_t(_mm256_movemask_epi8(
                                   _mm256_and_si256(equal32(h + pos, first), equal32(tail + pos, end)))) &
                               kPlaces) >>
                              skip << skip;
        if (mask && eachPlace<Unit>(pos, mask, F))
            return true;
        if (pos + kLanes - 1 == last)
            return false;
        pos += kLanes;
    }
}

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
#define ROWSMITH_AVX2 0
#endif

template <class Unit, class Found>
bool eachCandidate(const Unit* h, size_t n, size_t m, Unit P0, Unit Pm, const Found& F) {
    if (m > n)
        return false;
    const size_t last = n - m;
#if ROWSMITH_AVX2
    if (n >= 32 / sizeof(Unit) && kHasAvx2)
        return eachCandidate32(h, n, m, P0, Pm, F);
#endif
#if ROWSMITH_SSE2
    if (n >= 16 / sizeof(Unit))
        return eachCandidate16(h, n, m, P0, Pm, F);
#endif
    if constexpr (sizeof(Unit) == 1) {
        // The first byte by memchr, then the last.
        for (size_t pos = 0; pos <= last; ++pos) {
            const void* found = std::memchr(h + pos, P0, last + 1 - pos);
            if (!found)
                return false;
            pos = size_t(static_cast<const uint8_t*>(found) - h);
            if (h[pos + m - 1] == Pm && F(pos))
                return true;
        }
    } else {
        for (size_t pos = 0; pos <= last; ++pos)
            if (h[pos] == P0 && h[pos + m - 1] == Pm && F(pos))
                return true;
    }
    return false;
}

} // namespace

bool Matcher::containsNarrow(const uint8_t* h, size_t n) const {
    const size_t m = m_narrow.size();
    const auto* p = reinterpret_cast<const uint8_t*>(m_narrow.data());
    return eachCandidate(h, n, m, p[0], p[m - 1], [&](size_t At) { return std::memcmp(h + At, p, m) == 0; });
}

// Two-byte lines whose records follow each other (a header, and a byte to
// reach an even address, between one text and the next) are searched as one
// stretch of units, as one-byte runs are: a place counts when it lies in a
// line that holds the whole needle. Line K is two bytes a unit and at least
// as long as the needle; K is left on the first line after the run.
int32_t Matcher::firstInWideRun(const clsStringArray& Lines, int32_t& K, int32_t To) const {
    const size_t m = m_needle.size();
    constexpr int kRunLines = 64;
    int32_t runLine[kRunLines];
    const char16_t* runBegin[kRunLines];
    const char16_t* runEnd[kRunLines];
    const LineView v = Lines.View(K);
    runLine[0] = K;
    runBegin[0] = v.Wide();
    runEnd[0] = v.Wide() + v.size();
    int count = 1;
    const uint8_t* next = Lines.CellAt(K) + textrecord::HeaderSize(v.size(), true);
    int32_t j = K + 1;
    for (; j < To && count < kRunLines; ++j) {
        const textrecord::Cell c = Lines.CellAt(j);
        if (!c)
            continue; // an empty line has no record
        const LineView w = textrecord::ViewOf(c);
        const auto* text = static_cast<const uint8_t*>(w.data());
        if (!w.IsWide() || text != next + (reinterpret_cast<uintptr_t>(next) & 1))
            break;
        if (w.size() >= m) {
            runLine[count] = j;
            runBegin[count] = w.Wide();
            runEnd[count] = w.Wide() + w.size();
            ++count;
        }
        next = c + textrecord::HeaderSize(w.size(), true);
    }
    K = j;
    const char16_t* stretch = runBegin[0];
    const char16_t* p = m_needle.data();
    int line = 0;
    int32_t found = -1;
    eachCandidate(stretch, size_t(runEnd[count - 1] - stretch), m, p[0], p[m - 1], [&](size_t At) {
        const char16_t* x = stretch + At;
        while (runEnd[line] < x + m)
            ++line; // the last line ends the stretch, so this stops
        if (x < runBegin[line] || std::memcmp(x, p, m * sizeof(char16_t)) != 0)
            return false;
        found = runLine[line];
        return true;
    });
    return found;
}

int32_t Matcher::FirstDown(const clsStringArray& Lines, int32_t From, int32_t To) const {
    const size_t m = m_needle.size();
    if (m == 0)
        return From < To ? From : -1;
    const auto* p = reinterpret_cast<const uint8_t*>(m_narrow.data());
    // The lines of a run that can hold the needle: index, first and last unit.
    constexpr int kRunLines = 64;
    int32_t runLine[kRunLines];
    const uint8_t* runBegin[kRunLines];
    const uint8_t* runEnd[kRunLines];
    for (int32_t k = From; k < To;) {
        const LineView v = Lines.View(k);
        if (v.size() < m) {
            ++k;
            continue;
        }
        if (v.IsWide()) {
            const int32_t found = firstInWideRun(Lines, k, To);
            if (found >= 0)
                return found;
            continue;
        }
        if (!m_fitsNarrow) {
            ++k; // a one-byte line cannot hold the needle
            continue;
        }
        // One-byte lines whose records follow each other are searched as
        // one stretch of memory (headers and short lines in between): a
        // place counts when it lies in a line that holds the whole needle.
        int count = 0;
        runLine[0] = k;
        runBegin[0] = v.Narrow();
        runEnd[0] = v.Narrow() + v.size();
        count = 1;
        const uint8_t* next = Lines.CellAt(k) + textrecord::HeaderSize(v.size(), false);
        int32_t j = k + 1;
        for (; j < To && count < kRunLines; ++j) {
            const textrecord::Cell c = Lines.CellAt(j);
            if (!c)
                continue; // an empty line has no record
            const LineView w = textrecord::ViewOf(c);
            if (w.IsWide() || w.Narrow() != next)
                break;
            if (w.size() >= m) {
                runLine[count] = j;
                runBegin[count] = w.Narrow();
                runEnd[count] = w.Narrow() + w.size();
                ++count;
            }
            next = c + textrecord::HeaderSize(w.size(), false);
        }
        const uint8_t* stretch = runBegin[0];
        int line = 0;
        int32_t found = -1;
        eachCandidate(stretch, size_t(runEnd[count - 1] - stretch), m, p[0], p[m - 1], [&](size_t At) {
            const uint8_t* x = stretch + At;
            while (runEnd[line] < x + m)
                ++line; // the last line ends the stretch, so this stops
            if (x < runBegin[line] || std::memcmp(x, p, m) != 0)
                return false;
            found = runLine[line];
            return true;
        });
        if (found >= 0)
            return found;
        k = j;
    }
    return -1;
}

namespace {

// Long scans are shared with a second thread: each takes the next group of
// lines in scan order, and a line is looked at only while no line earlier in
// that order has matched. The answer is the first match in scan order, as
// when one thread scans alone.
constexpr int64_t kGroupLines = 4096;
constexpr int64_t kThreadedLines = int64_t(1) << 16;
// The scan counts its lines on the progress, and looks there for a stop, this often.
constexpr int64_t kStepLines = int64_t(1) << 14;

// The first line of First, First + Step, ... (Count lines) that contains the needle, or -1.
int32_t scan(const clsStringArray& Lines, const Matcher& M, int64_t First, int64_t Count, int Step,
             Progress* P) {
    const auto lineAt = [&](int64_t k) { return static_cast<int32_t>(First + k * Step); };
    if (P)
        P->SetTotal(Count);
    // A list on disk is read ahead of the scan in long runs; whichever
    // thread comes to a group asks for more, unless the other is at it.
    const int32_t end = lineAt(Count);
    FetchAhead fetch =
        Step > 0 ? FetchAhead(Lines, lineAt(0), end) : FetchAhead::Downwards(Lines, lineAt(0), end);
    std::mutex fetching;
    const auto ahead = [&](int64_t From) {
        if (fetching.try_lock()) {
            fetch.At(lineAt(From));
            fetching.unlock();
        }
    };
    // The first position in [From, To) of the scan order whose line matches, or -1.
    const auto firstIn = [&](int64_t From, int64_t To) -> int64_t {
        if (Step > 0) {
            const int32_t line = M.FirstDown(Lines, lineAt(From), lineAt(To - 1) + 1);
            return line >= 0 ? line - First : -1;
        }
        for (int64_t k = From; k < To; ++k)
            if (M.Contains(Lines.View(lineAt(k))))
                return k;
        return -1;
    };
    if (Count < kThreadedLines || std::thread::hardware_concurrency() < 2) {
        for (int64_t from = 0; from < Count; from += kStepLines) {
            if (StepProgress(P, from))
                return -1;
            ahead(from);
            const int64_t k = firstIn(from, std::min(from + kStepLines, Count));
            if (k >= 0)
                return lineAt(k);
        }
        return -1;
    }
    std::atomic<int64_t> nextGroup{0};
    std::atomic<int64_t> best{Count}; // position in scan order of the first match found
    std::atomic<bool> failed{false};  // one thread threw: both stop
    const auto scan = [&] {
        for (;;) {
            const int64_t from = nextGroup.fetch_add(kGroupLines, std::memory_order_relaxed);
            if (from >= Count || from >= best.load(std::memory_order_relaxed) ||
                failed.load(std::memory_order_relaxed))
                return;
            if (from % kStepLines == 0 && StepProgress(P, from))
                return;
            ahead(from);
            const int64_t to = std::min(from + kGroupLines, Count);
            const int64_t k = firstIn(from, to);
            if (k >= 0) {
                int64_t seen = best.load(std::memory_order_relaxed);
                while (k < seen && !best.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
                }
                return; // every later group is later still
            }
        }
    };
    // A throw on either thread is kept and thrown again here once both have stopped.
    std::exception_ptr failures[2];
    const auto work = [&](std::exception_ptr& Failure) {
        try {
            scan();
        } catch (...) {
            Failure = std::current_exception();
            failed = true;
        }
    };
    try {
        std::thread helper(work, std::ref(failures[1]));
        work(failures[0]);
        helper.join();
    } catch (const std::system_error&) {
        work(failures[0]); // no second thread: this one does the rest
    }
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    const int64_t k = best.load();
    return k < Count && !IsCancelled(P) ? lineAt(k) : -1;
}

} // namespace

int32_t FindDown(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle, Progress* P) {
    const Matcher matcher(Needle);
    const int64_t first = static_cast<int64_t>(Selected) + 1;
    const int64_t last = static_cast<int64_t>(Lines.GetSize()) - 1;
    if (first > last)
        return -1;
    return scan(Lines, matcher, std::max<int64_t>(first, 0), last - std::max<int64_t>(first, 0) + 1, 1, P);
}

int32_t FindUp(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle, Progress* P) {
    const Matcher matcher(Needle);
    // Indices past the end read as empty lines, which never match.
    const int64_t first =
        std::min<int64_t>(static_cast<int64_t>(Selected) - 1, static_cast<int64_t>(Lines.GetSize()) - 1);
    if (first < 0)
        return -1;
    return scan(Lines, matcher, first, first + 1, -1, P);
}

} // namespace linesearch

} // namespace rowsmith
