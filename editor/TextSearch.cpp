#include "editor/TextSearch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

namespace TextSearch {

Matcher::Matcher(std::u16string_view Needle) : needle_(Needle) {
    const size_t m = needle_.size();
    shift_.fill(static_cast<uint32_t>(m == 0 ? 1 : m));
    for (size_t i = 0; i + 1 < m; ++i)
        shift_[needle_[i] & 0xFF] = static_cast<uint32_t>(m - 1 - i);
}

bool Matcher::Contains(std::u16string_view Haystack) const {
    const size_t m = needle_.size();
    const size_t n = Haystack.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const char16_t* h = Haystack.data();
    const char16_t* p = needle_.data();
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
        pos += shift_[c & 0xFF];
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
// The scan counts its lines on the progress, and looks there for a stop, this often.
constexpr int64_t kStepLines = int64_t(1) << 14;

// The first line of First, First + Step, ... (Count lines) that contains the needle, or -1.
int32_t scan(const clsStringArray& Lines, const Matcher& M, int64_t First, int64_t Count, int Step,
             Progress* P) {
    const auto lineAt = [&](int64_t k) { return static_cast<int32_t>(First + k * Step); };
    if (P)
        P->SetTotal(Count);
    if (Count < kThreadedLines || std::thread::hardware_concurrency() < 2) {
        for (int64_t from = 0; from < Count; from += kStepLines) {
            if (StepProgress(P, from))
                return -1;
            for (int64_t k = from, to = std::min(from + kStepLines, Count); k < to; ++k)
                if (M.Contains(Lines.View(lineAt(k))))
                    return lineAt(k);
        }
        return -1;
    }
    std::atomic<int64_t> nextGroup{0};
    std::atomic<int64_t> best{Count}; // position in scan order of the first match found
    const auto work = [&] {
        for (;;) {
            const int64_t from = nextGroup.fetch_add(kGroupLines, std::memory_order_relaxed);
            if (from >= Count || from >= best.load(std::memory_order_relaxed))
                return;
            if (from % kStepLines == 0 && StepProgress(P, from))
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

} // namespace TextSearch
