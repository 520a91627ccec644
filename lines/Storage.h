// Where the line list's large arrays live (its text blocks, its cells, the
// orders worked out beside it): in memory while they fit in what is left of
// it, otherwise in files of the editor's own on disk, mapped into memory, so
// that the kernel pages them in and out and a document may be larger than
// the memory (BigBuffer holds either kind).
//
// Those files lie in the spill folder: $XDG_CACHE_HOME/rowsmith, by default
// ~/.cache/rowsmith, or /var/tmp when that folder lies in memory (a RAM file
// system such as tmpfs). They are readable by the user alone and have no
// name: they are gone once closed, and so when the process ends, however it
// ends. Their room on disk is reserved before they are written, so a full
// disk is a failure to make the buffer, never a fault while it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

namespace rowsmith::storage {

// Thrown when a buffer has room neither in memory nor on disk. It is a
// std::bad_alloc, so every caller that copes with a failed allocation copes
// with it; OnDisk tells the two apart for the message.
class NoRoom : public std::bad_alloc {
public:
    explicit NoRoom(uint64_t Needed) : m_needed(Needed) {}
    const char* what() const noexcept override { return "no room on disk"; }
    // The bytes that were asked for.
    uint64_t Needed() const { return m_needed; }

private:
    uint64_t m_needed;
};

// The spill folder, made (mode 0700) on first use; none when there is none
// on a disk or it cannot be made.
std::optional<std::string> Folder();

// A new spill file, open for reading and writing, or -1 with errno set.
int CreateFile();
// Reserves the bytes [From, To) of a spill file; false with errno set (ENOSPC
// when the disk is full).
bool Reserve(int Fd, uint64_t From, uint64_t To);

// The bytes still free in the spill folder's file system (0 without a folder).
uint64_t DiskLeft();

// The memory left (memoryroom::MemoryLeft), none when nothing tells.
std::optional<uint64_t> MemoryLeft();
// Whether Bytes more fit in the memory left, with room kept for the rest of
// the process (the window, the work under way).
bool FitsInMemory(uint64_t Bytes);

// How much of its data work on a list on disk may hold in memory at once
// (the text of one run of a sort): a share of the memory left.
size_t WorkingBytes();

// While one of these lives, every large buffer made or grown is put on disk:
// the work that knows it will not fit in memory (reading a file larger than
// the memory left) says so once, for all its threads.
class OnDiskScope {
public:
    OnDiskScope();
    ~OnDiskScope();
    OnDiskScope(const OnDiskScope&) = delete;
    OnDiskScope& operator=(const OnDiskScope&) = delete;
};
bool DiskPreferred();

namespace testing {
// Makes the memory left read as Bytes (none: the real figure again).
void SetMemoryLeft(std::optional<uint64_t> Bytes);
// After the next After reservations, the Times that follow fail with Errno
// (ENOSPC: a disk that fills up).
void FailReserve(int Errno, int Times = 1, int After = 0);
// Makes WorkingBytes give Bytes (0: the real figure again).
void SetWorkingBytes(size_t Bytes);
// Disarms all of these.
void Reset();
} // namespace testing

} // namespace rowsmith::storage
