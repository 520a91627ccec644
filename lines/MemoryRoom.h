// How much memory the process may still take: the least of what the machine
// has available (MemAvailable in /proc/meminfo) and what is left under the
// limits of the process's control groups (cgroup v1 and v2, the group and
// every group above it). What does not fit in it goes to disk (Storage.h),
// so that the kernel never ends the process with the document in it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rowsmith {

namespace memoryroom {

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

} // namespace memoryroom

} // namespace rowsmith
