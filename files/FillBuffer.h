// Buffers the codecs and the reader fill at once: large ones asked to sit on
// large pages.
#pragma once

#include "lines/PageMemory.h"

#include <cstddef>

namespace rowsmith {

namespace linefile::detail {

// Asks for large pages on a buffer of 4 MB or more that is about to be filled.
inline void AdviseHugePages(void* Data, size_t Bytes) {
    constexpr size_t kMinBytes = size_t(4) << 20;
    if (Bytes >= kMinBytes)
        rowsmith::pagememory::AdviseHugePages(Data, Bytes);
}

// Reserves Count elements, advises huge pages, then sizes the string to Count.
template <class Str> void SizeForFill(Str& S, size_t Count) {
    S.clear();
    S.reserve(Count);
    AdviseHugePages(S.data(), Count * sizeof(typename Str::value_type));
    S.resize(Count);
}

} // namespace linefile::detail

} // namespace rowsmith
