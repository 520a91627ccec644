#include "editor/TextSearch.h"

#include <algorithm>
#include <cstring>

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

int32_t FindDown(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle) {
    const Matcher matcher(Needle);
    const int64_t last = static_cast<int64_t>(Lines.GetSize()) - 1;
    for (int64_t i = static_cast<int64_t>(Selected) + 1; i <= last; ++i)
        if (matcher.Contains(Lines.View(static_cast<int32_t>(i))))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t FindUp(const clsStringArray& Lines, int32_t Selected, std::u16string_view Needle) {
    const Matcher matcher(Needle);
    // Indices past the end read as empty lines, which never match.
    int64_t i = std::min<int64_t>(static_cast<int64_t>(Selected) - 1, static_cast<int64_t>(Lines.GetSize()) - 1);
    for (; i >= 0; --i)
        if (matcher.Contains(Lines.View(static_cast<int32_t>(i))))
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace TextSearch
