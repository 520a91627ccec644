#include "lines/Storage.h"

#include "lines/MemoryRoom.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace rowsmith::storage {

namespace {

// File systems that keep their files in memory.
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

// Room kept in memory for everything but the large arrays: this much, or
// half of what is left when that is less.
constexpr uint64_t kKeepInMemory = uint64_t(128) << 20;

// The share of the memory left that work on a list on disk holds at once, and its bounds.
constexpr uint64_t kMinWorkingBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxWorkingBytes = uint64_t(512) << 20;

std::atomic<int> g_onDisk{0};

std::mutex g_testMutex;
std::optional<uint64_t> g_memoryLeft;
int g_failErrno = 0;
int g_failTimes = 0;
int g_failAfter = 0;
size_t g_workingBytes = 0;

bool inMemoryFileSystem(const std::string& Path) {
    struct statfs fs {};
    if (::statfs(Path.c_str(), &fs) != 0)
        return false;
    return long(fs.f_type) == kTmpfsMagic || long(fs.f_type) == kRamfsMagic;
}

// Makes Path and the folders above it that are missing, each readable by the user alone.
bool makeFolders(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = Path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(Path.substr(0, slash)))
        return false;
    return ::mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        return pw->pw_dir;
    return {};
}

} // namespace

std::optional<std::string> Folder() {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const std::string home = homeFolder(); !home.empty())
        cache = home + "/.cache";
    if (!cache.empty()) {
        const std::string folder = cache + "/rowsmith";
        if (makeFolders(folder) && !inMemoryFileSystem(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0)
            return folder;
    }
    // A sticky folder that every user may write to and that lies on disk on
    // most systems: a file without a name is no one else's business there.
    const std::string shared = "/var/tmp";
    if (!inMemoryFileSystem(shared) && ::access(shared.c_str(), W_OK | X_OK) == 0)
        return shared;
    return std::nullopt;
}

int CreateFile() {
    const std::optional<std::string> folder = Folder();
    if (!folder) {
        errno = ENOSPC;
        return -1;
    }
    int fd = ::open(folder->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL))
        return fd;
    // A file system without nameless files: a named one, removed at once.
    std::string name = *folder + "/rowsmith-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

bool Reserve(int Fd, uint64_t From, uint64_t To) {
    if (To <= From)
        return true;
    {
        std::lock_guard lock(g_testMutex);
        if (g_failTimes > 0 && g_failAfter > 0) {
            --g_failAfter;
        } else if (g_failTimes > 0) {
            --g_failTimes;
            errno = g_failErrno;
            return false;
        }
    }
    for (;;) {
        if (::fallocate(Fd, 0, off_t(From), off_t(To - From)) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EOPNOTSUPP)
            return false;
        // No reservation on this file system: writes the blocks instead.
        const int e = ::posix_fallocate(Fd, off_t(From), off_t(To - From));
        errno = e;
        return e == 0;
    }
}

uint64_t DiskLeft() {
    const std::optional<std::string> folder = Folder();
    struct statvfs fs {};
    if (!folder || ::statvfs(folder->c_str(), &fs) != 0)
        return 0;
    return uint64_t(fs.f_bavail) * fs.f_frsize;
}

std::optional<uint64_t> MemoryLeft() {
    {
        std::lock_guard lock(g_testMutex);
        if (g_memoryLeft)
            return g_memoryLeft;
    }
    return memoryroom::MemoryLeft();
}

bool FitsInMemory(uint64_t Bytes) {
    const std::optional<uint64_t> left = MemoryLeft();
    return !left || Bytes + std::min(kKeepInMemory, *left / 2) <= *left;
}

size_t WorkingBytes() {
    {
        std::lock_guard lock(g_testMutex);
        if (g_workingBytes)
            return g_workingBytes;
    }
    const std::optional<uint64_t> left = MemoryLeft();
    return size_t(
        std::clamp<uint64_t>(left ? *left / 4 : kMaxWorkingBytes, kMinWorkingBytes, kMaxWorkingBytes));
}

OnDiskScope::OnDiskScope() {
    g_onDisk.fetch_add(1);
}

OnDiskScope::~OnDiskScope() {
    g_onDisk.fetch_sub(1);
}

bool DiskPreferred() {
    return g_onDisk.load(std::memory_order_relaxed) > 0;
}

namespace testing {

void SetMemoryLeft(std::optional<uint64_t> Bytes) {
    std::lock_guard lock(g_testMutex);
    g_memoryLeft = Bytes;
}

void FailReserve(int Errno, int Times, int After) {
    std::lock_guard lock(g_testMutex);
    g_failErrno = Errno;
    g_failTimes = Times;
    g_failAfter = After;
}

void SetWorkingBytes(size_t Bytes) {
    std::lock_guard lock(g_testMutex);
    g_workingBytes = Bytes;
}

void Reset() {
    std::lock_guard lock(g_testMutex);
    g_workingBytes = 0;
    g_memoryLeft.reset();
    g_failErrno = 0;
    g_failTimes = 0;
    g_failAfter = 0;
}

} // namespace testing

} // namespace rowsmith::storage
