#include "lines/BigBuffer.h"

#include "lines/PageMemory.h"
#include "lines/Storage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace rowsmith {

namespace {

constexpr size_t kMapBytes = size_t(1) << 20;

// Whether Bytes of a buffer that now holds Held bytes in memory should lie on disk.
bool belongsOnDisk(size_t Held, size_t Bytes) {
    if (Bytes < kMapBytes)
        return false;
    if (rowsmith::storage::DiskPreferred())
        return true;
    return Bytes > Held && !rowsmith::storage::FitsInMemory(Bytes - Held);
}

} // namespace

using rowsmith::pagememory::RoundUp;

void BigBuffer::reset() {
    if (m_mapped)
        munmap(m_data, RoundUp(m_size));
    else
        std::free(m_data);
    if (m_fd >= 0)
        ::close(m_fd);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_fd = -1;
}

void BigBuffer::moveToDisk(size_t Bytes) {
    const size_t bytes = RoundUp(Bytes);
    BigBuffer to;
    to.m_fd = rowsmith::storage::CreateFile();
    if (to.m_fd < 0 || !rowsmith::storage::Reserve(to.m_fd, 0, bytes))
        throw rowsmith::storage::NoRoom(bytes);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, to.m_fd, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    to.m_data = static_cast<uint8_t*>(p);
    to.m_size = Bytes;
    to.m_mapped = true;
    // Written through the file: no page of the new mapping is faulted in for it.
    if (m_data)
        to.Write(0, m_data, std::min(Bytes, m_size));
    *this = std::move(to);
}

void BigBuffer::resizeOnDisk(size_t Bytes) {
    if (Bytes == 0) {
        reset();
        return;
    }
    const size_t from = RoundUp(m_size), to = RoundUp(Bytes);
    if (to > from) {
        if (!rowsmith::storage::Reserve(m_fd, from, to))
            throw rowsmith::storage::NoRoom(to - from);
        void* p = mremap(m_data, from, to, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) {
            (void)::ftruncate(m_fd, off_t(from));
            throw std::bad_alloc();
        }
        m_data = static_cast<uint8_t*>(p);
    } else if (to < from) {
        // Shrinking never moves; the file gives its room back.
        if (mremap(m_data, from, to, 0) == MAP_FAILED)
            throw std::bad_alloc();
        (void)::ftruncate(m_fd, off_t(to));
    }
    m_size = Bytes;
    m_settled = std::min(m_settled, Bytes);
}

void BigBuffer::Resize(size_t Bytes) {
    if (Bytes == m_size)
        return;
    if (Bytes == 0) {
        reset();
        return;
    }
    if (OnDisk()) {
        resizeOnDisk(Bytes);
        return;
    }
    if (!m_memoryOnly && belongsOnDisk(m_size, Bytes)) {
        moveToDisk(Bytes);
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
    if (OnDisk()) {
        resizeOnDisk(Bytes);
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
    if (To <= From)
        return;
    if (OnDisk()) {
        // The file's blocks go back to the disk; the pages read as zeros.
        const rowsmith::pagememory::PageSpan pages =
            rowsmith::pagememory::WholePages(m_data + From, To - From);
        if (!pages.empty())
            (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                              off_t(pages.Begin - reinterpret_cast<uintptr_t>(m_data)), off_t(pages.size()));
        return;
    }
    rowsmith::pagememory::Discard(m_data + From, To - From);
}

void BigBuffer::Populate(size_t From, size_t To) {
    if (!m_mapped || OnDisk())
        return;
    To = std::min(To, m_size);
    if (To > From)
        (void)rowsmith::pagememory::Populate(m_data + From, To - From);
}

void BigBuffer::WillNeed(size_t From, size_t To) const {
    if (!OnDisk())
        return;
    To = std::min(To, m_size);
    if (To <= From)
        return;
    // madvise wants a page-aligned start; the page the range starts in is wanted too.
    const size_t page = rowsmith::pagememory::PageSize();
    const size_t start = From & ~(page - 1);
    (void)madvise(m_data + start, To - start, MADV_WILLNEED);
}

void BigBuffer::FetchOnlyWhatIsTouched() const {
    if (OnDisk())
        (void)madvise(m_data, RoundUp(m_size), MADV_RANDOM);
}

void BigBuffer::Write(size_t Offset, const void* Data, size_t Count) {
    if (!OnDisk()) {
        std::memcpy(m_data + Offset, Data, Count);
        return;
    }
    const auto* from = static_cast<const uint8_t*>(Data);
    while (Count > 0) {
        const ssize_t n = ::pwrite(m_fd, from, std::min<size_t>(Count, size_t(1) << 30), off_t(Offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EDQUOT)
                throw rowsmith::storage::NoRoom(Count);
            throw std::system_error(errno, std::generic_category(), "write to a spill file");
        }
        from += n;
        Offset += size_t(n);
        Count -= size_t(n);
    }
}

void BigBuffer::WriteBehind(size_t From, size_t To) {
    if (!OnDisk())
        return;
    To = std::min(To, m_size);
    // What is written back this far behind the writer is waited for: dirty
    // pages cannot be given back until then, so they are kept to a part of
    // what the work may hold in memory.
    const size_t kLag = std::min(size_t(64) << 20, rowsmith::storage::WorkingBytes() / 4);
    if (To > From)
        (void)::sync_file_range(m_fd, off_t(From), off_t(To - From), SYNC_FILE_RANGE_WRITE);
    if (From > m_settled + kLag) {
        const size_t upTo = From - kLag;
        (void)::sync_file_range(m_fd, off_t(m_settled), off_t(upTo - m_settled),
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                    SYNC_FILE_RANGE_WAIT_AFTER);
        m_settled = upTo;
    }
}

} // namespace rowsmith
