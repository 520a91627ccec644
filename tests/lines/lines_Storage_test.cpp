// Where the list's large arrays live: what memory is left (MemAvailable, and
// the limits of the process's control groups, v1 and v2, every level up to
// the root, less what they use, page cache that can be dropped not
// counted), and the buffers that go to disk when it is not enough.
#include "lines/BigBuffer.h"
#include "lines/MemoryRoom.h"
#include "lines/Storage.h"
#include "tests/support/DiskStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

using namespace rowsmith;
using memoryroom::MemoryLeft;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// Only the MemAvailable line decides the machine's figure: 8388608 kB times 1024 is 8 << 30 bytes,
// the value the tests below expect whenever the machine is the tightest bound.
const std::string kMeminfo = "MemTotal:       24000000 kB\n"
                             "MemFree:         1000000 kB\n"
                             "MemAvailable:    8388608 kB\n" // 8 GiB
                             "Buffers:          100000 kB\n";

// A machine as a map of files.
memoryroom::TextFileReader machine(std::map<std::string, std::string> Files) {
    // The map is moved into the reader, so it owns its files. A path not in the map reads as
    // std::nullopt, the same as a file that does not exist.
    return [Files = std::move(Files)](const std::string& Path) -> std::optional<std::string> {
        const auto it = Files.find(Path);
        if (it == Files.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(MemoryRoom, ParsesTheKernelsFiles) {
    EXPECT_EQ(memoryroom::MemAvailable(kMeminfo), uint64_t(8) << 30);
    EXPECT_EQ(memoryroom::MemAvailable("MemTotal: 1 kB\n"), std::nullopt);
    // 268435456 bytes is 256 MiB.
    EXPECT_EQ(memoryroom::CgroupValue("268435456\n"), 256 * kMiB);
    EXPECT_EQ(memoryroom::CgroupValue("max\n"), std::nullopt);
    // A limit this high counts as no limit, so the group puts no bound on the result.
    EXPECT_EQ(memoryroom::CgroupValue("9223372036854771712\n"), std::nullopt); // v1's "no limit"
    // An empty file gives no value rather than zero.
    EXPECT_EQ(memoryroom::CgroupValue(""), std::nullopt);
    const std::string stat = "cache 100\nactive_file 5\ninactive_file 42\ntotal_inactive_file 7\n";
    EXPECT_EQ(memoryroom::StatField(stat, "inactive_file"), 42u);
    EXPECT_EQ(memoryroom::StatField(stat, "total_inactive_file"), 7u);
    // A key must match a whole field name: "file" is not found inside "active_file" or
    // "inactive_file".
    EXPECT_EQ(memoryroom::StatField(stat, "file"), std::nullopt);
}

TEST(MemoryRoom, TheLeastOfTheMachineAndEveryGroup) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::optional<uint64_t> left;
    };
    // Each case pairs a set of files with the expected least room, or std::nullopt when no file
    // gives a figure.
    const Case cases[] = {
        {"nothing tells", {}, std::nullopt},
        {"no group: the machine", {{"/proc/meminfo", kMeminfo}}, uint64_t(8) << 30},
        {"v1: limit less usage, inactive page cache not counted",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "12:pids:/user.slice\n4:cpu,cpuacct:/\n9:memory:/test/ed\n"},
          {"/sys/fs/cgroup/memory/test/ed/memory.limit_in_bytes", "268435456\n"},
          {"/sys/fs/cgroup/memory/test/ed/memory.usage_in_bytes", "104857600\n"},
          {"/sys/fs/cgroup/memory/test/ed/memory.stat", "cache 1\ntotal_inactive_file 10485760\n"},
          {"/sys/fs/cgroup/memory/test/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/test/memory.usage_in_bytes", "104857600\n"}},
         256 * kMiB - 90 * kMiB},
        {"v2: a tighter limit higher up",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "52428800\n"},
          {"/sys/fs/cgroup/user.slice/memory.max", "209715200\n"},
          {"/sys/fs/cgroup/user.slice/memory.current", "104857600\n"},
          {"/sys/fs/cgroup/user.slice/memory.stat", "anon 1\ninactive_file 0\n"}},
         100 * kMiB},
        {"v2: used above the limit leaves nothing",
         {{"/proc/self/cgroup", "0::/a\n"},
          {"/sys/fs/cgroup/a/memory.max", "1000\n"},
          {"/sys/fs/cgroup/a/memory.current", "2000\n"}},
         0},
        {"a group bigger than the machine: the machine",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/\n"},
          {"/sys/fs/cgroup/memory.max", "68719476736\n"},
          {"/sys/fs/cgroup/memory.current", "0\n"}},
         uint64_t(8) << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryLeft(machine(c.files)), c.left);
    }
}

// ---- Buffers on disk ---------------------------------------------------------

namespace {

std::vector<uint8_t> pattern(size_t Bytes, uint8_t Seed) {
    std::vector<uint8_t> out(Bytes);
    for (size_t i = 0; i < Bytes; ++i)
        out[i] = uint8_t(i * 131 + Seed + (i >> 12));
    return out;
}

bool holds(const BigBuffer& B, const std::vector<uint8_t>& Bytes, size_t From = 0) {
    // Bytes.size() sets how far the comparison runs, so B must hold at least that many bytes. From
    // skips a leading stretch, such as one that was discarded.
    return std::memcmp(B.data() + From, Bytes.data() + From, Bytes.size() - From) == 0;
}

} // namespace

