// Raw memory for the line list's large arrays (text blocks, cells, sort
// keys). From a megabyte on it is mapped straight from the system, in large
// pages where the system has them, so that it can grow and shrink without
// copying (the pages are moved, not their contents), its unused tail goes
// back to the system, and its pages can be faulted in ahead of use in one
// call. Smaller sizes come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace rowsmith {

class BigBuffer {
public:
    BigBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit BigBuffer(size_t Bytes) { Resize(Bytes); }
    ~BigBuffer() { reset(); }
    BigBuffer(const BigBuffer&) = delete;
    BigBuffer& operator=(const BigBuffer&) = delete;
    BigBuffer(BigBuffer&& Other) noexcept
        : m_data(std::exchange(Other.m_data, nullptr)), m_size(std::exchange(Other.m_size, 0)),
          m_mapped(std::exchange(Other.m_mapped, false)) {}
    BigBuffer& operator=(BigBuffer&& Other) noexcept {
        if (this != &Other) {
            reset();
            m_data = std::exchange(Other.m_data, nullptr);
            m_size = std::exchange(Other.m_size, 0);
            m_mapped = std::exchange(Other.m_mapped, false);
        }
        return *this;
    }

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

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

private:
    void reset();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace rowsmith
