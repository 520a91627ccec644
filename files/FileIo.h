// Helpers shared by reading and saving: errno as a FileError, file
// descriptors that close themselves, bounded transfers, and the faults the
// tests can inject (files/FaultInjection.h).
#pragma once

#include "files/FaultInjection.h"
#include "files/FileError.h"
#include "files/FileStamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace rowsmith {

namespace linefile::detail {

FileError FromErrno(int E);
inline FileError LastError() {
    return FromErrno(errno);
}

// True (with errno set) when a test armed a failure for S; throws when a
// test armed an exception for S.
bool Injected(testing::Step S);
// How many bytes one read or write may move: at most 1 GiB, fewer when a test limits transfers.
size_t TransferSize(size_t Left);
// The most lines a file may have as a test set it; 0 for the real limit.
size_t LineLimit();
// The most lines a file may have: the list counts them in an int32_t and
// keeps one cell more (or fewer when a test limits them).
inline size_t MaxLines() {
    constexpr size_t kRealMaxLines = size_t(std::numeric_limits<int32_t>::max()) - 1;
    return LineLimit() ? LineLimit() : kRealMaxLines;
}

FileStamp StampOf(const struct stat& S);

class Fd {
public:
    explicit Fd(int F = -1) : m_fd(F) {}
    ~Fd() { reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int F);

private:
    int m_fd = -1;
};

// Writes all of Bytes at the file's position, through short writes and
// interruptions; Fault is the step a test may make fail.
FileError WriteAll(int F, std::string_view Bytes, testing::Step Fault);

} // namespace linefile::detail

} // namespace rowsmith
