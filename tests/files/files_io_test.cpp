// Reading and safe saving of line files on a real file system.
#include "files/ErrorText.h"
#include "files/FaultInjection.h"
#include "files/LineFile.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using namespace rowsmith;

using namespace linefile;
namespace fs = std::filesystem;

namespace {

using testtext::normalised;

// Reads the whole file as raw bytes; binary mode keeps CR LF as stored, and a file that cannot be
// opened gives an empty string because the failed stream yields an empty range.
std::string slurp(const fs::path& P) {
    std::ifstream in(P, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and writes the bytes exactly, in binary mode so line ends stay as given; tests use it
// to lay down the old contents a save must keep or replace.
void spit(const fs::path& P, std::string_view Bytes) {
    std::ofstream out(P, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

// Pushes each text in order, so linesOf({u"a", u"b"}) is a two-line document whose first line is
// "a".
clsStringArray linesOf(std::initializer_list<std::u16string_view> Texts) {
    clsStringArray lines;
    for (const auto t : Texts)
        lines.Push(t);
    return lines;
}

// A std::vector lets gtest compare whole documents and print them when they differ.
std::vector<std::u16string> toVector(const clsStringArray& Lines) {
    return testtext::contents(Lines);
}

// Each test runs in its own fresh directory under the system temp path, so entries() can prove
// that a save left no stray files behind.
class LineFileIo : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // buffer; a null result fails SetUp before any test body runs.
        std::string tmpl = (fs::temp_directory_path() / "rowsmith-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Clears any fault or transfer limit a test armed, including when an ASSERT stopped it
        // before it could clear them itself.
        linefile::testing::Reset();
        ::umount2((dir_ / "small").c_str(), MNT_DETACH); // left mounted by a failed check
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& Name) const { return (dir_ / Name).string(); }
    // Lists only the top level of Folder, by name and without paths.
    std::set<std::string> entries(const fs::path& Folder) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder))
            names.insert(e.path().filename().string());
        return names;
    }
    std::set<std::string> entries() const { return entries(dir_); }

    fs::path dir_;
};

} // namespace

// Any bytes, valid text or not, must come back from a read followed by a save as normalised(s),
// and not as s itself.
TEST_F(LineFileIo, FilesSurviveOpenAndSave) {
    // A fixed seed makes the 40 random samples the same on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 3000);
    // Covers an empty file, CR LF and lone CR endings, a blank line, and a 70000-byte line
    // followed by bytes after the last newline.
    std::vector<std::string> samples = {"",     "a\r\nb\r\n", "a\rb",
                                        "\r\n", "a\n\nb",     std::string(70000, 'x') + "\n\xE6\x97\xA5"};
    for (int i = 0; i < 40; ++i) {
        std::string s(size_t(len(rng)), '\0');
        for (char& c : s)
            c = char(byte(rng));
        samples.push_back(s);
    }
    // Each of the 46 samples runs with limit 0 and again with a limit of 7; the limit stays armed
    // until the next call or TearDown.
    for (const size_t limit : {size_t(0), size_t(7)}) {
        linefile::testing::LimitTransfers(limit); // short reads and writes
        for (const std::string& s : samples) {
            spit(path("in.bin"), s);
            clsStringArray lines;
            ASSERT_FALSE(ReadLineFile(path("in.bin"), Codec(), lines));
            ASSERT_FALSE(WriteLineFile(path("out.bin"), lines, Codec()));
            ASSERT_EQ(slurp(path("out.bin")), normalised(s));
        }
    }
    // After 92 saves only the two named files remain, so no temporary file survived any of them.
    EXPECT_EQ(entries(), (std::set<std::string>{"in.bin", "out.bin"}));
}

