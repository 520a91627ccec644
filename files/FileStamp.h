// The stamp of a file: which version of it is on disk.
#pragma once

#include <cstdint>
#include <string>

namespace rowsmith {

namespace linefile {

// What tells one version of a file from another: its device and inode, its
// size and its time of last change in nanoseconds. Size < 0: none known.
struct FileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool Known() const { return Size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file Path leads to now, links followed; unknown when there is none.
FileStamp CurrentStamp(const std::string& Path);

} // namespace linefile

} // namespace rowsmith
