/*
 * Works out how many bytes the process may still take, from text files read through a
 * TextFileReader. MemoryLeft takes the least of MemAvailable from /proc/meminfo and, for each
 * memory hierarchy named in /proc/self/cgroup, what leftUnder finds under the group's limit and
 * under every group above it. At each level leftUnder reads the limit, the usage and memory.stat,
 * and counts droppable page cache as free. The small parsers turn file text into numbers, and any
 * text they cannot read leaves that one source out instead of failing the whole answer.
 */
#include "lines/MemoryRoom.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace rowsmith {

namespace memoryroom {

namespace {

// The default reader, used when MemoryLeft is given none; a file that cannot be opened gives none.
std::optional<std::string> readRealFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leading spaces and tabs are skipped and text after the digits is ignored, so "  2048 kB" gives
// 2048; no digit, or a value too large for 64 bits, gives none.
std::optional<uint64_t> number(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
        Text.remove_prefix(1);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (ec != std::errc() || end == Text.data())
        return std::nullopt;
    return value;
}

// A final newline adds no empty line, but empty lines in the middle are kept; the views point into
// Text, so it must outlive them.
std::vector<std::string_view> linesOf(std::string_view Text) {
    std::vector<std::string_view> lines;
    while (!Text.empty()) {
        const size_t end = Text.find('\n');
        lines.push_back(Text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        Text.remove_prefix(end + 1);
    }
    return lines;
}

// v1 writes "no limit" as the largest page-aligned count, about 2^63.
constexpr uint64_t kNoLimit = uint64_t(1) << 62;

struct Hierarchy {
    std::string root;       // where its files are mounted
    std::string group;      // the process's group in it, from /proc/self/cgroup
    const char* limit;      // the file with the limit
    const char* usage;      // the file with what the group uses
    const char* cacheField; // the field of memory.stat with page cache that can be dropped
};

// What is left under the limits of the group and those above it.
std::optional<uint64_t> leftUnder(const Hierarchy& H, const TextFileReader& Read) {
    std::optional<uint64_t> left;
    std::string group = H.group;
    // Climbs from the process's group to the root, for example "/a/b", then "/a", then "/", and
    // stops after "/".
    for (;;) {
        const std::string folder = H.root + (group == "/" ? "" : group) + "/";
        const std::optional<std::string> limitText = Read(folder + H.limit);
        const std::optional<std::string> usageText = Read(folder + H.usage);
        const std::optional<uint64_t> limit = limitText ? CgroupValue(*limitText) : std::nullopt;
        const std::optional<uint64_t> usage = usageText ? CgroupValue(*usageText) : std::nullopt;
        // A level counts only when both files give a number, so a level whose limit is "max" adds
        // nothing.
        if (limit.has_value() && usage.has_value()) {
            const uint64_t most = limit.value_or(0);
            uint64_t used = usage.value_or(0);
            if (const std::optional<std::string> stat = Read(folder + "memory.stat"))
                used -= std::min(used, StatField(*stat, H.cacheField).value_or(0));
            const uint64_t here = most > used ? most - used : 0;
            // With limit 1000 and 1200 used, this level leaves 0, and the least level over the
            // whole climb wins.
            left = std::min(left.value_or(here), here);
        }
        if (group.empty() || group == "/")
            break;
        const size_t slash = group.rfind('/');
        // A slash at position 0 means the parent is the root.
        group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
    }
    return left;
}

} // namespace

std::optional<uint64_t> MemAvailable(std::string_view Meminfo) {
    for (const std::string_view line : linesOf(Meminfo)) {
        constexpr std::string_view kField = "MemAvailable:";
        if (line.substr(0, kField.size()) != kField)
            continue;
        const std::optional<uint64_t> kb = number(line.substr(kField.size()));
        if (!kb)
            return std::nullopt;
        // The field is in kB, so "MemAvailable:  2048 kB" gives 2097152 bytes; only the first such
        // line is read.
        return *kb * 1024;
    }
    return std::nullopt;
}

std::optional<uint64_t> CgroupValue(std::string_view Text) {
    const std::optional<uint64_t> value = number(Text);
    if (!value || *value >= kNoLimit)
        return std::nullopt; // "max", or no limit
    return value;
}

std::optional<uint64_t> StatField(std::string_view Stat, std::string_view Name) {
    // The name must be followed by a space, so a name never matches a longer field that begins
    // with it.
    for (const std::string_view line : linesOf(Stat))
        if (line.size() > Name.size() && line.substr(0, Name.size()) == Name && line[Name.size()] == ' ')
            return number(line.substr(Name.size() + 1));
    return std::nullopt;
}

std::optional<uint64_t> MemoryLeft(const TextFileReader& Reader) {
    // An empty reader means the real files.
    const TextFileReader& Read = Reader ? Reader : TextFileReader(readRealFile);
    std::optional<uint64_t> left;
    // Keeps the least of the values seen; sources that give none leave it unchanged, so with none
    // at all the result stays empty.
    const auto take = [&](std::optional<uint64_t> Value) {
        if (Value)
            left = left ? std::min(*left, *Value) : *Value;
    };
    if (const std::optional<std::string> meminfo = Read("/proc/meminfo"))
        take(MemAvailable(*meminfo));
    // Lines "hierarchy:controllers:group"; v2's is "0::group".
    if (const std::optional<std::string> groups = Read("/proc/self/cgroup")) {
        for (const std::string_view line : linesOf(*groups)) {
            const size_t first = line.find(':');
            const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
            if (second == std::string_view::npos)
                continue;
            const std::string_view controllers = line.substr(first + 1, second - first - 1);
            const std::string group(line.substr(second + 1));
            if (group.empty() || group[0] != '/')
                continue;
            // The v2 line: hierarchy "0" with no controllers.
            if (line.substr(0, first) == "0" && controllers.empty()) {
                take(leftUnder({"/sys/fs/cgroup", group, "memory.max", "memory.current", "inactive_file"},
                               Read));
                continue;
            }
            bool memory = false;
            // Splits the list on commas, for example "cpu,memory" finds memory; at reaches size +
            // 1 after the last item.
            for (size_t at = 0; at <= controllers.size();) {
                size_t end = controllers.find(',', at);
                if (end == std::string_view::npos)
                    end = controllers.size();
                memory = memory || controllers.substr(at, end - at) == "memory";
                at = end + 1;
            }
            if (memory)
                take(leftUnder({"/sys/fs/cgroup/memory", group, "memory.limit_in_bytes",
                                "memory.usage_in_bytes", "total_inactive_file"},
                               Read));
        }
    }
    return left;
}

} // namespace memoryroom

} // namespace rowsmith