TEST_F(LineFileIo, ReadsToTheEndWhateverTheSizeSaid) {
    // Files under /proc report size 0 and still have contents.
    clsStringArray lines;
    // Reading must continue to end of file instead of stopping at the reported size; the checks
    // need more than five lines, and the first must begin with "Name:".
    ASSERT_FALSE(ReadLineFile("/proc/self/status", Codec(), lines));
    EXPECT_GT(lines.GetSize(), 5);
    EXPECT_EQ(lines.View(0).substr(0, 5), u"Name:");
}

// Every failed read must leave the caller's array exactly as it was; it is pre-filled so that even
// a partial clear would show.
TEST_F(LineFileIo, FailedOpenLeavesTheListAlone) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ::mkdir(path("folder").c_str(), 0700);
    spit(path("plain"), "x");
    struct Row {
        std::string path;
        ErrorKind kind;
        // Rows that expect no fault leave it at Close, a step a read never reaches.
        linefile::testing::Step fault = linefile::testing::Step::Close; // Close: none while reading
    };
    const std::vector<Row> rows = {
        {path("missing"), ErrorKind::NotFound},
        {path("missing/deeper"), ErrorKind::NotFound},
        {path("plain/under"), ErrorKind::NotFound},
        {path("folder"), ErrorKind::IsDirectory},
        {path("fifo"), ErrorKind::NotRegularFile},
        {"/dev/null", ErrorKind::NotRegularFile},
        {path("plain"), ErrorKind::Io, linefile::testing::Step::Read},
        {path("plain"), ErrorKind::PermissionDenied, linefile::testing::Step::Open},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        // The errno matches the row: EIO for the Io row and EACCES for the others, where it is
        // ignored unless the row names Read or Open.
        linefile::testing::FailAt(r.fault, r.kind == ErrorKind::Io ? EIO : EACCES);
        clsStringArray lines = linesOf({u"old", u"document"});
        const FileError e = ReadLineFile(r.path, Codec(), lines);
        // Reset comes straight after the call so the fault cannot carry over into the next row.
        linefile::testing::Reset();
        EXPECT_EQ(e.Kind, r.kind);
        EXPECT_EQ(toVector(lines), (std::vector<std::u16string>{u"old", u"document"}));
    }
}

// Each step of a save fails in turn; the target must keep its old bytes, the error must carry the
// injected errno, and no temporary file may remain.
TEST_F(LineFileIo, FailedSaveKeepsTheOldFile) {
    using linefile::testing::Step;
    const std::string old = "old\r\ncontents";
    struct Row {
        Step step;
        int err;
        ErrorKind kind;
    };
    const std::vector<Row> rows = {
        {Step::CreateTemp, ENOSPC, ErrorKind::NoSpace},
        {Step::Write, ENOSPC, ErrorKind::NoSpace},
        {Step::Write, EIO, ErrorKind::Io},
        {Step::Fsync, EIO, ErrorKind::Io},
        {Step::Close, EDQUOT, ErrorKind::NoSpace},
        {Step::Rename, EROFS, ErrorKind::ReadOnlyFileSystem},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.step));
        // Rewritten on each row because all rows share one directory.
        spit(path("doc.txt"), old);
        linefile::testing::FailAt(r.step, r.err);
        const FileError e = WriteLineFile(path("doc.txt"), linesOf({u"new", u"text"}), Codec());
        linefile::testing::Reset();
        EXPECT_EQ(e.Kind, r.kind);
        EXPECT_EQ(e.Errno, r.err);
        EXPECT_EQ(slurp(path("doc.txt")), old);
        EXPECT_EQ(entries(), std::set<std::string>{"doc.txt"});
    }
}

