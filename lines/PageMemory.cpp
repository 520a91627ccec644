/*
 * Implements the page helpers on top of sysconf, mmap, munmap and madvise. The spans worked out by
 * WholePages limit the advice calls to whole pages, except WillNeed, which rounds its start down
 * instead. The results of the advice calls are dropped, except for Populate's.
 */
#include "lines/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
// Defined only where the system headers lack it, so the call still compiles; a kernel without it
// fails the call and Populate gives false.
#define MADV_POPULATE_WRITE 23
#endif

namespace rowsmith::pagememory {

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t RoundUp(size_t Bytes) {
    const size_t page = PageSize();
    // The mask needs a power-of-two page size: with 4096, 5000 becomes 8192.
    return (Bytes + page - 1) & ~(page - 1);
}

PageSpan WholePages(const void* Data, size_t Bytes) {
    if (!Data)
        return {};
    const uintptr_t page = PageSize();
    const auto at = reinterpret_cast<uintptr_t>(Data);
    // With 4096-byte pages, Data 0x1010 and 0x3000 bytes give 0x2000 to 0x4000, two whole pages.
    return {(at + page - 1) & ~(page - 1), (at + Bytes) & ~(page - 1)};
}

void* ReserveAligned(size_t Bytes) {
    // The extra 2 MB guarantees that an aligned start with Bytes after it lies inside the mapping;
    // the unused head and tail are then unmapped.
    const size_t span = Bytes + kLargePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (at + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > at)
        munmap(p, aligned - at);
    if (at + span > aligned + Bytes)
        munmap(reinterpret_cast<void*>(aligned + Bytes), at + span - (aligned + Bytes));
    return reinterpret_cast<void*>(aligned);
}

namespace {

int advise(void* Data, size_t Bytes, int Advice) {
    const PageSpan pages = WholePages(Data, Bytes);
    return pages.empty() ? 0 : madvise(reinterpret_cast<void*>(pages.Begin), pages.size(), Advice);
}

} // namespace

void AdviseHugePages(void* Data, size_t Bytes) {
    (void)advise(Data, Bytes, MADV_HUGEPAGE);
}

void WillNeed(const void* Data, size_t Bytes) {
    // The page the range starts in is wanted too. Where part of the range is
    // not mapped the rest is still read in.
    const uintptr_t page = PageSize();
    const auto at = reinterpret_cast<uintptr_t>(Data);
    const uintptr_t start = at & ~(page - 1);
    (void)madvise(reinterpret_cast<void*>(start), at + Bytes - start, MADV_WILLNEED);
}

void Discard(void* Data, size_t Bytes) {
    (void)advise(Data, Bytes, MADV_DONTNEED);
}

bool Populate(void* Data, size_t Bytes) {
    return advise(Data, Bytes, MADV_POPULATE_WRITE) == 0;
}

} // namespace rowsmith::pagememory
