// A save changes the content and nothing else: owner, group, mode, hard
// links, extended attributes and ACLs stay, by a rename where that keeps them
// and by a copy and an overwrite in place where it does not; and a save that
// fails leaves the old file or a named, complete copy of it.
#include "files/ErrorText.h"
#include "files/FaultInjection.h"
#include "files/LineFile.h"
#include "files/SafeSave.h"
#include "lines/Progress.h"

#include "tests/support/SaveFolder.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace rowsmith;

namespace fs = std::filesystem;
using linefile::ErrorKind;
using linefile::FileError;
using linefile::testing::Step;

using testtext::slurp;
using testtext::spit;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::map<std::string, std::string> attributesOf(const std::string& Path) {
    std::map<std::string, std::string> out;
    char names[4096];
    const ssize_t n = ::listxattr(Path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = ::getxattr(Path.c_str(), names + at, value, sizeof value);
        out[names + at] = v >= 0 ? std::string(value, size_t(v)) : "(unreadable)";
    }
    return out;
}

// What a save must not change; the inode tells which road it took.
struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    std::map<std::string, std::string> attributes;
};

Identity identityOf(const std::string& Path) {
    struct stat st {};
    EXPECT_EQ(::stat(Path.c_str(), &st), 0) << Path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, st.st_nlink, attributesOf(Path)};
}

// A POSIX access ACL as the kernel keeps it in system.posix_acl_access:
// owner rw, the named user r, owning group r, mask r, others nothing.
std::string aclGivingRead(uid_t User) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t none = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, none}, {0x02, 4, User}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
    std::string blob(4, '\0');
    const uint32_t version = 2;
    std::memcpy(blob.data(), &version, 4);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

// The same as a default ACL of a folder: what files made in it inherit.
std::string defaultAclGivingAll(uid_t User) {
    std::string blob = aclGivingRead(User);
    for (size_t at = 4; at < blob.size(); at += 8)
        blob[at + 2] = 7; // every permission
    return blob;
}

enum class Saver { Self, Nobody };

// Saves Lines to Path in this process, or in a child that has become nobody
// (only root can become nobody). The child reports the error it got.
FileError saveAs(Saver Who, const std::string& Path, const clsStringArray& Lines) {
    if (Who == Saver::Self)
        return linefile::WriteLineFile(Path, Lines, linefile::Codec());
    int fds[2];
    if (::pipe(fds) != 0)
        return {ErrorKind::Io, errno};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int report[2] = {int(ErrorKind::Io), -1};
        std::string kept;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            const FileError e = linefile::WriteLineFile(Path, Lines, linefile::Codec());
            report[0] = int(e.Kind);
            report[1] = e.Errno;
            kept = e.KeptCopy;
        }
        (void)!::write(fds[1], report, sizeof report);
        (void)!::write(fds[1], kept.data(), kept.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    int report[2] = {int(ErrorKind::Io), -2};
    (void)!::read(fds[0], report, sizeof report);
    std::string kept;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        kept.append(buffer, size_t(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    FileError e{ErrorKind(report[0]), report[1]};
    e.KeptCopy = kept;
    return e;
}

const std::string kOld = "old\r\ncontent\r\n";

clsStringArray newDocument() {
    clsStringArray lines;
    for (int i = 0; i < 3000; ++i)
        lines.Push(u"the new content, long enough for many writes");
    return lines;
}

std::string newBytes() {
    std::string bytes;
    EXPECT_FALSE(linefile::EncodeLines(newDocument(), linefile::Codec(), bytes));
    return bytes;
}

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.emplace("rowsmith-save");
        m_dir = m_folder->Dir();
    }
    void TearDown() override {
        linefile::testing::Reset();
        m_folder.reset();
    }
    std::string path(const std::string& Name) const { return m_dir + "/" + Name; }
    std::set<std::string> entries(const std::string& Folder) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path(Folder)))
            names.insert(e.path().filename().string());
        return names;
    }
    static bool root() { return ::geteuid() == 0; }

    std::optional<testtext::SaveFolder> m_folder;
    std::string m_dir;
};

} // namespace