TEST_F(LineFileIo, UnencodableSaveTouchesNothing) {
    spit(path("doc.txt"), "\xC6\xFC");
    // EUC-JP cannot hold every character of this document, so the save fails and the existing file
    // is left untouched.
    EXPECT_EQ(WriteLineFile(path("doc.txt"), linesOf({u"日", u"😀"}), Codec("EUC-JP")).Kind,
              ErrorKind::Unencodable);
    // A lone high surrogate cannot be written as UTF-8, and new.txt must not be created.
    EXPECT_EQ(WriteLineFile(path("new.txt"), linesOf({u"\xD800"}), Codec()).Kind, ErrorKind::Unencodable);
    // UTF-8 is checked while it is written: whatever stops the save before
    // that, the line is still what the user hears of.
    linefile::testing::FailAt(linefile::testing::Step::OpenTarget, EACCES);
    EXPECT_EQ(WriteLineFile(path("doc.txt"), linesOf({u"ok", u"\xD800"}), Codec()).Kind,
              ErrorKind::Unencodable);
    EXPECT_EQ(slurp(path("doc.txt")), "\xC6\xFC");
    EXPECT_EQ(entries(), std::set<std::string>{"doc.txt"});
}

TEST_F(LineFileIo, EucJpFileRoundTrip) {
    // Skipped where the iconv library lacks EUC-JP.
    RS_SKIP_WITHOUT_ICONV("EUC-JP");
    const std::string bytes = "\xC6\xFC\xCB\xDC\r\n\xFF\xA4\r\n";
    spit(path("euc.txt"), bytes);
    clsStringArray lines;
    ASSERT_FALSE(ReadLineFile(path("euc.txt"), Codec("EUC-JP"), lines));
    // The two bytes that do not decode come back as U+DCFF and U+DCA4, and the final CR LF
    // produces an empty last line.
    EXPECT_EQ(toVector(lines), (std::vector<std::u16string>{u"日本", u"\xDCFF\xDCA4", u""}));
    // Saving turns those escapes back into their raw bytes and joins lines with CR LF, reproducing
    // the input byte for byte.
    ASSERT_FALSE(WriteLineFile(path("euc.txt"), lines, Codec("EUC-JP")));
    EXPECT_EQ(slurp(path("euc.txt")), bytes);
}

// None of these targets can become a regular file; each save is refused and nothing is created,
// not even inside the folder.
TEST_F(LineFileIo, SaveWhereNoRegularFileCanGo) {
    ::mkdir(path("folder").c_str(), 0700);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(WriteLineFile(path("missing/doc.txt"), linesOf({u"a"}), Codec()).Kind, ErrorKind::NotFound);
    EXPECT_EQ(WriteLineFile(path("folder"), linesOf({u"a"}), Codec()).Kind, ErrorKind::IsDirectory);
    EXPECT_EQ(WriteLineFile(path("fifo"), linesOf({u"a"}), Codec()).Kind, ErrorKind::NotRegularFile);
    // An empty path is reported as NotFound.
    EXPECT_EQ(WriteLineFile("", linesOf({u"a"}), Codec()).Kind, ErrorKind::NotFound);
    EXPECT_EQ(entries(), (std::set<std::string>{"folder", "fifo"}));
    EXPECT_TRUE(entries(dir_ / "folder").empty());
}

TEST_F(LineFileIo, SaveOntoAFullFileSystem) {
    const fs::path mnt = dir_ / "small";
    fs::create_directory(mnt);
    // Mounting needs privilege, so the test skips where mount fails.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    spit(mnt / "doc.txt", "small");
    clsStringArray big;
    // 4000 lines of 42 characters joined by CR LF come to 175998 bytes, far more than the 64k
    // tmpfs can hold.
    for (int i = 0; i < 4000; ++i)
        big.Push(u"a line of text that fills the disk quickly");
    const FileError e = WriteLineFile((mnt / "doc.txt").string(), big, Codec());
    EXPECT_EQ(e.Kind, ErrorKind::NoSpace);
    EXPECT_EQ(slurp(mnt / "doc.txt"), "small");
    // The partly written temporary file must be gone, as well as the old file kept.
    EXPECT_EQ(entries(mnt), std::set<std::string>{"doc.txt"});
    ::umount(mnt.c_str());
}

