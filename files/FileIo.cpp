/*
 * Holds the switches tests use to inject faults, and the helpers that reading and saving share.
 * FailAt, ThrowAt, RunAt and the Limit calls arm per-step slots; the I/O code calls Injected
 * before each system call, and an armed slot makes that step fail, throw or run an action first.
 * FromErrno turns error numbers into error kinds, WriteAll pushes bytes through short writes in
 * chunks no larger than TransferSize, and StampOf turns a stat result into a FileStamp.
 */
#include "files/FileIo.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>

namespace rowsmith {

namespace linefile {

namespace testing {
namespace {
// Atomic: a file is read on two threads, and either may meet a fault.
std::array<std::atomic<int>, size_t(Step::Count)> armed{};
// The failures still left for each step, counted down by Injected. armed holds the errno that each
// failure sets.
std::array<std::atomic<int>, size_t(Step::Count)> armedTimes{};
// Not atomic, unlike the counters: RunAt is meant only for steps that a single thread reaches.
std::array<std::function<void()>, size_t(Step::Count)> actions;
// 0: nothing; else 1 + the Thrown value.
std::array<std::atomic<int>, size_t(Step::Count)> armedThrow{};
size_t transferLimit = 0;
size_t lineLimit = 0;
} // namespace

// A Times of 0 or less arms nothing, because Injected fails only while the count is above zero.
void FailAt(Step S, int Errno, int Times) {
    armed[size_t(S)] = Errno;
    armedTimes[size_t(S)] = Times;
}
void RunAt(Step S, std::function<void()> Action) {
    actions[size_t(S)] = std::move(Action);
}
void ThrowAt(Step S, Thrown What) {
    armedThrow[size_t(S)] = 1 + int(What);
}
void LimitTransfers(size_t MaxBytes) {
    transferLimit = MaxBytes;
}
void LimitLines(size_t MaxLines) {
    lineLimit = MaxLines;
}
void Reset() {
    for (size_t i = 0; i < armed.size(); ++i)
        armed[i] = armedTimes[i] = armedThrow[i] = 0;
    for (auto& a : actions)
        a = nullptr;
    transferLimit = 0;
    lineLimit = 0;
}
} // namespace testing

namespace detail {

// ENOTDIR counts as NotFound because a part of the path is not a folder. Any number not listed
// becomes Io and keeps E.
FileError FromErrno(int E) {
    switch (E) {
    case ENOENT:
    case ENOTDIR:
        return {ErrorKind::NotFound, E};
    case EISDIR:
        return {ErrorKind::IsDirectory, E};
    case ENXIO: // opening a socket, or a device file with no device behind it
        return {ErrorKind::NotRegularFile, E};
    case EACCES:
    case EPERM:
        return {ErrorKind::PermissionDenied, E};
    case EROFS:
        return {ErrorKind::ReadOnlyFileSystem, E};
    case ENOSPC:
    case EDQUOT:
        return {ErrorKind::NoSpace, E};
    case ENOMEM:
        return {ErrorKind::OutOfMemory, E};
    default:
        return {ErrorKind::Io, E};
    }
}

// The order is: the armed action runs first, then an armed throw, then an armed failure. The
// action is moved out and its slot cleared before it runs, so it runs once, and an action that
// arms the same step again is kept.
bool Injected(testing::Step S) {
    const size_t i = size_t(S);
    if (testing::actions[i]) {
        const std::function<void()> action = std::move(testing::actions[i]);
        testing::actions[i] = nullptr;
        action();
    }
    // exchange(0) makes sure one armed throw fires exactly once, even when two threads reach the
    // step together.
    if (const int what = testing::armedThrow[i].exchange(0)) {
        if (what - 1 == int(testing::Thrown::BadAlloc))
            throw std::bad_alloc();
        throw std::runtime_error("injected");
    }
    // The compare-exchange loop decrements only a positive count, so two threads cannot both take
    // the last failure. With Times 2, the first two calls fail and the third returns false.
    int left = testing::armedTimes[i].load(std::memory_order_relaxed);
    while (left > 0 && !testing::armedTimes[i].compare_exchange_weak(left, left - 1)) {
    }
    if (left <= 0)
        return false;
    // errno is set here so that the caller's LastError reports the armed number, just as after a
    // real failed call.
    errno = testing::armed[i];
    return true;
}

size_t TransferSize(size_t Left) {
    // 2^30 bytes caps each call. A 3 GiB write takes three calls, and a transfer limit of 5 moves
    // 5 bytes per call.
    constexpr size_t kMaxChunk = size_t(1) << 30;
    size_t n = std::min(Left, kMaxChunk);
    if (testing::transferLimit)
        n = std::min(n, testing::transferLimit);
    return n;
}

FileStamp StampOf(const struct stat& S) {
    // The time is folded into nanoseconds: 2 s and 5 ns give 2000000005.
    return {uint64_t(S.st_dev), uint64_t(S.st_ino), int64_t(S.st_size),
            int64_t(S.st_mtim.tv_sec) * 1000000000 + S.st_mtim.tv_nsec};
}

size_t LineLimit() {
    return testing::lineLimit;
}

void Fd::reset(int F) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = F;
}

// An injected fault counts as a write that returned -1, with errno already set. EINTR retries the
// same bytes.
FileError WriteAll(int F, std::string_view Bytes, testing::Step Fault) {
    const char* p = Bytes.data();
    size_t left = Bytes.size();
    while (left > 0) {
        ssize_t n;
        if (Injected(Fault))
            n = -1;
        else
            n = ::write(F, p, TransferSize(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        // A write that moves nothing is reported as ENOSPC, which also keeps the loop from
        // spinning.
        if (n == 0)
            return FromErrno(ENOSPC);
        p += n;
        left -= size_t(n);
    }
    return {};
}

} // namespace detail

// An empty path or a failed stat gives the default stamp, whose Size of -1 means unknown.
FileStamp CurrentStamp(const std::string& Path) {
    struct stat st {};
    if (Path.empty() || ::stat(Path.c_str(), &st) != 0)
        return {};
    return detail::StampOf(st);
}

} // namespace linefile

} // namespace rowsmith
