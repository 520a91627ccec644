// What memory is left for reading a file: MemAvailable, and the limits of
// the process's control groups (v1 and v2, every level up to the root) less
// what they use, page cache that can be dropped not counted.
#include "files/ErrorText.h"
#include "files/LineFile.h"
#include "files/MemoryRoom.h"

#include <gtest/gtest.h>

#include <map>

using namespace rowsmith;
using linefile::MemoryLeft;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

const std::string kMeminfo = "MemTotal:       24000000 kB\n"
                             "MemFree:         1000000 kB\n"
                             "MemAvailable:    8388608 kB\n" // 8 GiB
                             "Buffers:          100000 kB\n";

// A machine as a map of files.
linefile::TextFileReader machine(std::map<std::string, std::string> Files) {
    // The lambda owns the moved map, so the reader outlives the argument; any path not in the map
    // reads as nullopt, the way a missing file does.
    return [Files = std::move(Files)](const std::string& Path) -> std::optional<std::string> {
        const auto it = Files.find(Path);
        if (it == Files.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(MemoryRoom, ParsesTheKernelsFiles) {
    EXPECT_EQ(linefile::MemAvailable(kMeminfo), uint64_t(8) << 30);
    // A meminfo without a MemAvailable line gives no answer at all; MemTotal is not used in its
    // place.
    EXPECT_EQ(linefile::MemAvailable("MemTotal: 1 kB\n"), std::nullopt);
    EXPECT_EQ(linefile::CgroupValue("268435456\n"), 256 * kMiB);
    EXPECT_EQ(linefile::CgroupValue("max\n"), std::nullopt);
    // The v1 "no limit" value reads as no limit rather than as a huge one, just as "max" does for
    // v2.
    EXPECT_EQ(linefile::CgroupValue("9223372036854771712\n"), std::nullopt); // v1's "no limit"
    EXPECT_EQ(linefile::CgroupValue(""), std::nullopt);
    const std::string stat = "cache 100\nactive_file 5\ninactive_file 42\ntotal_inactive_file 7\n";
    EXPECT_EQ(linefile::StatField(stat, "inactive_file"), 42u);
    EXPECT_EQ(linefile::StatField(stat, "total_inactive_file"), 7u);
    // A key matches only as a whole word at the start of a line, so "file" matches neither
    // inactive_file nor active_file.
    EXPECT_EQ(linefile::StatField(stat, "file"), std::nullopt);
}

TEST(MemoryRoom, TheLeastOfTheMachineAndEveryGroup) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::optional<uint64_t> left;
    };
    // Worked numbers. In v1, only the memory controller's line counts: 256 MiB limit less (100 MiB
    // used − 10 MiB inactive file) = 166 MiB, and the parent's no-limit value does not bind. In
    // v2, the child's max sets no bound; the parent's 200 MiB less its own 100 MiB used gives 100
    // MiB, not the child's 50 MiB. Usage of 2000 over a limit of 1000 gives 0, not a wrapped
    // value, even with no meminfo. A 64 GiB root group with nothing used loses to the machine's 8
    // GiB.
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
        // Names the failing case in each failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryLeft(machine(c.files)), c.left);
    }
}

TEST(MemoryRoom, TheMessageNamesTheFileAndWhatItNeeds) {
    linefile::FileError e{linefile::ErrorKind::OutOfMemory, ENOMEM};
    // The message shows decimal megabytes. 1250000001 bytes is 1250.000001 MB and is shown as
    // "1,251 MB", so the need rounds up and gets a thousands separator; 300000000 bytes is exactly
    // "300 MB".
    e.Needed = 1250000001;
    e.Available = 300000000;
    EXPECT_EQ(linefile::DescribeError(e, "/data/big.txt", linefile::FileAccess::Reading),
              "ファイル「/data/big.txt」を開けませんでした。\nメモリが足りません。このファイルを開くには約 "
              "1,251 MB "
              "必要です（残りは約 300 MB）。");
}