TEST_F(SafeSave, KeepsTheFilesIdentity) {
    enum class Road { Rename, InPlace };
    struct Case {
        const char* name;
        const char* folder; // the file is folder/doc.txt
        bool needsRoot;
        Saver saver;
        Road road;
        std::function<void(const std::string& Folder, const std::string& Doc)> prepare;
    };
    const Case cases[] = {
        {"mode, extended attribute and ACL", "own", false, Saver::Self, Road::Rename,
         [](const std::string&, const std::string& Doc) {
             ASSERT_EQ(::chmod(Doc.c_str(), 0640), 0);
             ASSERT_EQ(::setxattr(Doc.c_str(), "user.origin", "kept", 4, 0), 0);
             const std::string acl = aclGivingRead(kNobody);
             ASSERT_EQ(::setxattr(Doc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
         }},
        {"a second hard link", "linked", false, Saver::Self, Road::InPlace,
         [](const std::string& Folder, const std::string& Doc) {
             ASSERT_EQ(::link(Doc.c_str(), (Folder + "/other.txt").c_str()), 0);
         }},
        {"a folder whose default ACL a new file would inherit", "inherits", false, Saver::Self, Road::Rename,
         [](const std::string& Folder, const std::string& Doc) {
             const std::string acl = defaultAclGivingAll(kNobody);
             ASSERT_EQ(::setxattr(Folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
             ::removexattr(Doc.c_str(), "system.posix_acl_access"); // the old file has none
         }},
        {"another user's file, saved by root", "theirs", true, Saver::Self, Road::Rename,
         [](const std::string&, const std::string& Doc) {
             ASSERT_EQ(::chown(Doc.c_str(), kNobody, kNoGroup), 0);
             ASSERT_EQ(::chmod(Doc.c_str(), 0604), 0);
         }},
        {"a shared file of another owner, saved by a group member", "shared", true, Saver::Nobody,
         Road::InPlace,
         [](const std::string& Folder, const std::string& Doc) {
             ASSERT_EQ(::chmod(Folder.c_str(), 0777), 0);
             ASSERT_EQ(::chown(Doc.c_str(), 0, kNoGroup), 0);
             ASSERT_EQ(::chmod(Doc.c_str(), 0664), 0);
         }},
        {"a folder the user cannot write to", "readonly", true, Saver::Nobody, Road::InPlace,
         [](const std::string& Folder, const std::string& Doc) {
             ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);
             ASSERT_EQ(::chown(Doc.c_str(), kNobody, kNoGroup), 0);
             ASSERT_EQ(::chmod(Doc.c_str(), 0644), 0);
         }},
    };
    const std::string bytes = newBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root()) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        const std::string folder = path(c.folder);
        const std::string doc = folder + "/doc.txt";
        fs::create_directory(folder);
        spit(doc, kOld);
        c.prepare(folder, doc);
        const std::set<std::string> before = entries(c.folder);
        const Identity old = identityOf(doc);

        const FileError e = saveAs(c.saver, doc, newDocument());
        ASSERT_FALSE(e) << int(e.Kind) << " errno " << e.Errno;

        const Identity now = identityOf(doc);
        EXPECT_TRUE(slurp(doc) == bytes) << "doc.txt does not hold the new content";
        EXPECT_EQ(now.uid, old.uid);
        EXPECT_EQ(now.gid, old.gid);
        EXPECT_EQ(now.mode, old.mode);
        EXPECT_EQ(now.links, old.links);
        EXPECT_EQ(now.attributes, old.attributes);
        EXPECT_EQ(now.inode != old.inode, c.road == Road::Rename);
        if (old.links > 1) {
            EXPECT_TRUE(slurp(folder + "/other.txt") == bytes)
                << "the other name does not see the new content";
        }
        EXPECT_EQ(entries(c.folder), before);
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
    }
}

// Where a new file cannot be given the old one's owner, mode or attributes,
// or may not take its name, the save goes in place: the same file, the new
// content, nothing else changed and nothing left behind.
TEST_F(SafeSave, WhatARenameCannotKeepGoesInPlace) {
    struct Case {
        Step step;
        int error;
        bool needsRoot; // for a file whose owner a new file must be given
    };
    const Case cases[] = {
        {Step::CreateTemp, EACCES, false}, {Step::Chown, EPERM, true},   {Step::Xattr, EPERM, false},
        {Step::Xattr, ENOTSUP, false},     {Step::Chmod, EPERM, false},  {Step::Rename, EPERM, false},
        {Step::Rename, EACCES, false},     {Step::Rename, EBUSY, false}, // a file mounted on its name
        {Step::Rename, EXDEV, false},
    };
    const std::string doc = path("doc.txt");
    const std::string bytes = newBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(int(c.step)) + ", " + std::strerror(c.error));
        if (c.needsRoot && !root())
            continue;
        fs::remove(doc);
        spit(doc, kOld);
        ASSERT_EQ(::chmod(doc.c_str(), 0640), 0);
        ASSERT_EQ(::setxattr(doc.c_str(), "user.origin", "kept", 4, 0), 0);
        if (root()) {
            ASSERT_EQ(::chown(doc.c_str(), kNobody, kNoGroup), 0);
        }
        const Identity old = identityOf(doc);
        linefile::testing::FailAt(c.step, c.error);
        const FileError e = linefile::WriteLineFile(doc, newDocument(), linefile::Codec());
        linefile::testing::Reset();
        ASSERT_FALSE(e) << int(e.Kind);
        const Identity now = identityOf(doc);
        EXPECT_TRUE(slurp(doc) == bytes) << "doc.txt does not hold the new content";
        EXPECT_EQ(now.inode, old.inode);
        EXPECT_EQ(now.uid, old.uid);
        EXPECT_EQ(now.gid, old.gid);
        EXPECT_EQ(now.mode, old.mode);
        EXPECT_EQ(now.attributes, old.attributes);
        EXPECT_EQ(entries(""), (std::set<std::string>{"doc.txt", "state", "tmp"}));
    }
}

