// Transparent huge pages for the large arrays of the line list that are
// filled as soon as they are made and then reached at random (cells, sort
// items): fewer page faults while filling, fewer TLB misses afterwards.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace hugepages {

inline void Advise(void* Data, size_t Bytes)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(Data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace hugepages
