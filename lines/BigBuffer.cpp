#include "lines/BigBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
        if (from != to) {
            void* p = mremap(m_data, from, to, MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            m_data = static_cast<uint8_t*>(p);
            if (to > from)
                (void)madvise(p, to, MADV_HUGEPAGE);
        }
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
        void* p = mmap(nullptr, roundUp(Bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        fresh = static_cast<uint8_t*>(p);
        // Large pages: one fault (and one page-table entry) for 2 MB instead
        // of 512, and fewer translation misses when the lines are walked.
        (void)madvise(p, roundUp(Bytes), MADV_HUGEPAGE);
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