// Every step of the in-place road failing: before the file is touched the
// old file stays and the copy goes; after that the copy stays, complete, and
// the message names it.
TEST_F(SafeSave, FailuresInPlaceLeaveTheOldFileOrANamedCopy) {
    struct Case {
        Step step;
        int error;
        int times; // the copy is tried beside the file, then in the temporary folder
        ErrorKind kind;
        bool touched;
    };
    const Case cases[] = {
        {Step::OpenOld, EACCES, 1, ErrorKind::PermissionDenied, false},
        {Step::CreateCopy, EIO, 2, ErrorKind::Io, false},
        {Step::CreateCopy, EACCES, 2, ErrorKind::PermissionDenied, false},
        {Step::ReadOld, EIO, 2, ErrorKind::Io, false},
        {Step::WriteCopy, ENOSPC, 2, ErrorKind::NoSpace, false},
        {Step::FsyncCopy, EIO, 2, ErrorKind::Io, false},
        {Step::OpenInPlace, EACCES, 1, ErrorKind::PermissionDenied, false},
        {Step::Reserve, ENOSPC, 1, ErrorKind::NoSpace, false},
        {Step::WriteInPlace, ENOSPC, 1, ErrorKind::NoSpace, true},
        {Step::WriteInPlace, EIO, 1, ErrorKind::Io, true},
        {Step::Truncate, EIO, 1, ErrorKind::Io, true},
        {Step::FsyncInPlace, EIO, 1, ErrorKind::Io, true},
        {Step::CloseInPlace, EDQUOT, 1, ErrorKind::NoSpace, true},
    };
    const std::string doc = path("doc.txt");
    const std::string other = path("other.txt");
    spit(doc, kOld);
    ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0); // a hard link: the save goes in place
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(int(c.step)) + ", " + std::strerror(c.error));
        spit(doc, kOld);
        linefile::testing::LimitTransfers(4096);
        linefile::testing::FailAt(c.step, c.error, c.times);
        const FileError e = linefile::WriteLineFile(doc, newDocument(), linefile::Codec());
        linefile::testing::Reset();
        EXPECT_EQ(e.Kind, c.kind);
        EXPECT_EQ(e.Errno, c.error);
        EXPECT_EQ(identityOf(doc).links, 2u);
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
        if (!c.touched) {
            EXPECT_TRUE(e.KeptCopy.empty());
            EXPECT_EQ(slurp(doc), kOld);
            EXPECT_EQ(entries(""), (std::set<std::string>{"doc.txt", "other.txt", "state", "tmp"}));
            continue;
        }
        ASSERT_FALSE(e.KeptCopy.empty());
        EXPECT_EQ(fs::path(e.KeptCopy).parent_path(), fs::path(m_dir));
        EXPECT_EQ(slurp(e.KeptCopy), kOld);
        EXPECT_EQ(identityOf(e.KeptCopy).mode, 0600u);
        const std::string message = linefile::DescribeError(e, doc, linefile::FileAccess::Writing);
        EXPECT_NE(message.find("「" + e.KeptCopy + "」"), std::string::npos) << message;
        EXPECT_EQ(entries("").size(), 5u);
        fs::remove(e.KeptCopy);
    }
    // A copy that cannot be made beside the file is made in the state
    // folder, and goes once the save is done.
    linefile::testing::FailAt(Step::CreateCopy, ENOSPC);
    ASSERT_FALSE(linefile::WriteLineFile(doc, newDocument(), linefile::Codec()));
    EXPECT_TRUE(slurp(other) == newBytes()) << "the other name does not see the new content";
    EXPECT_EQ(entries(""), (std::set<std::string>{"doc.txt", "other.txt", "state", "tmp"}));
    EXPECT_TRUE(entries("tmp").empty());
    EXPECT_TRUE(entries("state/rowsmith").empty());
}

