// The whole-list sorts against references. Mode 0 (code units as unsigned
// numbers) has one correct result, std::sort's. Mode 1 is unstable, and the
// order of lines that rank equal is the one the documented partition-exchange
// steps give, so its reference is those steps written out literally, run with
// the same case-insensitive comparison, once installed through SetTextCompare
// and once with none installed (the list's own A-Z folding).
#pragma once

#include "fuzz/FuzzCheck.h"
#include "fuzz/SplitCheck.h"

#include "lines/clsStringArray.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace rowsmith {

namespace fuzzcheck {

namespace sort_detail {

using Texts = std::vector<std::u16string>;

inline int FoldAscii(char16_t U) {
    return U >= u'A' && U <= u'Z' ? U + (u'a' - u'A') : U;
}

// Case-insensitive for A-Z, code units otherwise; -1, 0 or 1.
inline int CompareFolded(std::u16string_view A, std::u16string_view B) {
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = FoldAscii(A[i]);
        const int y = FoldAscii(B[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

// The partition-exchange sort as documented, step by step. Want is -1 for
// ascending (cells ranking strictly before the pivot go left), 1 for descending.
inline void QuickSortReference(Texts& Cells, int32_t Lo, int32_t Hi, int Want) {
    if (Lo >= Hi)
        return;
    const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(Lo) + Hi) / 2);
    std::u16string pivot = Cells[static_cast<size_t>(mid)];
    Cells[static_cast<size_t>(mid)] = Cells[static_cast<size_t>(Lo)];
    int32_t last = Lo;
    for (int32_t i = Lo + 1; i <= Hi; ++i) {
        if (CompareFolded(Cells[static_cast<size_t>(i)], pivot) == Want) {
            ++last;
            std::swap(Cells[static_cast<size_t>(last)], Cells[static_cast<size_t>(i)]);
        }
    }
    Cells[static_cast<size_t>(Lo)] = Cells[static_cast<size_t>(last)];
    Cells[static_cast<size_t>(last)] = pivot;
    QuickSortReference(Cells, Lo, last - 1, Want);
    QuickSortReference(Cells, last + 1, Hi, Want);
}

// Restores "no collation installed" however the check ends.
struct TextCompareGuard {
    ~TextCompareGuard() { clsStringArray::SetTextCompare(nullptr); }
};

} // namespace sort_detail

// The lines are built from a small alphabet with letters in both cases, so
// that equal-ranking lines and long shared beginnings are common.
inline void CheckSorts(const uint8_t* Data, size_t Size) {
    using namespace sort_detail;
    Input in(Data, Size);
    const uint8_t flags = in.Byte();
    const bool descending = flags & 1;
    const bool textMode = flags & 2;
    const bool installed = flags & 4;
    Texts texts(1);
    while (!in.Empty()) {
        const uint8_t b = in.Byte();
        if ((b & 0xF0) == 0xF0) {
            texts.emplace_back();
            continue;
        }
        static constexpr char16_t letters[8] = {u'a', u'A', u'b', u'B', 0, 0x00E9, 0x00C9, 0xFFFF};
        // A run of one unit, so long equal beginnings are cheap to reach.
        texts.back().append(static_cast<size_t>(b >> 3 & 1) * 7 + 1, letters[b & 7]);
    }
    if (flags & 8)
        texts.pop_back();

    clsStringArray list;
    for (const auto& t : texts)
        list.Push(t);
    Texts expected = texts;
    const auto n = static_cast<int32_t>(texts.size());

    TextCompareGuard guard;
    if (textMode) {
        clsStringArray::SetTextCompare(installed ? clsStringArray::TextCompare(CompareFolded)
                                                 : clsStringArray::TextCompare());
        QuickSortReference(expected, 0, n - 1, descending ? 1 : -1);
    } else if (descending) {
        std::sort(expected.begin(), expected.end(), std::greater<>());
    } else {
        std::sort(expected.begin(), expected.end());
    }
    if (descending)
        list.ReverseSort(textMode ? 1 : 0);
    else
        list.Sort(textMode ? 1 : 0);
    ExpectList(list, expected, descending ? "ReverseSort" : "Sort");

    // Sorting what is sorted changes nothing under mode 0, and the list stays editable.
    if (!textMode) {
        list.Push(u"B");
        expected.push_back(u"B");
        if (descending)
            list.ReverseSort(0);
        else
            list.Sort(0);
        if (descending)
            std::sort(expected.begin(), expected.end(), std::greater<>());
        else
            std::sort(expected.begin(), expected.end());
        ExpectList(list, expected, "sort after Push");
    }
}

} // namespace fuzzcheck

} // namespace rowsmith