TEST(Storage, TheSpillFolderIsTheUsersOwnAndItsFilesHaveNoName) {
    testtext::DiskStorage disk;
    ASSERT_EQ(storage::Folder(), disk.Folder());
    struct stat st {};
    ASSERT_EQ(::stat(disk.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const int fd = storage::CreateFile();
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link count of zero means the file has no directory entry. Names() agrees that nothing is
    // left in the folder.
    EXPECT_EQ(st.st_nlink, 0u) << "a spill file has no name, so it goes with the process";
    EXPECT_EQ(disk.Names(), 0u);
    ::close(fd);
    EXPECT_GT(storage::DiskLeft(), 0u);
}

TEST(Storage, AFolderInMemoryIsNotUsed) {
    struct statfs fs {};
    // The test is skipped when statfs fails or /dev/shm is not a tmpfs.
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
        GTEST_SKIP() << "/dev/shm is no tmpfs here";
    testtext::DiskStorage disk;
    const testtext::ScopedEnv cache("XDG_CACHE_HOME", "/dev/shm");
    const std::optional<std::string> folder = storage::Folder();
    ASSERT_TRUE(folder);
    // With the cache folder in memory, Folder picks /var/tmp instead.
    EXPECT_EQ(*folder, "/var/tmp");
    std::error_code ec;
    // The error_code form keeps a missing folder from counting as a failure.
    std::filesystem::remove("/dev/shm/rowsmith", ec);
}

TEST(Storage, ABufferOnDiskKeepsItsBytesThroughEveryChange) {
    testtext::DiskStorage disk;
    // The scope makes buffers built inside it go to disk.
    const storage::OnDiskScope onDisk;
    const size_t mb = size_t(1) << 20;
    BigBuffer b(3 * mb);
    ASSERT_TRUE(b.OnDisk());
    std::vector<uint8_t> bytes = pattern(3 * mb, 1);
    std::memcpy(b.data(), bytes.data(), bytes.size());
    // Growing moves the pages, never their contents, and the new room can be written.
    b.Resize(40 * mb + 123);
    EXPECT_TRUE(holds(b, bytes));
    const std::vector<uint8_t> more = pattern(37 * mb, 2);
    b.Write(3 * mb, more.data(), more.size()); // through the file
    // Bytes written through the file are read back through data(), so the mapping and the file
    // show the same pages.
    EXPECT_EQ(std::memcmp(b.data() + 3 * mb, more.data(), more.size()), 0) << "written through the file";
    b.Shrink(2 * mb + 5);
    EXPECT_EQ(b.size(), 2 * mb + 5);
    bytes.resize(2 * mb + 5);
    EXPECT_TRUE(holds(b, bytes));
    b.Discard(0, mb);
    // mb is a whole number of pages, so Discard zeroes every byte of the first MiB. The bytes
    // after it keep their pattern.
    EXPECT_TRUE(std::all_of(b.data(), b.data() + mb, [](uint8_t c) { return c == 0; }));
    EXPECT_TRUE(holds(b, bytes, mb));
    // A buffer moved keeps its file, and the window through which one is written stays in memory.
    BigBuffer moved = std::move(b);
    EXPECT_TRUE(moved.OnDisk());
    // InMemory::Always stays in memory even inside the on-disk scope.
    EXPECT_FALSE(BigBuffer(4 * mb, BigBuffer::InMemory::Always).OnDisk());
    EXPECT_EQ(disk.Names(), 0u);
}

TEST(Storage, WhatDoesNotFitInTheMemoryLeftGoesToDisk) {
    const size_t mb = size_t(1) << 20;
    testtext::DiskStorage disk(200 * mb);
    // With the helper set to 200 MiB, a 50 MiB buffer fits in memory, but growing it to 300 MiB
    // moves it to disk with its bytes kept.
    EXPECT_FALSE(BigBuffer(50 * mb).OnDisk());
    BigBuffer grown(50 * mb);
    const std::vector<uint8_t> bytes = pattern(50 * mb, 3);
    std::memcpy(grown.data(), bytes.data(), bytes.size());
    grown.Resize(300 * mb);
    ASSERT_TRUE(grown.OnDisk()) << "grown past the memory left";
    EXPECT_TRUE(holds(grown, bytes));
    storage::testing::SetMemoryLeft(std::nullopt);
    // Once the memory left is unknown, a 50 MiB buffer stays in memory.
    EXPECT_FALSE(BigBuffer(50 * mb).OnDisk());
}

TEST(Storage, AFullDiskIsAFailureToMakeTheBufferNeverAFaultLater) {
    testtext::DiskStorage disk;
    const storage::OnDiskScope onDisk;
    const size_t mb = size_t(1) << 20;
    storage::testing::FailReserve(ENOSPC);
    // The forced failure applies only once: the next construction, on the following line,
    // succeeds.
    EXPECT_THROW(BigBuffer(8 * mb), storage::NoRoom);
    BigBuffer b(8 * mb);
    std::memset(b.data(), 7, b.size());
    storage::testing::FailReserve(ENOSPC);
    EXPECT_THROW(b.Resize(64 * mb), storage::NoRoom);
    EXPECT_EQ(b.size(), 8 * mb) << "a failed growth leaves the buffer as it was";
    EXPECT_TRUE(std::all_of(b.data(), b.data() + b.size(), [](uint8_t c) { return c == 7; }));
    // Without a forced failure the same growth succeeds, and the old bytes are still there below
    // the old size.
    b.Resize(64 * mb);
    EXPECT_EQ(b.data()[8 * mb - 1], 7);
}
