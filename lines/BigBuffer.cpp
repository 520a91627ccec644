#include "lines/BigBuffer.h"

#include "lines/PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace rowsmith {

namespace {

constexpr size_t kMapBytes = size_t(1) << 20;

} // namespace

using rowsmith::pagememory::RoundUp;

void BigBuffer::reset() {
    if (m_mapped)
        munmap(m_data, RoundUp(m_size));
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
        const size_t from = RoundUp(m_size), to = RoundUp(Bytes);
        if (from > to) {
            // Shrinking never moves.
            if (mremap(m_data, from, to, 0) == MAP_FAILED)
                throw std::bad_alloc();
        } else if (from < to && mremap(m_data, from, to, 0) == MAP_FAILED) {
            // No room to grow in place: the pages move (not their contents)
            // to a new place on a large-page boundary, so they stay large.
            void* at = rowsmith::pagememory::ReserveAligned(to);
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
            rowsmith::pagememory::AdviseHugePages(m_data, to);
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
        void* p = rowsmith::pagememory::ReserveAligned(RoundUp(Bytes));
        if (!p)
            throw std::bad_alloc();
        fresh = static_cast<uint8_t*>(p);
        rowsmith::pagememory::AdviseHugePages(p, RoundUp(Bytes));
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
    const size_t keep = RoundUp(Bytes), had = RoundUp(m_size);
    if (had > keep)
        munmap(m_data + keep, had - keep);
    m_size = Bytes;
}

void BigBuffer::Discard(size_t From, size_t To) {
    if (!m_mapped)
        return;
    To = std::min(To, m_size);
    if (To > From)
        rowsmith::pagememory::Discard(m_data + From, To - From);
}

void BigBuffer::Populate(size_t From, size_t To) {
    if (!m_mapped)
        return;
    To = std::min(To, m_size);
    if (To > From)
        (void)rowsmith::pagememory::Populate(m_data + From, To - From);
}

} // namespace rowsmith