// A copy that cannot be made anywhere (here: a folder that cannot be written
// to and a state folder that cannot be made) stops the save before the file is touched.
TEST_F(SafeSave, NoRoomForTheCopyStopsTheSave) {
    if (!root())
        GTEST_SKIP() << "needs root to save as another user";
    fs::create_directory(path("ro"));
    const std::string doc = path("ro/doc.txt");
    spit(doc, kOld);
    ASSERT_EQ(::chown(doc.c_str(), kNobody, kNoGroup), 0);
    ::setenv("XDG_STATE_HOME", path("missing").c_str(), 1);
    const FileError e = saveAs(Saver::Nobody, doc, newDocument());
    EXPECT_EQ(e.Kind, ErrorKind::PermissionDenied);
    EXPECT_TRUE(e.KeptCopy.empty());
    EXPECT_EQ(slurp(doc), kOld);
    EXPECT_EQ(entries("ro"), std::set<std::string>{"doc.txt"});
}

// An exception at any step of either road (a failed allocation, or any
// other) is a failure like the others: the file holds its old content, or
// the failure names the complete copy of it; nothing else is left behind,
// and the save no longer counts as under way.
TEST_F(SafeSave, AThrowAtAnyStepIsAFailure) {
    using linefile::testing::Thrown;
    const std::string doc = path("doc.txt");
    const std::string other = path("other.txt");
    const std::string bytes = newBytes();
    for (const bool linked : {false, true}) {
        for (int step = int(Step::OpenTarget); step < int(Step::Count); ++step) {
            for (const Thrown what : {Thrown::BadAlloc, Thrown::Other}) {
                SCOPED_TRACE(std::string(linked ? "in place" : "by rename") + ", step " +
                             std::to_string(step) +
                             (what == Thrown::BadAlloc ? ", bad_alloc" : ", other exception"));
                fs::remove(doc);
                fs::remove(other);
                spit(doc, kOld);
                if (linked) {
                    ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);
                }
                const std::set<std::string> before = entries("");
                linefile::testing::LimitTransfers(4096);
                linefile::testing::ThrowAt(Step(step), what);
                const FileError e = linefile::WriteLineFile(doc, newDocument(), linefile::Codec());
                linefile::testing::Reset();
                EXPECT_FALSE(linefile::SaveUnderWay());
                if (!e) { // a step this road does not take
                    EXPECT_TRUE(slurp(doc) == bytes);
                } else if (e.KeptCopy.empty()) {
                    EXPECT_EQ(e.Kind, what == Thrown::BadAlloc ? ErrorKind::OutOfMemory : ErrorKind::Io);
                    EXPECT_EQ(slurp(doc), kOld);
                } else {
                    EXPECT_TRUE(linked);
                    EXPECT_EQ(fs::path(e.KeptCopy).parent_path(), fs::path(m_dir));
                    EXPECT_EQ(slurp(e.KeptCopy), kOld);
                    fs::remove(e.KeptCopy);
                }
                EXPECT_EQ(entries(""), before);
                EXPECT_TRUE(entries("tmp").empty());
                EXPECT_TRUE(entries("state/rowsmith").empty());
            }
        }
    }
}

