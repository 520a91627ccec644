#pragma once

// Whole pages of memory: their size, rounding to them, large-page mappings
// and the advice given to the kernel about them. Every helper works on the
// whole pages inside the range it is given and ignores a range that holds
// none; the advice is a hint, and its failure changes nothing but speed.
#include <cstddef>
#include <cstdint>

namespace rowsmith::pagememory {

// Large pages need their addresses on a 2 MB boundary.
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

size_t PageSize();
// Bytes rounded up to whole pages.
size_t RoundUp(size_t Bytes);

// The whole pages inside [Data, Data + Bytes): from Begin to End, empty when
// End <= Begin.
struct PageSpan {
    uintptr_t Begin = 0;
    uintptr_t End = 0;
    bool empty() const { return End <= Begin; }
    size_t size() const { return empty() ? 0 : End - Begin; }
};
PageSpan WholePages(const void* Data, size_t Bytes);

// Private anonymous address space of Bytes (whole pages) starting on a
// large-page boundary, or null; given back with munmap.
void* ReserveAligned(size_t Bytes);

// Asks for large pages: one fault (and one page-table entry) for 2 MB
// instead of 512, and fewer translation misses when the memory is walked.
void AdviseHugePages(void* Data, size_t Bytes);
// Asks for the pages (of a file mapping) to be read in now, in the background.
void WillNeed(const void* Data, size_t Bytes);
// Gives the pages back to the system; they read as zeros if touched again.
void Discard(void* Data, size_t Bytes);
// Faults the pages in for writing now, in one call; false where the kernel
// cannot (older kernels), and the pages then fault in as they are used.
bool Populate(void* Data, size_t Bytes);

} // namespace rowsmith::pagememory
