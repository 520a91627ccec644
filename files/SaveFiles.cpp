#include "files/SaveFiles.h"

#include "files/PathText.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace rowsmith {

namespace linefile::detail {

namespace {

std::string randomSuffix() {
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 8> raw{};
    if (::getrandom(raw.data(), raw.size(), GRND_NONBLOCK) != ssize_t(raw.size())) {
        static unsigned counter = 0;
        const auto seed = uint64_t(::getpid()) * 1000003u + ++counter + uint64_t(time(nullptr));
        std::memcpy(raw.data(), &seed, raw.size());
    }
    std::string s;
    for (const unsigned char c : raw)
        s += kDigits[c % (sizeof(kDigits) - 1)];
    return s;
}

} // namespace

// The folder part of Path with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// Where the copy of the old content goes when the file's own folder cannot
// take it: the user's state folder, which outlives a reboot (a temporary
// folder may be emptied at boot, with the only copy of the old content).
// Made on demand, readable only by the user; empty when there is no home.
std::string StateFolder() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty())
            if (const struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
                h = pw->pw_dir;
        if (h.empty())
            return {};
        base = h + "/.local/state";
    }
    std::string folder = base + "/rowsmith";
    // Each missing folder on the way, as the XDG rules say: readable only by the user.
    for (size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1))
        (void)::mkdir(folder.substr(0, folder.find('/', at + 1)).c_str(), 0700);
    return folder + "/";
}

// The path of the open file F, as the kernel names it (/proc/self/fd), when
// that name still leads to F itself; else empty (no /proc, a file whose name
// went, a name cut short).
std::string NameOfOpenFile(int F, const struct stat& Opened) {
    const std::string link = "/proc/self/fd/" + std::to_string(F);
    std::string name(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), name.data(), name.size());
        if (n < 0)
            return {};
        if (size_t(n) < name.size()) { // else it may have been cut short
            name.resize(size_t(n));
            break;
        }
        if (name.size() >= (size_t(1) << 20))
            return {};
        name.resize(name.size() * 2);
    }
    struct stat st {};
    if (name.empty() || name[0] != '/' || ::stat(name.c_str(), &st) != 0 || st.st_dev != Opened.st_dev ||
        st.st_ino != Opened.st_ino)
        return {};
    return name;
}

bool MadeFile::NameLeadsHere() const {
    struct stat named {
    }, held{};
    return IsMade() && ::fstatat(m_folder.get(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(m_file.get(), &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool MadeFile::Remove() {
    if (!IsMade())
        return true;
    // Between the check and the removal only one who may write to the folder
    // can swap the name again, and such a one may remove that file anyway.
    bool gone = true;
    if (NameLeadsHere()) {
        (void)::unlinkat(m_folder.get(), m_name.c_str(), 0);
    } else {
        struct stat st {};
        gone = ::fstatat(m_folder.get(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
    }
    Keep();
    return gone;
}

void MadeFile::Keep() {
    m_file.reset(-1);
    m_folder.reset(-1);
}

// Creates a new file, open for reading and writing, in Folder (ending in a
// slash, or empty for the current folder): a dot, the target's name, a
// random part and Ending. Made gets it, with its full path.
FileError CreateFileIn(const std::string& Folder, const std::string& Name, const char* Ending, mode_t Mode,
                       testing::Step Fault, MadeFile& Made) {
    std::string base = Name;
    if (base.size() > 200)
        base.resize(200);
    Fd folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + base + "." + randomSuffix() + Ending;
        if (Injected(Fault))
            return LastError();
        if (folder.get() < 0) {
            folder.reset(::open(Folder.empty() ? "." : Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder.get() < 0)
                return LastError();
        }
        const int f = ::openat(folder.get(), name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, Mode);
        if (f >= 0) {
            Made.Keep();
            Made.m_file.reset(f);
            Made.m_folder.reset(folder.release());
            Made.m_name = name;
            Made.m_path = AbsolutePath(Folder + name);
            return {};
        }
        if (errno != EEXIST)
            return LastError();
    }
    return FromErrno(EEXIST);
}

void RemoveName(const std::string& Path, int F) {
    const std::string folder = FolderOf(Path);
    const Fd held(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string name = Path.substr(folder.size());
    struct stat named {
    }, open{};
    if (held.get() >= 0 && ::fstatat(held.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(F, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino)
        (void)::unlinkat(held.get(), name.c_str(), 0);
}

void SyncFolder(int F) noexcept {
    try {
        if (Injected(testing::Step::SyncFolder))
            return;
        const Fd folder(::openat(F, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            (void)::fsync(folder.get());
    } catch (...) {
    }
}

} // namespace linefile::detail

} // namespace rowsmith