// A save goes to the file at the end of the link chain, and the links stay links.
TEST_F(LineFileIo, SaveThroughSymbolicLinks) {
    ::mkdir(path("real").c_str(), 0700);
    spit(path("real/doc.txt"), "old");
    // Relative link targets resolve against the link's own folder, so hop2 names real/doc.txt.
    fs::create_symlink("real/doc.txt", dir_ / "hop2");
    fs::create_symlink("hop2", dir_ / "link"); // a chain of two relative links
    // The dangling link points to a file that does not yet exist; saving through it creates
    // real/new.txt.
    fs::create_symlink("real/new.txt", dir_ / "dangling");
    ASSERT_FALSE(WriteLineFile(path("link"), linesOf({u"new", u""}), Codec()));
    ASSERT_FALSE(WriteLineFile(path("dangling"), linesOf({u"made"}), Codec()));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "hop2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    // A trailing empty line becomes a final CR LF: {"new", ""} is written as "new\r\n".
    EXPECT_EQ(slurp(path("real/doc.txt")), "new\r\n");
    EXPECT_EQ(slurp(path("real/new.txt")), "made");
    // Only the two documents are in real/, so no temporary file was left beside the targets.
    EXPECT_EQ(entries(dir_ / "real"), (std::set<std::string>{"doc.txt", "new.txt"}));

    // A link that points to itself can never resolve; the save is expected to report Io.
    fs::create_symlink("loop", dir_ / "loop");
    EXPECT_EQ(WriteLineFile(path("loop"), linesOf({u"x"}), Codec()).Kind, ErrorKind::Io);
}

