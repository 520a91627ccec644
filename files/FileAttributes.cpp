#include "files/FileAttributes.h"

#include "files/FileIo.h"

#include <sys/xattr.h>

#include <cerrno>
#include <utility>

namespace rowsmith {

namespace linefile::detail {

namespace {

// A list or value the system hands out by size: asks for the size, then for
// the data, and again when it grew in between.
template <class Call> bool readSized(const Call& Get, std::string& Out) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = Get(nullptr, 0);
        if (size < 0)
            return false;
        Out.resize(size_t(size));
        if (size == 0)
            return true;
        const ssize_t n = Get(Out.data(), Out.size());
        if (n >= 0) {
            Out.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

} // namespace

// Every attribute of the file at Path (F < 0) or open as F. A file system
// without attributes gives none. False, with errno set, when one cannot be read.
bool ReadAttributes(const char* Path, int F, Attributes& Out) {
    Out.clear();
    std::string names;
    const bool listed = readSized(
        [&](char* Buffer, size_t Size) {
            return F >= 0 ? ::flistxattr(F, Buffer, Size) : ::listxattr(Path, Buffer, Size);
        },
        names);
    if (!listed)
        return errno == ENOTSUP;
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find('\0', at);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue;
        std::string value;
        const bool read = readSized(
            [&](char* Buffer, size_t Size) {
                return F >= 0 ? ::fgetxattr(F, name.c_str(), Buffer, Size)
                              : ::getxattr(Path, name.c_str(), Buffer, Size);
            },
            value);
        if (!read) {
            if (errno == ENODATA)
                continue; // removed in between
            return false;
        }
        Out.emplace(std::move(name), std::move(value));
    }
    return true;
}

// Gives F exactly the attributes Wanted: removes the others (a new file can
// inherit an ACL from its folder) and sets those that differ.
bool SetAttributes(int F, const Attributes& Wanted) {
    Attributes now;
    if (!ReadAttributes(nullptr, F, now))
        return false;
    for (const auto& [name, value] : now)
        if (!Wanted.count(name) && (Injected(testing::Step::Xattr) || ::fremovexattr(F, name.c_str()) != 0))
            return false;
    for (const auto& [name, value] : Wanted) {
        const auto it = now.find(name);
        if (it != now.end() && it->second == value)
            continue;
        if (Injected(testing::Step::Xattr) ||
            ::fsetxattr(F, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

} // namespace linefile::detail

} // namespace rowsmith
