// Raw memory for the line list's large arrays (text blocks, cells, sort
// keys). From a megabyte on it is mapped straight from the system, in large
// pages where the system has them, so that it can grow and shrink without
// copying (the pages are moved, not their contents), its unused tail goes
// back to the system, and its pages can be faulted in ahead of use in one
// call. Smaller sizes come from the heap.
//
// A buffer that does not fit in the memory left, or that is made while work
// asks for disk (storage::OnDiskScope), is a spill file mapped into memory
// instead (Storage.h): the same bytes at a stable address, which the kernel
// pages in from disk and writes back as it needs the memory. Such a buffer
// stays on disk for good; its room there is reserved as it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace rowsmith {

class BigBuffer {
public:
    BigBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had (storage::NoRoom
    // when the disk has no room either).
    explicit BigBuffer(size_t Bytes) { Resize(Bytes); }
    // A buffer that never goes to disk: a window through which one on disk is written.
    enum class InMemory { Always };
    BigBuffer(size_t Bytes, InMemory) : m_memoryOnly(true) { Resize(Bytes); }
    ~BigBuffer() { reset(); }
    BigBuffer(const BigBuffer&) = delete;
    BigBuffer& operator=(const BigBuffer&) = delete;
    BigBuffer(BigBuffer&& Other) noexcept
        : m_data(std::exchange(Other.m_data, nullptr)), m_size(std::exchange(Other.m_size, 0)),
          m_mapped(std::exchange(Other.m_mapped, false)), m_fd(std::exchange(Other.m_fd, -1)),
          m_settled(std::exchange(Other.m_settled, 0)), m_memoryOnly(Other.m_memoryOnly) {}
    BigBuffer& operator=(BigBuffer&& Other) noexcept {
        if (this != &Other) {
            reset();
            m_data = std::exchange(Other.m_data, nullptr);
            m_size = std::exchange(Other.m_size, 0);
            m_mapped = std::exchange(Other.m_mapped, false);
            m_fd = std::exchange(Other.m_fd, -1);
            m_settled = std::exchange(Other.m_settled, 0);
            m_memoryOnly = Other.m_memoryOnly;
        }
        return *this;
    }

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

    // Whether the bytes lie in a spill file on disk.
    bool OnDisk() const { return m_fd >= 0; }

    // Keeps the first min(old, new) bytes; the buffer may move. Bytes past the
    // old size are unspecified. Throws std::bad_alloc (the buffer unchanged).
    void Resize(size_t Bytes);
    // Gives back the memory past Bytes without moving the rest (a buffer
    // from the heap keeps its memory).
    void Shrink(size_t Bytes);
    // Gives back the whole pages of [From, To); they read as zeros if
    // touched again (a buffer from the heap keeps them).
    void Discard(size_t From, size_t To);
    // Faults in the pages of [From, To) now, where the system can do that in
    // one call; elsewhere they fault in as they are first written.
    void Populate(size_t From, size_t To);

    // For a buffer on disk (elsewhere these do nothing):
    // asks the kernel to read the pages of [From, To) in now, in the
    // background, ahead of their use;
    void WillNeed(size_t From, size_t To) const;
    // makes a page fault read that page alone, not the pages around it
    // too: for a buffer read in many places at once by a reader that asks
    // for what it needs ahead itself (WillNeed), where the kernel's own
    // reading around every fault would push out what was asked for;
    void FetchOnlyWhatIsTouched() const;
    // writes Count bytes at Offset through the file, without faulting its
    // pages in one at a time (elsewhere: copies them);
    void Write(size_t Offset, const void* Data, size_t Count);
    // starts writing the bytes of [From, To) back to disk, and waits for
    // those before From that were started earlier: what a writer streaming
    // through the buffer calls behind itself, so that what it leaves dirty
    // stays bounded.
    void WriteBehind(size_t From, size_t To);

private:
    void reset();
    // Moves the bytes to a spill file of Bytes (the first min(old, new) kept).
    void moveToDisk(size_t Bytes);
    void resizeOnDisk(size_t Bytes);

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    int m_fd = -1;        // the spill file, when on disk
    size_t m_settled = 0; // written back up to here (WriteBehind)
    bool m_memoryOnly = false;
};

} // namespace rowsmith
