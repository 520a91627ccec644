// How much memory the process may still take: the least of what the machine
// has available (MemAvailable in /proc/meminfo) and what is left under the
// limits of the process's control groups (cgroup v1 and v2, the group and
// every group above it). A file is read only when it fits, so that a file
// too big for the memory left gives a message instead of the kernel ending
// the process with the document in it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile {

// What reading a file of Size bytes takes at the most (the lines held
// compact, about a byte a file byte), and what it takes when its bytes are
// held and converted as a whole (a file in another character set).
uint64_t MemoryToRead(uint64_t Size);
uint64_t MemoryToConvert(uint64_t Size);

// A file's text by its path, or none when it cannot be read.
using TextFileReader = std::function<std::optional<std::string>(const std::string& Path)>;

// The bytes of memory left, read through Read (the real files by default);
// none when nothing tells.
std::optional<uint64_t> MemoryLeft(const TextFileReader& Read = {});

// The parts, for the tests: MemAvailable of /proc/meminfo in bytes; a value
// in bytes of a cgroup file ("max" and v1's "no limit" are none); a field of
// a cgroup's memory.stat.
std::optional<uint64_t> MemAvailable(std::string_view Meminfo);
std::optional<uint64_t> CgroupValue(std::string_view Text);
std::optional<uint64_t> StatField(std::string_view Stat, std::string_view Name);

} // namespace linefile

} // namespace rowsmith