// The copy goes to the state folder, named by its full path, when the
// file's folder cannot take it; the state folder is made when missing, and
// is $HOME/.local/state/rowsmith without XDG_STATE_HOME.
TEST_F(SafeSave, TheCopyGoesToTheStateFolder) {
    const std::string doc = path("doc.txt");
    spit(doc, kOld);
    ASSERT_EQ(::link(doc.c_str(), path("other.txt").c_str()), 0);
    fs::create_directory(path("home"));
    const char* home = std::getenv("HOME");
    const std::optional<std::string> oldHome = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("HOME", path("home").c_str(), 1);
    ::unsetenv("XDG_STATE_HOME");
    // The copy cannot be made beside the file; then the write over the file fails.
    linefile::testing::FailAt(Step::CreateCopy, EACCES);
    linefile::testing::FailAt(Step::WriteInPlace, EIO);
    ::chdir(m_dir.c_str());
    const FileError e = linefile::WriteLineFile("doc.txt", newDocument(), linefile::Codec());
    linefile::testing::Reset();
    if (oldHome)
        ::setenv("HOME", oldHome->c_str(), 1);
    else
        ::unsetenv("HOME");
    ::chdir("/");
    ASSERT_EQ(e.Kind, ErrorKind::Io);
    EXPECT_EQ(fs::path(e.KeptCopy).parent_path(), fs::path(path("home/.local/state/rowsmith")));
    EXPECT_EQ(slurp(e.KeptCopy), kOld);
    EXPECT_EQ(identityOf(path("home/.local/state/rowsmith")).mode, 0700u);
    const std::string message = linefile::DescribeError(e, "doc.txt", linefile::FileAccess::Writing);
    EXPECT_NE(message.find("「" + e.KeptCopy + "」"), std::string::npos) << message;
}

namespace {

// Sets a file of /proc/sys/fs for the life of the object; false when it cannot.
class KernelSetting {
public:
    KernelSetting(const char* Name, const char* Value) : m_path(std::string("/proc/sys/fs/") + Name) {
        m_old = slurp(m_path);
        std::ofstream out(m_path);
        out << Value;
        out.close();
        m_set = bool(out) && slurp(m_path).rfind(Value, 0) == 0;
    }
    ~KernelSetting() {
        std::ofstream out(m_path);
        out << m_old;
    }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;
    bool Set() const { return m_set; }

private:
    std::string m_path;
    std::string m_old;
    bool m_set = false;
};

} // namespace