// Replacing a file keeps its mode, while a new file gets a mode filtered by the process umask.
TEST_F(LineFileIo, SaveKeepsPermissionsAndNewFilesFollowTheUmask) {
    spit(path("doc.txt"), "old");
    ASSERT_EQ(::chmod(path("doc.txt").c_str(), 0751), 0);
    ASSERT_FALSE(WriteLineFile(path("doc.txt"), linesOf({u"new"}), Codec()));
    struct stat st {};
    ASSERT_EQ(::stat(path("doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);

    // The umask is restored before any assertion, so a failure cannot leave 027 in force for later
    // tests.
    const mode_t before = ::umask(027);
    const FileError e = WriteLineFile(path("fresh.txt"), linesOf({u"new"}), Codec());
    ::umask(before);
    ASSERT_FALSE(e);
    ASSERT_EQ(::stat(path("fresh.txt").c_str(), &st), 0);
    // 0666 with the 027 umask applied gives 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LineFileIo, ReadOnlyFileIsNotReplaced) {
    // Root ignores permission bits, so a 0444 file would not stop the save.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    spit(path("doc.txt"), "old");
    ASSERT_EQ(::chmod(path("doc.txt").c_str(), 0444), 0);
    // The directory is writable, so the file could have been replaced, yet the read-only file must
    // be refused with PermissionDenied.
    EXPECT_EQ(WriteLineFile(path("doc.txt"), linesOf({u"new"}), Codec()).Kind, ErrorKind::PermissionDenied);
    EXPECT_EQ(slurp(path("doc.txt")), "old");
}

// The start-up path: a regular file (links followed) is read; what names
// nothing is no error to tell; what is there but is no file says what it is.
TEST_F(LineFileIo, ExistingFileMeansARegularFile) {
    // An empty regular file still counts as an existing file.
    spit(path("doc.txt"), "");
    ::mkdir(path("folder").c_str(), 0700);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink("doc.txt", dir_ / "link");
    fs::create_symlink("nowhere", dir_ / "dangling");
    const struct {
        std::string path;
        ErrorKind kind;
    } cases[] = {
        {path("doc.txt"), ErrorKind::None},       {path("link"), ErrorKind::None},
        {path("folder"), ErrorKind::IsDirectory}, {path("fifo"), ErrorKind::NotRegularFile},
        {"/dev/null", ErrorKind::NotRegularFile}, {path("dangling"), ErrorKind::NotFound},
        {path("missing"), ErrorKind::NotFound},   {path("*.txt"), ErrorKind::NotFound},
        {path("doc.txt/x"), ErrorKind::NotFound}, {"", ErrorKind::NotFound},
    };
    // "*.txt" is taken as a literal name and not expanded, and a path under a plain file is
    // NotFound.
    for (const auto& c : cases)
        EXPECT_EQ(CheckExistingFile(c.path).Kind, c.kind) << c.path;
}

// Each message names the file in 「」 on its first line and gives the reason after the first
// newline.
TEST(DescribeError, NamesTheFileAndTheReason) {
    EXPECT_EQ(DescribeError({ErrorKind::NotFound, ENOENT}, "/tmp/x.txt", FileAccess::Reading),
              "ファイル「/tmp/x.txt」を開けませんでした。\nファイルが見つかりません。");
    EXPECT_EQ(DescribeError({ErrorKind::NoSpace, ENOSPC}, "/tmp/x.txt", FileAccess::Writing),
              "ファイル「/tmp/x.txt」を保存できませんでした。\nディスクの空き容量が足りません。");
    std::set<std::string> reasons;
    // Relies on the kinds from NotFound to Io being consecutive values of the enum.
    for (int k = int(ErrorKind::NotFound); k <= int(ErrorKind::Io); ++k) {
        for (const FileAccess access : {FileAccess::Reading, FileAccess::Writing}) {
            const std::string text = DescribeError({ErrorKind(k), EIO}, "/d/日本.txt", access);
            EXPECT_NE(text.find("「/d/日本.txt」"), std::string::npos);
            const std::string reason = text.substr(text.find('\n') + 1);
            EXPECT_FALSE(reason.empty());
            reasons.insert(reason);
        }
    }
    // Reasons collected from both access modes are deduplicated by the set; the count must reach
    // the numeric value of Io.
    EXPECT_GE(reasons.size(), size_t(ErrorKind::Io)); // one reason per kind at least
    // A file name that is not UTF-8 still gives a UTF-8 message.
    EXPECT_EQ(DescribeError({ErrorKind::Io, 5}, "a\xFF", FileAccess::Reading),
              "ファイル「a\uFFFD」を開けませんでした。\n入出力エラーが発生しました（エラー番号 5）。");
}

// After a save the window says nothing unless it failed, or another program
// took the name of one of the save's own files: then it says so whatever the outcome.
TEST(DescribeError, WhatASaveTells) {
    // Appended whenever Foreign holds a name, whether the save succeeded, was cancelled or failed.
    const std::string taken =
        "\n保存のために作ったファイル「/d/.a.txt.x.orig」は、保存の途中でほかのプログラムに"
        "別のファイルと置き換えられました。いまその名前にあるファイルには手を付けていません。";
    const struct {
        ErrorKind kind;
        bool foreign;
        std::string text;
    } cases[] = {
        {ErrorKind::None, false, ""},
        {ErrorKind::Cancelled, false, ""},
        {ErrorKind::None, true, "ファイル「/d/a.txt」を保存しました。" + taken},
        {ErrorKind::Cancelled, true,
         "ファイル「/d/a.txt」の保存をキャンセルしました。ファイルは元のままです。" + taken},
        {ErrorKind::NameTaken, true,
         "ファイル「/d/a.txt」を保存できませんでした。\nファイルは元のままです。" + taken},
        {ErrorKind::NoSpace, false,
         "ファイル「/d/a.txt」を保存できませんでした。\nディスクの空き容量が足りません。"},
        {ErrorKind::NoSpace, true,
         "ファイル「/d/a.txt」を保存できませんでした。\nディスクの空き容量が足りません。" + taken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Errno is 0 in every case, so no errno number should appear in any expected text.
        FileError e{c.kind, 0};
        if (c.foreign)
            e.Foreign = "/d/.a.txt.x.orig";
        EXPECT_EQ(DescribeSaveOutcome(e, "/d/a.txt"), c.text);
    }
}

// The file is read and decoded in pieces: a UTF-8 sequence or a CR LF pair cut
// by the end of a piece must decode exactly as in one whole buffer.
TEST_F(LineFileIo, PiecesDecodeLikeTheWholeFile) {
    // Valid UTF-8 is decoded a piece at a time; a file with a byte that does
    // not decode is read again whole. Either way the lines are those of the
    // whole file.
    const std::string valid =
        "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\r\nb\xE6\x97\xA5\n\xF0\x9F\x98\x80z\xC3\xA9"
        "\r\n\xEF\xBF\xBD\xF4\x8F\xBF\xBF\r\r\n\xE6\x97\xA5";
    // Built like the valid text, except that some multibyte sequences are cut short and bytes that
    // are not valid UTF-8 are mixed in.
    const std::string tricky =
        "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\r\nb\xE6\x97\n\xF0\x9F\x98z\xC3\r\n\xE0\x80\xAF"
        "\xED\xA0\x80\xF4\x90\x80\x80\xC0\xFF\x80\r\r\n\xE6\x97\xA5";
    std::mt19937 rng(11);
    // Several pieces, with sequences across every kind of boundary.
    const auto big = [&](const std::string& Seed) {
        std::uniform_int_distribution<int> pick(0, int(Seed.size()) - 1);
        std::string s;
        while (s.size() < (size_t(3) << 20) / 2) {
            // Whole characters only, so that valid text stays valid.
            size_t from = size_t(pick(rng));
            // Moves back over continuation bytes (top bits 10) so that each copied tail starts on
            // a lead byte.
            while (from > 0 && (uint8_t(Seed[from]) & 0xC0) == 0x80)
                --from;
            s += Seed.substr(from) + std::string(size_t(pick(rng)) * 97, 'x');
        }
        return s;
    };
    // Dropping the first or the last byte shifts every cut in the tricky input by one position.
    const std::string inputs[] = {
        valid, big(valid), tricky, tricky.substr(1), tricky.substr(0, tricky.size() - 1), big(tricky)};
    for (const std::string& s : inputs) {
        spit(path("in.txt"), s);
        clsStringArray whole;
        Codec readIn;
        // Decoding the whole buffer gives the reference lines, and readIn records the charset the
        // decoder chose.
        ASSERT_FALSE(DecodeLines(s, Codec(), whole, readIn));
        const std::vector<std::u16string> expected = toVector(whole);
        // Limits of 1, 2, 3 and 5 cut multibyte sequences and CR LF pairs at every offset; 65537
        // is an odd size.
        for (const size_t limit : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(65537), size_t(0)}) {
            if (limit != 0 && limit < 1000 && s.size() > 100000)
                continue; // one byte at a time through megabytes takes too long
            linefile::testing::LimitTransfers(limit);
            clsStringArray lines;
            // The start value "X-NONE" proves that ReadLineFile set the charset itself.
            Codec got("X-NONE");
            ASSERT_FALSE(ReadLineFile(path("in.txt"), Codec(), lines, &got));
            EXPECT_EQ(toVector(lines), expected) << "limit " << limit << ", " << s.size() << " bytes";
            EXPECT_EQ(got.Charset(), readIn.Charset());
        }
    }
}

// UTF-8 is encoded a piece at a time while it is written: long lines, surrogate
// pairs at every possible cut and many short lines give the same bytes as one
// whole encoding.
TEST_F(LineFileIo, SavingInPiecesWritesTheWholeEncoding) {
    std::u16string pairs;
    // 300000 copies of an astral character make 600000 UTF-16 units, all in surrogate pairs.
    for (int i = 0; i < 300000; ++i)
        pairs += u"\U0001F600";
    clsStringArray lines;
    lines.Push(u"a" + pairs);
    // Adds an escaped undecodable byte (U+DCFF) directly after the last pair.
    lines.Push(pairs + u"\xDCFF" + u"日本");
    lines.Push(u"");
    for (int i = 0; i < 200000; ++i)
        lines.Push(i % 3 ? u"short line" : u"");
    lines.Push(std::u16string(700000, u'x'));
    std::string expected;
    // One whole encoding gives the reference bytes that every piecewise save must match.
    ASSERT_FALSE(EncodeLines(lines, Codec(), expected));
    // With 4093 bytes per write, the cuts fall at many different offsets within pairs and lines.
    for (const size_t limit : {size_t(0), size_t(4093)}) {
        linefile::testing::LimitTransfers(limit);
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, Codec()));
        EXPECT_EQ(slurp(path("out.txt")), expected) << "limit " << limit;
    }
}

// Long documents are checked for units UTF-8 cannot hold on two threads; a
// lone surrogate anywhere still stops the save before the disk is touched,
// while the escapes of undecodable bytes and surrogate pairs pass.
TEST_F(LineFileIo, LongDocumentsAreCheckedWhole) {
    constexpr int32_t count = 200000;
    // The single bad line goes nowhere (-1), at the first line, on either side of the midpoint, or
    // at the last line.
    for (const int32_t bad : {-1, 0, count / 2 - 1, count / 2, count - 1}) {
        clsStringArray lines;
        lines.InitSize(count);
        for (int32_t i = 0; i < count; ++i)
            lines.SetElement(i, i % 3 ? u"text \xDC80 \U0001F600 line" : u"plain");
        if (bad >= 0)
            lines.SetElement(bad, u"ok \xDBFF then ascii");
        const FileError e = WriteLineFile(path("doc.txt"), lines, Codec());
        EXPECT_EQ(e.Kind, bad >= 0 ? ErrorKind::Unencodable : ErrorKind::None) << bad;
        // On failure the folder must be empty, so neither the target nor a temporary file was
        // created.
        EXPECT_EQ(entries(), bad >= 0 ? std::set<std::string>{} : std::set<std::string>{"doc.txt"}) << bad;
        // Deleted so that each iteration starts from an empty folder.
        fs::remove(path("doc.txt"));
    }
}

// Long documents are encoded on a second thread while this one writes: the
// bytes arrive whole and in order, and a write that fails or throws stops
// the encoding and leaves the old file as it was.
TEST_F(LineFileIo, LongDocumentsEncodedBesideTheWriting) {
    constexpr int32_t count = 300000;
    clsStringArray lines;
    lines.InitSize(count);
    std::string expected;
    for (int32_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Two lines of every three carry the escape U+DC80, and the line number makes each line
        // unique, so any reordering would show.
        lines.SetElement(i, i % 3 ? u"行 \xDC80 " + std::u16string(n.begin(), n.end())
                                  : u"line " + std::u16string(n.begin(), n.end()));
        // The escape is written back as the single raw byte 0x80, and CR LF separates lines with
        // none after the last.
        expected += (i % 3 ? "\xE8\xA1\x8C \x80 " : "line ") + n + (i + 1 < count ? "\r\n" : "");
    }
    ASSERT_FALSE(WriteLineFile(path("doc.txt"), lines, Codec()));
    // EXPECT_TRUE on == keeps a mismatch from printing megabytes of output.
    EXPECT_TRUE(slurp(path("doc.txt")) == expected);

    using linefile::testing::Step;
    // Written once; both rows expect these bytes to survive the failed save.
    spit(path("doc.txt"), "old");
    for (const bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "thrown" : "failed");
        // A thrown exception at the write step is expected to come back as OutOfMemory, and a
        // failure with EIO as Io.
        thrown ? linefile::testing::ThrowAt(Step::Write) : linefile::testing::FailAt(Step::Write, EIO);
        EXPECT_EQ(WriteLineFile(path("doc.txt"), lines, Codec()).Kind,
                  thrown ? ErrorKind::OutOfMemory : ErrorKind::Io);
        EXPECT_EQ(slurp(path("doc.txt")), "old");
        EXPECT_EQ(entries(), std::set<std::string>{"doc.txt"});
    }
}
