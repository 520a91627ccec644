// Hostile and faulty files for ReadLineFile and WriteLineFile: what no user
// means to open or save onto, and disks that fail under a save. Every read
// that fails leaves the list it was given as it was; every save that fails
// leaves the old file byte for byte and no temporary file beside it.
#include "files/FaultInjection.h"
#include "files/LineFile.h"
#include "lines/clsStringArray.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace rowsmith;

#if defined(__SANITIZE_ADDRESS__)
// Set to 1 under AddressSanitizer. The tests that need a failing operator new to throw skip
// themselves when it is 1.
#define RS_ASAN 1
#else
#define RS_ASAN 0
#endif

namespace fs = std::filesystem;
using linefile::ErrorKind;
using linefile::FileError;
using linefile::testing::Step;

namespace {

const linefile::Codec Utf8("UTF-8");

// Opens at the end so that tellg gives the size. It returns "(no such file)" rather than "" so
// that a missing file never compares equal to an empty one.
std::string Slurp(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary | std::ios::ate);
    if (!in)
        return "(no such file)";
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Truncates the file, so the path holds exactly these bytes afterwards.
void Spit(const std::string& Path, std::string_view Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// The bytes the format writes for a file it read: CRs gone, LF as CR LF.
std::string Normalised(std::string_view Bytes) {
    std::string out;
    // Reserves an extra eighth for the CRs that get added, for example 90 bytes for 80. This is
    // only a hint: the string still grows if there are more LFs than that.
    out.reserve(Bytes.size() + Bytes.size() / 8);
    for (const char c : Bytes) {
        if (c == '\n')
            out += "\r\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Copies each line out of its view, so the result stays valid after the list changes.
std::vector<std::u16string> Contents(const clsStringArray& L) {
    std::vector<std::u16string> v;
    for (int32_t i = 0; i < L.GetSize(); ++i)
        v.emplace_back(L.View(i));
    return v;
}

clsStringArray OldDocument() {
    clsStringArray l;
    l.Push(u"the old document");
    l.Push(u"second line");
    return l;
}

// Must match OldDocument line for line. Every failed read compares against this to show the list
// it was given was left unchanged.
const std::vector<std::u16string> OldLines = {u"the old document", u"second line"};

// The tests compare kinds as strings, so a failing EXPECT prints a name rather than a number. The
// fallback after the switch covers values that are not listed enumerators.
std::string KindName(ErrorKind K) {
    switch (K) {
    case ErrorKind::None:
        return "None";
    case ErrorKind::NotFound:
        return "NotFound";
    case ErrorKind::IsDirectory:
        return "IsDirectory";
    case ErrorKind::NotRegularFile:
        return "NotRegularFile";
    case ErrorKind::PermissionDenied:
        return "PermissionDenied";
    case ErrorKind::ReadOnlyFileSystem:
        return "ReadOnlyFileSystem";
    case ErrorKind::NoSpace:
        return "NoSpace";
    case ErrorKind::OutOfMemory:
        return "OutOfMemory";
    case ErrorKind::NoRoom:
        return "NoRoom";
    case ErrorKind::TooManyLines:
        return "TooManyLines";
    case ErrorKind::Unencodable:
        return "Unencodable";
    case ErrorKind::Io:
        return "Io";
    case ErrorKind::Cancelled:
        return "Cancelled";
    case ErrorKind::Replaced:
        return "Replaced";
    case ErrorKind::NameTaken:
        return "NameTaken";
    }
    return "kind " + std::to_string(static_cast<int>(K));
}

// Runs Body in a child process and gives back what it reports: "" when all
// went well, "SKIP: why" when the case cannot run here, else the failure.
std::string InChild(const std::function<std::string()>& Body) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    // Flushes stdio before the fork. Otherwise output still in a buffer would be written once by
    // the parent and once more by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    // The child runs Body in its own process, so setrlimit, unshare and mount change only the
    // child. An exception is turned into a message instead of escaping past the fork.
    if (pid == 0) {
        close(fds[0]);
        std::string message;
        try {
            message = Body();
        } catch (const std::exception& e) {
            message = std::string("exception: ") + e.what();
        }
        (void)!write(fds[1], message.data(), message.size());
        // _exit skips the atexit handlers and static destructors, which belong to the parent. A
        // message that is empty or starts with "SKIP:" exits with 0.
        _exit(message.empty() || message.rfind("SKIP:", 0) == 0 ? 0 : 1);
    }
    // The parent closes its own write end first. Otherwise read would never see end-of-file once
    // the child exits.
    close(fds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that died without a message, for example from a signal or a crash, is reported
    // through its raw wait status.
    if (message.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        message = "child ended abnormally, status " + std::to_string(status);
    return message;
}

// Takes __VA_ARGS__ so that a lambda containing commas passes through as one argument. A child
// message starting with "SKIP:" turns into a skipped test rather than a failure.
#define EXPECT_CHILD_OK(...)                                                                                 \
    do {                                                                                                     \
        const std::string childMessage = InChild(__VA_ARGS__);                                               \
        if (childMessage.rfind("SKIP:", 0) == 0)                                                             \
            GTEST_SKIP() << childMessage;                                                                    \
        EXPECT_EQ(childMessage, "");                                                                         \
    } while (false)

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears any fault injection left by an earlier test before this one starts.
        linefile::testing::Reset();
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder with owner-only
        // access.
        char tmpl[] = "/tmp/rowsmith-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        linefile::testing::Reset();
        std::error_code ec;
        // Adds owner permissions back before deleting, because tests that chmod a folder to 0555
        // would otherwise stop remove_all from emptying it.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& Name) const { return dir_ + "/" + Name; }
    // Sorted, so the comparisons do not depend on the order the file system lists entries in.
    std::vector<std::string> Entries(const std::string& Folder = {}) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder.empty() ? dir_ : Folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

// ---------------------------------------------------------------------------
// Contents no text editor expects

TEST_F(Hostile, BinaryAndInvalidTextSurviveOpenAndSave) {
    std::string everyByte;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            everyByte += static_cast<char>(b);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"NUL bytes", std::string("\0\0a\0\n\0b\r\n\0", 10)},
        {"every byte value", everyByte},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF\xC1\xBF\n"},
        {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xA0\xBD\xED\xB8\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80\xF8\x88\x80\x80\x80\xFF\xFE"},
        {"lone continuation bytes", "\x80\x81\xBF a \x80\n\xBF"},
        {"cut-off sequences at the end", "ok \xE2\x82"},
        {"cut-off four-byte sequence", "\xF0\x9F\x98"},
        {"cut by a line end", "\xE2\x82\n\xAC\xF0\x9F\r\n\x98\x80"},
        {"escape range written as UTF-8", "\xED\xB2\x80\xED\xB3\xBF"},
        {"valid text among invalid", "\xE3\x81\x82\xFF\xF0\x9F\x98\x80\xC3\xA9\xC3"},
        {"only CRs", "\r\r\r"},
        {"byte order marks", "\xEF\xBB\xBF\xFF\xFE\xFE\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* charset : {"UTF-8", "ISO-8859-1"}) {
            SCOPED_TRACE(charset);
            const linefile::Codec codec(charset);
            Spit(Path("in"), c.bytes);
            clsStringArray lines = OldDocument();
            linefile::Codec readIn;
            // readIn receives the form the file was read in, and the save below uses it.
            ASSERT_FALSE(linefile::ReadLineFile(Path("in"), codec, lines, &readIn));
            const std::string expected = Normalised(c.bytes);
            // The expected count is one line more than the number of LFs. The exception is a file
            // that holds no byte other than CR, which gives zero lines: "only CRs" gives 0, and
            // "NUL bytes" with its two LFs gives 3.
            const auto lfs = std::count(c.bytes.begin(), c.bytes.end(), '\n');
            const bool noText = c.bytes.find_first_not_of('\r') == std::string::npos;
            EXPECT_EQ(lines.GetSize(), noText ? 0 : lfs + 1);
            for (int32_t i = 0; i < lines.GetSize(); ++i)
                EXPECT_EQ(lines.Element(i).find_first_of(u"\r\n"), std::u16string::npos);
            ASSERT_FALSE(linefile::WriteLineFile(Path("out"), lines, readIn));
            // Byte for byte the normalised input, so no invalid byte is lost in either charset.
            EXPECT_EQ(Slurp(Path("out")), expected);
        }
    }
}

TEST_F(Hostile, HundredMegabyteLine) {
    constexpr size_t kSize = size_t(100) << 20;
    std::string bytes(kSize, 'x');
    bytes.replace(0, 2, "\xC3\xA9");                 // é
    bytes.replace(kSize / 2 - 1, 3, "\xE2\x82\xAC"); // € across the middle
    bytes.replace(kSize - 4, 4, "\xF0\x9F\x98\xFF"); // a cut-off sequence at the end
    Spit(Path("big"), bytes);

    clsStringArray lines;
    ASSERT_FALSE(linefile::ReadLineFile(Path("big"), Utf8, lines));
    ASSERT_EQ(lines.GetSize(), 1);
    const LineView line = lines.View(0);
    // Each byte is one unit except these: é loses one unit (2 bytes to 1), € loses two (3 bytes to
    // 1), and the four bytes cut off at the end become four escapes and lose nothing. That gives
    // kSize - 3.
    EXPECT_EQ(line.size(), kSize - 3); // é and € take one unit each, the last four bytes four escapes
    EXPECT_EQ(line.substr(0, 2), u"\u00E9x");
    EXPECT_EQ(line.substr(line.size() - 4), (std::u16string{0xDCF0, 0xDC9F, 0xDC98, 0xDCFF}));

    // Saves over the very file that was read.
    ASSERT_FALSE(linefile::WriteLineFile(Path("big"), lines, Utf8));
    lines.InitSize(0);
    const std::string back = Slurp(Path("big"));
    EXPECT_EQ(back.size(), bytes.size());
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print 100 MiB of bytes.
    EXPECT_TRUE(back == bytes);
}

TEST_F(Hostile, TenMillionEmptyLines) {
    constexpr size_t kCount = 10'000'000;
    Spit(Path("lfs"), std::string(kCount, '\n'));
    clsStringArray lines;
    ASSERT_FALSE(linefile::ReadLineFile(Path("lfs"), Utf8, lines));
    // 10 million LFs separate 10 million plus one empty lines, so index kCount is the last line
    // that exists.
    ASSERT_EQ(lines.GetSize(), static_cast<int32_t>(kCount + 1));
    EXPECT_TRUE(lines.View(0).empty());
    EXPECT_TRUE(lines.View(static_cast<int32_t>(kCount / 2)).empty());
    EXPECT_TRUE(lines.View(static_cast<int32_t>(kCount)).empty());
    EXPECT_FALSE(lines.IsExist(static_cast<int32_t>(kCount + 1)));

    ASSERT_FALSE(linefile::WriteLineFile(Path("lfs"), lines, Utf8));
    const std::string back = Slurp(Path("lfs"));
    // Each line end is written as CR LF and nothing follows the last empty line, so the size is
    // exactly 2 × kCount.
    ASSERT_EQ(back.size(), 2 * kCount);
    size_t bad = 0;
    for (size_t i = 0; i < back.size(); i += 2)
        bad += back[i] != '\r' || back[i + 1] != '\n';
    EXPECT_EQ(bad, 0u);
}

// ---------------------------------------------------------------------------
// A file that changes while it is read. Whatever the timing, the lines read
// are what the file held at some point of the read: a prefix of the final
// file when it grows, a prefix of the old one when it shrinks, all of the old
// one when its name is taken away or reused (the open file stays readable).

std::string NumberedLines(int From, int To) {
    // Writes "line i\n" for each i from From up to but not including To.
    std::string s;
    for (int i = From; i < To; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// A file ending in LF gives an empty last line, so joining with LF and no trailing separator
// rebuilds the file's bytes exactly. That is what lets the result be compared as a prefix of the
// file.
std::string Joined(const clsStringArray& L) {
    std::string s;
    for (int32_t i = 0; i < L.GetSize(); ++i) {
        if (i)
            s += '\n';
        for (const char16_t u : L.Element(i))
            s += static_cast<char>(u); // ASCII only here
    }
    return s;
}

TEST_F(Hostile, FileChangesWhileItIsRead) {
    const std::string original = NumberedLines(0, 40000); // about 0.4 MB
    // A file of about 0.4 MB is read in many transfers, which gives the other thread many chances
    // to act between them.
    linefile::testing::LimitTransfers(509);               // many small reads
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Grows.
        {
            Spit(Path("f"), original);
            std::atomic<bool> stop{false};
            // Appends ten numbered lines per write, up to 400 writes, and stops once the read has
            // ended. Numbering from 100000 keeps the appended lines distinct from the original
            // ones.
            std::thread appender([&] {
                const int f = open(Path("f").c_str(), O_WRONLY | O_APPEND);
                for (int i = 0; i < 400 && !stop; ++i) {
                    const std::string chunk = NumberedLines(100000 + i * 10, 100000 + i * 10 + 10);
                    (void)!write(f, chunk.data(), chunk.size());
                }
                close(f);
            });
            clsStringArray lines = OldDocument();
            const FileError e = linefile::ReadLineFile(Path("f"), Utf8, lines);
            stop = true;
            appender.join();
            ASSERT_FALSE(e);
            const std::string got = Joined(lines);
            const std::string final = Slurp(Path("f"));
            // Appending only adds bytes, so the lines read cover at least the whole original, and
            // they must be a prefix of whatever the file holds at the end.
            EXPECT_GE(got.size(), original.size());
            EXPECT_EQ(final.compare(0, got.size(), got), 0);
        }
        // Shrinks.
        {
            Spit(Path("f"), original);
            // Cuts the file to a third at some moment during the read. Anything from that third up
            // to the whole original may be read, as long as it is a prefix of the original.
            std::thread cutter(
                [&] { (void)!truncate(Path("f").c_str(), static_cast<off_t>(original.size() / 3)); });
            clsStringArray lines = OldDocument();
            const FileError e = linefile::ReadLineFile(Path("f"), Utf8, lines);
            cutter.join();
            ASSERT_FALSE(e);
            const std::string got = Joined(lines);
            EXPECT_EQ(original.compare(0, got.size(), got), 0);
        }
        // Vanishes, or is replaced by another file under the same name.
        for (const bool replace : {false, true}) {
            Spit(Path("f"), original);
            Spit(Path("other"), "another file\n");
            // Either removes the name, or renames the other file over it while the read may
            // already hold the old file open.
            std::thread remover([&] {
                if (replace)
                    (void)!rename(Path("other").c_str(), Path("f").c_str());
                else
                    (void)!unlink(Path("f").c_str());
            });
            clsStringArray lines = OldDocument();
            const FileError e = linefile::ReadLineFile(Path("f"), Utf8, lines);
            remover.join();
            // If the name went before the open, the result is NotFound and the old lines stay.
            // Otherwise the open file gives the whole original, or, when the name was replaced
            // first, the other file.
            if (e) {
                EXPECT_EQ(e.Kind, ErrorKind::NotFound);
                EXPECT_EQ(Contents(lines), OldLines);
            } else {
                const std::string got = Joined(lines);
                EXPECT_TRUE(got == original || (replace && got == "another file\n")) << got.substr(0, 40);
            }
            (void)!unlink(Path("other").c_str());
        }
    }
}

// ---------------------------------------------------------------------------
// Paths that are not regular files

TEST_F(Hostile, PathsThatAreNotFiles) {
    fs::create_directory(Path("folder"));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Path("socket").c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Spit(Path("file"), "a file\n");

    // Reading a missing file is NotFound, but saving to it creates it (None), which is why
    // "missing" shows up in the listing at the end. A regular file used as a folder, whether with
    // a trailing slash or a name inside, is NotFound for both reading and writing.
    const struct {
        std::string path;
        ErrorKind read;
        ErrorKind write;
    } cases[] = {
        {Path("folder"), ErrorKind::IsDirectory, ErrorKind::IsDirectory},
        {Path("fifo"), ErrorKind::NotRegularFile, ErrorKind::NotRegularFile},
        {Path("socket"), ErrorKind::NotRegularFile, ErrorKind::NotRegularFile},
        {"/dev/null", ErrorKind::NotRegularFile, ErrorKind::NotRegularFile},
        {"/dev/zero", ErrorKind::NotRegularFile, ErrorKind::NotRegularFile},
        {Path("missing"), ErrorKind::NotFound, ErrorKind::None},
        {Path("missing/file"), ErrorKind::NotFound, ErrorKind::NotFound},
        {Path("file/"), ErrorKind::NotFound, ErrorKind::NotFound},
        {Path("file/inside"), ErrorKind::NotFound, ErrorKind::NotFound},
        {"", ErrorKind::NotFound, ErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Opening a FIFO with no writer blocks on open. The five-second bound requires every call
        // here to return promptly instead of waiting.
        const auto start = std::chrono::steady_clock::now();
        clsStringArray lines = OldDocument();
        const FileError r = linefile::ReadLineFile(c.path, Utf8, lines);
        EXPECT_EQ(KindName(r.Kind), KindName(c.read));
        EXPECT_EQ(Contents(lines), OldLines);
        // Writes OldDocument back to each path. Only the "missing" case succeeds.
        const FileError w = linefile::WriteLineFile(c.path, lines, Utf8);
        EXPECT_EQ(KindName(w.Kind), KindName(c.write));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    close(s);
    EXPECT_EQ(Slurp(Path("file")), "a file\n");
    const auto names = Entries();
    // Only the file created for "missing" is new: no save left a temporary file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "file", "folder", "missing", "socket"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
}

TEST_F(Hostile, SymbolicLinkLoop) {
    ASSERT_EQ(symlink("b", Path("a").c_str()), 0);
    ASSERT_EQ(symlink("a", Path("b").c_str()), 0);
    clsStringArray lines = OldDocument();
    // Both links in the loop point at each other, so neither the read nor the write can reach a
    // file. Both fail, and the only entries left are the two links.
    EXPECT_TRUE(linefile::ReadLineFile(Path("a"), Utf8, lines));
    EXPECT_EQ(Contents(lines), OldLines);
    EXPECT_TRUE(linefile::WriteLineFile(Path("a"), lines, Utf8));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b"}));
}

// ---------------------------------------------------------------------------
// Files too big for memory or for the list

// A sparse file of 4 TiB: the reader must give up on the memory, not read.
TEST_F(Hostile, FileLargerThanMemory) {
    if (RS_ASAN)
        GTEST_SKIP() << "ASan ends the process on a failed operator new instead of throwing";
    {
        const int f = open(Path("huge").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(f, 0);
        // ftruncate makes the file 4 TiB long without writing any data to it.
        const bool sized = ftruncate(f, off_t(4) << 40) == 0;
        close(f);
        if (!sized)
            GTEST_SKIP() << "this file system holds no 4 TiB sparse file";
    }
    EXPECT_CHILD_OK([&]() -> std::string {
        // Whatever the machine's overcommit policy, no 4 TiB allocation may
        // succeed; nor has the disk that much room.
        const rlimit limit{rlim_t(8) << 30, rlim_t(8) << 30};
        // Caps the child's address space at 8 GiB. The read has to report NoRoom, the kind used
        // when neither memory nor disk is enough, and leave the old lines.
        setrlimit(RLIMIT_AS, &limit);
        clsStringArray lines = OldDocument();
        const FileError e = linefile::ReadLineFile(Path("huge"), Utf8, lines);
        if (e.Kind != ErrorKind::NoRoom)
            return "expected NoRoom, got " + KindName(e.Kind);
        if (Contents(lines) != OldLines)
            return "the old document changed";
        return "";
    });
}

// The first field of statm is the program's total size in pages, which is multiplied by the page
// size.
size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Memory that runs out half-way: while the text of a file is decoded; and
// while a document is encoded for a save.
TEST_F(Hostile, MemoryRunsOutHalfWay) {
    if (RS_ASAN)
        GTEST_SKIP() << "ASan ends the process on a failed operator new instead of throwing";
    if (testtext::underEmulator())
        GTEST_SKIP() << "an address-space limit binds the emulator as well as the program";
    // 96 MiB of bytes becomes 192 MiB as 16-bit text, more than the 150 MiB of room the child gets
    // above what it already uses.
    Spit(Path("file"), std::string(size_t(96) << 20, 'x'));
    Spit(Path("old"), "old file\r\n");
    EXPECT_CHILD_OK([&]() -> std::string {
        clsStringArray lines = OldDocument();
        // Room for the bytes, not for their 16-bit text.
        const rlim_t cap = AddressSpaceInUse() + (size_t(150) << 20);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        const FileError e = linefile::ReadLineFile(Path("file"), Utf8, lines);
        if (e.Kind != ErrorKind::OutOfMemory)
            return "read: expected OutOfMemory, got " + KindName(e.Kind);
        if (Contents(lines) != OldLines)
            return "read: the old document changed";
        return "";
    });
    EXPECT_CHILD_OK([&]() -> std::string {
        clsStringArray lines;
        // The 128 MiB line is allocated before the cap is set. The remaining 32 MiB is less than
        // the 64 MiB that ISO-8859-1 needs to encode the whole document first.
        lines.Push(std::u16string(size_t(64) << 20, u'x'));
        const rlim_t cap = AddressSpaceInUse() + (size_t(32) << 20);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        // UTF-8 is encoded piece by piece as it is written; other sets whole, first.
        const FileError e = linefile::WriteLineFile(Path("old"), lines, linefile::Codec("ISO-8859-1"));
        if (e.Kind != ErrorKind::OutOfMemory)
            return "write: expected OutOfMemory, got " + KindName(e.Kind);
        if (Slurp(Path("old")) != "old file\r\n")
            return "write: the old file changed";
        return "";
    });
    // Neither the failed read nor the failed save left any file beside the two it was given.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "old"}));
}

// The real limit, 2147483646 lines, needs a 2 GiB file; a lowered one shows the rule.
TEST_F(Hostile, MoreLinesThanTheListCounts) {
    // Lines are LFs plus one, and CRs do not count. "a\nb\nc" is 3 lines and fits a limit of 3,
    // while "a\nb\nc\n" is 4 and is refused. "\r\r\r\n\r" has one LF, so it is 2 lines and fits a
    // limit of 2.
    const struct {
        size_t limit;
        std::string bytes;
        bool refused;
    } cases[] = {
        {3, "a\nb\nc", false}, {3, "a\nb\nc\n", true},    {3, "\n\n", false},
        {3, "\n\n\n", true},   {3, "\r\n\r\n\r\n", true}, {1, "", false},
        {1, "abc", false},     {1, "\n", true},           {2, "\r\r\r\n\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " lines, file \"" + c.bytes + "\"");
        linefile::testing::LimitLines(c.limit);
        Spit(Path("f"), c.bytes);
        clsStringArray lines = OldDocument();
        const FileError e = linefile::ReadLineFile(Path("f"), Utf8, lines);
        if (c.refused) {
            EXPECT_EQ(KindName(e.Kind), "TooManyLines");
            EXPECT_EQ(Contents(lines), OldLines);
        } else {
            EXPECT_FALSE(e);
            // An accepted file never gives more lines than the lowered limit.
            EXPECT_LE(static_cast<size_t>(lines.GetSize()), c.limit);
        }
    }
}

// ---------------------------------------------------------------------------
// Saves that fail

class HostileSave : public Hostile {
protected:
    void SetUp() override {
        Hostile::SetUp();
        old_ = "old file\r\nkept as it is\r\n";
        Spit(Path("target"), old_);
        // Mode 0640 is checked after every failed save, so a save that fails must keep the mode as
        // well as the bytes.
        ASSERT_EQ(chmod(Path("target").c_str(), 0640), 0);
    }
    // The old file is there byte for byte with its mode, and nothing beside it.
    void ExpectOldFileIntact() {
        EXPECT_EQ(Slurp(Path("target")), old_);
        struct stat st {};
        ASSERT_EQ(stat(Path("target").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
    }
    // 2000 lines of 37 characters, written with CR LF between them, come to 77998 bytes. That is
    // more than the 64 KiB disk below and more than one 4096-byte transfer.
    static clsStringArray NewDocument() {
        clsStringArray l;
        for (int i = 0; i < 2000; ++i)
            l.Push(u"a new line that replaces the old file");
        return l;
    }

    std::string old_;
};

TEST_F(HostileSave, EveryStepThatFails) {
    const struct {
        Step step;
        int error;
        ErrorKind kind;
    } cases[] = {
        {Step::CreateTemp, EROFS, ErrorKind::ReadOnlyFileSystem}, // read-only folder
        {Step::CreateTemp, ENOSPC, ErrorKind::NoSpace},           // no inode left
        {Step::CreateTemp, ENOENT, ErrorKind::NotFound},          // the folder vanished
        {Step::Write, ENOSPC, ErrorKind::NoSpace},                // full disk
        {Step::Write, EDQUOT, ErrorKind::NoSpace},
        {Step::Write, EIO, ErrorKind::Io},
        {Step::Fsync, ENOSPC, ErrorKind::NoSpace}, // delayed allocation fails at the flush
        {Step::Fsync, EIO, ErrorKind::Io},
        {Step::Close, EDQUOT, ErrorKind::NoSpace}, // network file systems report late
        {Step::Rename, ENOENT, ErrorKind::NotFound},
        {Step::Rename, EROFS, ErrorKind::ReadOnlyFileSystem}, // remounted read-only meanwhile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.error)) + " at step " +
                     std::to_string(static_cast<int>(c.step)));
        // Clears the previous case's fault, so only this case's step fails.
        linefile::testing::Reset();
        // At 4096 per transfer, the roughly 78 KB document takes about twenty writes.
        linefile::testing::LimitTransfers(4096); // several writes, the fault in the first
        linefile::testing::FailAt(c.step, c.error);
        const FileError e = linefile::WriteLineFile(Path("target"), NewDocument(), Utf8);
        EXPECT_EQ(KindName(e.Kind), KindName(c.kind));
        // The error number is passed through unchanged, not only its kind.
        EXPECT_EQ(e.Errno, c.error);
        ExpectOldFileIntact();
    }
    // With the faults gone the same save goes through.
    linefile::testing::Reset();
    ASSERT_FALSE(linefile::WriteLineFile(Path("target"), NewDocument(), Utf8));
    EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
}

TEST_F(HostileSave, FolderThatVanished) {
    fs::create_directory(Path("gone"));
    fs::remove(Path("gone"));
    const FileError e = linefile::WriteLineFile(Path("gone/file"), NewDocument(), Utf8);
    EXPECT_EQ(KindName(e.Kind), "NotFound");
    ExpectOldFileIntact();
}

// A small disk that really fills, and a really read-only one: tmpfs mounts in
// a private mount namespace of a child process (needs the right to mount;
// without it the cases above cover the same paths through the fault seam).
TEST_F(HostileSave, RealFullAndReadOnlyDisks) {
    EXPECT_CHILD_OK([&]() -> std::string {
        // A private mount namespace keeps the tmpfs invisible outside the child. Remounting / as
        // MS_PRIVATE stops the mount from propagating back to the host.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "SKIP: no private mount namespace (needs CAP_SYS_ADMIN)";
        const std::string disk = Path("disk");
        fs::create_directory(disk);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return "SKIP: cannot mount a tmpfs";
        const std::string target = disk + "/file";
        const std::string old = "old file\r\nkept\r\n";
        Spit(target, old);
        const auto entries = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(disk))
                names.push_back(e.path().filename().string());
            return names;
        };

        // Full: 2000 lines of 37 characters do not fit in 64 KiB.
        FileError e = linefile::WriteLineFile(target, NewDocument(), Utf8);
        if (e.Kind != ErrorKind::NoSpace)
            return "full disk: expected NoSpace, got " + KindName(e.Kind);
        if (Slurp(target) != old || entries() != std::vector<std::string>{"file"})
            return "full disk: the old file changed or a temporary file is left";

        // Read-only: the save is refused, the file still opens.
        if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "SKIP: cannot remount read-only";
        clsStringArray small;
        small.Push(u"x");
        e = linefile::WriteLineFile(target, small, Utf8);
        if (e.Kind != ErrorKind::ReadOnlyFileSystem)
            return "read-only disk: expected ReadOnlyFileSystem, got " + KindName(e.Kind);
        if (Slurp(target) != old || entries() != std::vector<std::string>{"file"})
            return "read-only disk: the old file changed or a temporary file is left";
        clsStringArray lines;
        // The old file has two CR LF endings, so it opens as three lines, the last one empty.
        if (linefile::ReadLineFile(target, Utf8, lines) || lines.GetSize() != 3)
            return "read-only disk: the file does not open";
        umount(disk.c_str());
        return "";
    });
    // The mount went away with the child's namespace, so the parent only has to remove the empty
    // mount point.
    fs::remove(Path("disk"));
}

// A folder without write permission takes no temporary file: the writable
// file in it is saved in place (files_save_test covers the same as another user).
TEST_F(HostileSave, ReadOnlyFolder) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder; files_save_test covers this as another user";
    fs::create_directory(Path("ro"));
    Spit(Path("ro/file"), "old\r\n");
    // A 0555 folder cannot take a temporary file, so the save has to write into the existing file
    // in place.
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    const FileError e = linefile::WriteLineFile(Path("ro/file"), NewDocument(), Utf8);
    EXPECT_FALSE(e);
    clsStringArray saved;
    ASSERT_FALSE(linefile::ReadLineFile(Path("ro/file"), Utf8, saved));
    EXPECT_EQ(saved.GetSize(), NewDocument().GetSize());
    EXPECT_EQ(Entries(Path("ro")), std::vector<std::string>{"file"});
    // Gives the folder its write permission back, though TearDown would also restore the owner's
    // permissions before removing it.
    chmod(Path("ro").c_str(), 0755);
}

} // namespace
