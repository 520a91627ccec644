#include "lines/BigBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr size_t kMapBytes = size_t(1) << 20;

size_t pageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t roundUp(size_t Bytes) {
    const size_t page = pageSize();
    return (Bytes + page - 1) & ~(page - 1);
}

// Large pages need their addresses on a 2 MB boundary; a mapping that
// starts elsewhere, or is moved elsewhere, is held in small pages.
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// Address space of Bytes (whole pages) starting on a large-page boundary.
void* reserveAligned(size_t Bytes) {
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

// Asks for large pages: one fault (and one page-table entry) for 2 MB
// instead of 512, and fewer translation misses when the lines are walked.
void adviseLarge(void* Data, size_t Bytes) {
    (void)madvise(Data, Bytes, MADV_HUGEPAGE);
}

} // namespace

void BigBuffer::reset() {
    if (m_mapped)
        munmap(m_data, roundUp(m_size));
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

void BigBuffer::Resize(size_t Bytes) {
    if (Bytes == m_size)
        return;
    if (Bytes == 0) {
        reset();
        return;
    }
    const bool map = Bytes >= kMapBytes;
    if (map && m_mapped) {
        const size_t from = roundUp(m_size), to = roundUp(Bytes);
        if (from > to) {
            // Shrinking never moves.
            if (mremap(m_data, from, to, 0) == MAP_FAILED)
                throw std::bad_alloc();
        } else if (from < to && mremap(m_data, from, to, 0) == MAP_FAILED) {
            // No room to grow in place: the pages move (not their contents)
            // to a new place on a large-page boundary, so they stay large.
            void* at = reserveAligned(to);
            if (!at)
                throw std::bad_alloc();
            void* p = mremap(m_data, from, to, MREMAP_MAYMOVE | MREMAP_FIXED, at);
            if (p == MAP_FAILED) {
                munmap(at, to);
                throw std::bad_alloc();
            }
            m_data = static_cast<uint8_t*>(p);
        }
        if (to > from)
            adviseLarge(m_data, to);
        m_size = Bytes;
        return;
    }
    if (!map && !m_mapped) {
        void* p = std::realloc(m_data, Bytes);
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<uint8_t*>(p);
        m_size = Bytes;
        return;
    }
    // From the heap to a mapping or back: a fresh buffer and one copy.
    uint8_t* fresh;
    if (map) {
        void* p = reserveAligned(roundUp(Bytes));
        if (!p)
            throw std::bad_alloc();
        fresh = static_cast<uint8_t*>(p);
        adviseLarge(p, roundUp(Bytes));
    } else {
        fresh = static_cast<uint8_t*>(std::malloc(Bytes));
        if (!fresh)
            throw std::bad_alloc();
    }
    if (m_data)
        std::memcpy(fresh, m_data, std::min(Bytes, m_size));
    reset();
    m_data = fresh;
    m_size = Bytes;
    m_mapped = map;
}

void BigBuffer::Shrink(size_t Bytes) {
    if (!m_mapped || Bytes >= m_size)
        return;
    if (Bytes == 0) {
        reset();
        return;
    }
    const size_t keep = roundUp(Bytes), had = roundUp(m_size);
    if (had > keep)
        munmap(m_data + keep, had - keep);
    m_size = Bytes;
}

void BigBuffer::Discard(size_t From, size_t To) {
    if (!m_mapped)
        return;
    To = std::min(To, m_size);
    const size_t page = pageSize();
    const size_t begin = (From + page - 1) & ~(page - 1);
    const size_t end = To & ~(page - 1);
    if (end > begin)
        (void)madvise(m_data + begin, end - begin, MADV_DONTNEED);
}

void BigBuffer::Populate(size_t From, size_t To) {
    if (!m_mapped)
        return;
    To = std::min(To, m_size);
    const size_t page = pageSize();
    const size_t begin = (From + page - 1) & ~(page - 1);
    const size_t end = To & ~(page - 1);
    if (end > begin)
        (void)madvise(m_data + begin, end - begin, MADV_POPULATE_WRITE);
}
