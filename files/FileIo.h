// Helpers shared by reading and saving: errno as a FileError, file
// descriptors that close themselves, bounded transfers, and the faults the
// tests can inject (files/LineFileTesting.h).
#pragma once

#include "files/LineFile.h"
#include "files/LineFileTesting.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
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