// Another user plants a link (or a file) in a sticky folder open to all:
// the save opens the path as the kernel does, so its protections refuse it
// as they refuse any program, and nothing is written.
TEST_F(SafeSave, TheKernelsLinkRulesApply) {
    if (!root())
        GTEST_SKIP() << "needs root to plant files of another user";
    const std::string shared = path("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = path("victim");
    spit(victim, kOld);
    const std::string link = shared + "/notes.txt";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kNobody, kNoGroup), 0);
    const std::string planted = shared + "/data.txt";
    spit(planted, kOld);
    ASSERT_EQ(::chown(planted.c_str(), kNobody, kNoGroup), 0);
    {
        KernelSetting links("protected_symlinks", "1");
        KernelSetting regular("protected_regular", "1");
        if (!links.Set() || !regular.Set())
            GTEST_SKIP() << "cannot set fs.protected_symlinks and fs.protected_regular here";
        for (const std::string& target : {link, planted}) {
            SCOPED_TRACE(target);
            const FileError e = linefile::WriteLineFile(target, newDocument(), linefile::Codec());
            EXPECT_EQ(e.Kind, ErrorKind::PermissionDenied);
            EXPECT_EQ(linefile::DescribeError(e, target, linefile::FileAccess::Writing),
                      "ファイル「" + target + "」を保存できませんでした。\nアクセスが拒否されました。");
        }
        EXPECT_EQ(slurp(victim), kOld);
        EXPECT_EQ(slurp(planted), kOld);
        EXPECT_EQ(entries("shared"), (std::set<std::string>{"data.txt", "notes.txt"}));
    }
    // Without the protections the kernel follows the link, and so does the save.
    KernelSetting links("protected_symlinks", "0");
    ASSERT_TRUE(links.Set());
    ASSERT_FALSE(linefile::WriteLineFile(link, newDocument(), linefile::Codec()));
    EXPECT_TRUE(slurp(victim) == newBytes());
}

// A name longer than a first guess of its length: the kernel's name of the
// open file is read whole, and the save takes the rename road beside it.
TEST_F(SafeSave, LongNamesAreReadWhole) {
    std::string folder = m_dir;
    for (int i = 0; i < 6; ++i) {
        folder += "/" + std::string(100, char('a' + i));
        fs::create_directory(folder);
    }
    const std::string doc = folder + "/doc.txt";
    spit(doc, kOld);
    const std::string link = path("link.txt");
    ASSERT_EQ(::symlink(doc.c_str(), link.c_str()), 0);
    const ino_t before = identityOf(doc).inode;
    ASSERT_FALSE(linefile::WriteLineFile(link, newDocument(), linefile::Codec()));
    EXPECT_TRUE(slurp(doc) == newBytes());
    EXPECT_NE(identityOf(doc).inode, before) << "not saved by a rename beside the file";
    EXPECT_TRUE(fs::is_symlink(link));
}

// Another program puts a new file in the file's place after the copy was
// made and before the overwrite: the save stops, and neither the new file
// nor the old one (still seen through its other name) is written.
TEST_F(SafeSave, AFileReplacedBetweenCopyAndOverwrite) {
    const std::string doc = path("doc.txt");
    const std::string other = path("other.txt");
    spit(doc, kOld);
    ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0); // the in-place road
    linefile::testing::RunAt(Step::OpenInPlace, [&] {
        spit(path("newer"), "newer content");
        ASSERT_EQ(::rename(path("newer").c_str(), doc.c_str()), 0);
    });
    const FileError e = linefile::WriteLineFile(doc, newDocument(), linefile::Codec());
    EXPECT_EQ(e.Kind, ErrorKind::Replaced);
    EXPECT_TRUE(e.KeptCopy.empty());
    EXPECT_EQ(slurp(doc), "newer content");
    EXPECT_EQ(slurp(other), kOld);
    EXPECT_EQ(entries(""), (std::set<std::string>{"doc.txt", "other.txt", "state", "tmp"}));
    EXPECT_NE(linefile::DescribeError(e, doc, linefile::FileAccess::Writing).find("何も書き込んでいません"),
              std::string::npos);
}

// A file mounted on its own name (as /etc/hosts in a container) cannot be
// renamed over: the save goes in place.
TEST_F(SafeSave, ABindMountedFileIsSavedInPlace) {
    if (!root())
        GTEST_SKIP() << "needs root to mount";
    const std::string source = path("source.txt");
    const std::string target = path("target.txt");
    spit(source, kOld);
    spit(target, "the file under the mount");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In a mount namespace of its own, so that nothing outlives the child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        const FileError e = linefile::WriteLineFile(target, newDocument(), linefile::Codec());
        ::_exit(e ? 1 : slurp(target) == newBytes() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "mounting is not allowed here (unshare -m, mount --bind)";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the save failed; 2: the mounted file does not hold the new content";
    EXPECT_TRUE(slurp(source) == newBytes()) << "the mounted file was not written in place";
    EXPECT_EQ(slurp(target), "the file under the mount");
    EXPECT_EQ(entries(""), (std::set<std::string>{"source.txt", "state", "target.txt", "tmp"}));
}

// A link that leads nowhere yet: the save makes its file, as the kernel
// would for any program, and a failed save removes it again; but never a
// file that another program made there, before the save opened the name or
// after the save made its file.
TEST_F(SafeSave, ALinkThatLeadsNowhere) {
    const std::string link = path("link.txt");
    const std::string made = path("made.txt");
    ASSERT_EQ(::symlink("made.txt", link.c_str()), 0);
    const struct {
        const char* name;
        Step at; // when the other program makes its file
        bool other;
    } cases[] = {
        {"nobody else", Step::Write, false},
        {"another program's file, made before the save opened it", Step::OpenTarget, true},
        {"another program's file, put in place of the one the save made", Step::Write, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(made);
        if (c.other)
            linefile::testing::RunAt(c.at, [&] {
                spit(path("theirs"), "another program's file");
                ASSERT_EQ(::rename(path("theirs").c_str(), made.c_str()), 0);
            });
        linefile::testing::FailAt(Step::Write, ENOSPC);
        EXPECT_EQ(linefile::WriteLineFile(link, newDocument(), linefile::Codec()).Kind, ErrorKind::NoSpace);
        linefile::testing::Reset();
        if (c.other) {
            EXPECT_EQ(slurp(made), "another program's file");
            EXPECT_EQ(entries(""), (std::set<std::string>{"link.txt", "made.txt", "state", "tmp"}));
        } else {
            EXPECT_EQ(entries(""), (std::set<std::string>{"link.txt", "state", "tmp"}));
        }
    }
    fs::remove(made);
    ASSERT_FALSE(linefile::WriteLineFile(link, newDocument(), linefile::Codec()));
    EXPECT_TRUE(slurp(made) == newBytes());
    EXPECT_TRUE(fs::is_symlink(link));
}

// Another program that may write to the file's folder swaps a file the save
// made (the copy of the old content, the new file before its rename) for a
// link to a file of the user's. The save reads, writes and removes its own
// files only through what it opened: the link is neither followed nor
// removed, the file it leads to is neither read nor changed, and the save
// names the name that was taken. In place, a cancel puts the old content
// back from the copy the save holds, and a failure names a copy that is one,
// made anew; where none can be made, the old content goes back into the file.
TEST_F(SafeSave, ItsOwnFilesAreReachedOnlyThroughWhatItOpened) {
    enum class Then { Done, Cancelled, Failed, FailedWithoutRoom };
    struct Case {
        const char* name;
        const char* made; // the ending of the file taken: ".orig" the copy, ".tmp" the new file
        Step takenAt;     // the step at which it is taken
        Then then;
        Step failAt; // for the failures
        ErrorKind kind;
    };
    const Case cases[] = {
        {"the copy, then the save ends", ".orig", Step::WriteInPlace, Then::Done, Step::Count,
         ErrorKind::None},
        {"the copy, then a cancel", ".orig", Step::WriteInPlace, Then::Cancelled, Step::Count,
         ErrorKind::Cancelled},
        {"the copy, then a failure", ".orig", Step::WriteInPlace, Then::Failed, Step::Truncate,
         ErrorKind::Io},
        {"the copy, then a failure, and no room for a new copy", ".orig", Step::WriteInPlace,
         Then::FailedWithoutRoom, Step::Truncate, ErrorKind::Io},
        {"the new file, then the save ends", ".tmp", Step::Write, Then::Done, Step::Count,
         ErrorKind::NameTaken},
        {"the new file, then a cancel", ".tmp", Step::Write, Then::Cancelled, Step::Count,
         ErrorKind::Cancelled},
        {"the new file, then a failure", ".tmp", Step::Write, Then::Failed, Step::Fsync, ErrorKind::Io},
    };
    const std::string doc = path("doc.txt");
    const std::string other = path("other.txt");
    const std::string secret = path("secret");
    const std::string mine = "the user's own secret\r\n";
    const std::string bytes = newBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(doc);
        fs::remove(other);
        spit(doc, kOld);
        const bool inPlace = std::string(c.made) == ".orig";
        if (inPlace) {
            ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);
        }
        spit(secret, mine);
        const struct timespec past[2] = {{978307200, 0}, {978307200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, secret.c_str(), past, 0), 0);

        std::string taken; // the name the other program took
        Progress p;
        linefile::testing::RunAt(c.takenAt, [&] {
            for (const auto& e : fs::directory_iterator(m_dir)) {
                const std::string name = e.path().filename().string();
                if (name.rfind(".doc.txt.", 0) == 0 && name.size() > std::strlen(c.made) &&
                    name.compare(name.size() - std::strlen(c.made), std::string::npos, c.made) == 0)
                    taken = e.path().string();
            }
            ASSERT_FALSE(taken.empty()) << "no file of the save's in the folder";
            ASSERT_EQ(::unlink(taken.c_str()), 0);
            ASSERT_EQ(::symlink(secret.c_str(), taken.c_str()), 0);
            if (c.then == Then::Cancelled)
                p.Cancel();
            if (c.then == Then::FailedWithoutRoom) // beside the file and in the state folder
                linefile::testing::FailAt(Step::CreateCopy, ENOSPC, 2);
        });
        if (c.then == Then::Failed || c.then == Then::FailedWithoutRoom)
            linefile::testing::FailAt(c.failAt, EIO);
        linefile::testing::LimitTransfers(4096);
        const FileError e = linefile::WriteLineFile(doc, newDocument(), linefile::Codec(), &p);
        linefile::testing::Reset();

        EXPECT_EQ(e.Kind, c.kind);
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(e.Foreign, taken);
        EXPECT_TRUE(fs::is_symlink(taken)) << "the link planted was removed";
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(taken, ec), fs::path(secret));
        EXPECT_EQ(slurp(secret), mine);
        struct stat st {};
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, past[1].tv_sec) << "the file the link leads to was written";
        const std::string now = slurp(doc);
        EXPECT_EQ(now.find("secret"), std::string::npos) << "what the link leads to went into the file";
        if (c.then == Then::Done && inPlace) {
            EXPECT_TRUE(now == bytes) << "doc.txt does not hold the new content";
        } else if (c.then != Then::Failed || !inPlace) {
            EXPECT_EQ(now, kOld);
            EXPECT_TRUE(e.KeptCopy.empty());
        } else {
            ASSERT_FALSE(e.KeptCopy.empty());
            EXPECT_NE(e.KeptCopy, taken);
            EXPECT_FALSE(fs::is_symlink(e.KeptCopy));
            EXPECT_EQ(slurp(e.KeptCopy), kOld);
            EXPECT_EQ(identityOf(e.KeptCopy).mode, 0600u);
            const std::string message = linefile::DescribeError(e, doc, linefile::FileAccess::Writing);
            EXPECT_NE(message.find("「" + e.KeptCopy + "」"), std::string::npos) << message;
            EXPECT_NE(message.find("「" + taken + "」"), std::string::npos) << message;
            fs::remove(e.KeptCopy);
        }
        if (inPlace) {
            EXPECT_EQ(slurp(other), now) << "the file's two names differ";
        }
        std::set<std::string> expected{"doc.txt", "secret", "state", "tmp",
                                       fs::path(taken).filename().string()};
        if (inPlace)
            expected.insert("other.txt");
        EXPECT_EQ(entries(""), expected);
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
        fs::remove(taken);
    }
}
