// Reading and saving that can be cancelled: a cancelled read leaves the list
// as it was; a cancelled save leaves the old file byte for byte and nothing
// beside it, on both roads of a save, up to its very last step. Run to the
// end, both do exactly what they do without a progress.
#include "files/ErrorText.h"
#include "files/FaultInjection.h"
#include "files/LineFile.h"
#include "files/SafeSave.h"
#include "lines/Progress.h"

#include "tests/support/ProgressTesting.h"
#include "tests/support/SaveFolder.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace rowsmith;
using progresstest::cancelAt;
using progresstest::Seen;

namespace fs = std::filesystem;
using linefile::Codec;
using linefile::ErrorKind;
using linefile::FileError;
using testtext::contents;
using testtext::Lines;
using testtext::make;

using testtext::slurp;
using testtext::spit;

namespace {

// About 3 MB of text in many lines: a save of it takes several pieces.
std::string utf8Text(int Lines) {
    std::string text;
    for (int i = 0; i < Lines; ++i)
        text += "line " + std::to_string(i) + " 日本語のテキスト and some more words\n";
    return text;
}

// Text in Charset after its byte-order mark.
std::string marked(const std::string& Utf8, const char* Charset) {
    return linefile::MarkOf(Charset) + testtext::encodeAs(Utf8, Charset);
}

// Files of several MB that are read as bytes and then converted, with the
// form to open them in: a set of the locale, and the forms of wider units,
// whose mark names them (only those that this system's iconv can write).
std::vector<std::pair<std::string, Codec>> convertedFiles(const std::string& Dir) {
    std::vector<std::pair<std::string, Codec>> files;
    if (testtext::iconvKnows("EUC-JP")) {
        spit(Dir + "/euc.txt", testtext::encodeAs(utf8Text(200000), "EUC-JP"));
        files.emplace_back("euc.txt", Codec("EUC-JP"));
    }
    for (const char* form : {"UTF-16LE", "UTF-32BE"}) {
        if (!testtext::iconvKnows(form))
            continue;
        const std::string name = std::string(form) + ".txt";
        spit(Dir + "/" + name, marked(utf8Text(100000), form));
        files.emplace_back(name, Codec());
    }
    return files;
}

clsStringArray newDocument() {
    clsStringArray lines;
    for (int i = 0; i < 70000; ++i)
        lines.Push(u"the new content, line " + std::u16string(1, char16_t(u'A' + i % 26)) + u" 新しい内容");
    return lines;
}

const std::string kOld = "old\r\ncontent\r\n";

class ProgressFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.emplace("rowsmith-progress");
        m_dir = m_folder->Dir();
    }
    void TearDown() override {
        linefile::testing::Reset();
        m_folder.reset();
    }
    std::string path(const std::string& Name) const { return m_dir + "/" + Name; }
    std::set<std::string> entries(const std::string& Folder = {}) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder.empty() ? m_dir : path(Folder)))
            names.insert(e.path().filename().string());
        return names;
    }
    // The file's inode and time of last change of its content.
    struct Identity {
        ino_t inode = 0;
        int64_t mtime = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity identity(const std::string& Name) const {
        struct stat st {};
        if (::stat(path(Name).c_str(), &st) != 0)
            return {};
        return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }

    // The roads of a save: a new file, a rename over the old one, and an
    // overwrite in place after a copy (the file has a second name).
    enum class Road { NewFile, Rename, InPlace };
    void prepare(Road R) {
        fs::remove(path("doc.txt"));
        fs::remove(path("link.txt"));
        if (R == Road::NewFile)
            return;
        spit(path("doc.txt"), kOld);
        // A time in the past, which a save that went through would change.
        const struct timespec past[2] = {{978307200, 0}, {978307200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path("doc.txt").c_str(), past, 0), 0);
        if (R == Road::InPlace) {
            ASSERT_EQ(::link(path("doc.txt").c_str(), path("link.txt").c_str()), 0);
        }
    }
    // The folders as they were before the save, the old file's bytes included.
    void expectUntouched(Road R, const Identity& Before) {
        const std::set<std::string> names = entries();
        if (R == Road::NewFile) {
            EXPECT_EQ(names, (std::set<std::string>{"state", "tmp"}));
        } else {
            EXPECT_EQ(slurp(path("doc.txt")), kOld);
            EXPECT_TRUE(identity("doc.txt") == Before);
            if (R == Road::InPlace) {
                EXPECT_EQ(names, (std::set<std::string>{"doc.txt", "link.txt", "state", "tmp"}));
                EXPECT_EQ(slurp(path("link.txt")), kOld);
            } else {
                EXPECT_EQ(names, (std::set<std::string>{"doc.txt", "state", "tmp"}));
            }
        }
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
    }

    std::optional<testtext::SaveFolder> m_folder;
    std::string m_dir;
};

const char* roadName(int R) {
    static const char* names[] = {"new file", "rename", "in place"};
    return names[R];
}

} // namespace

TEST_F(ProgressFiles, CancelledReadLeavesTheListAlone) {
    spit(path("utf8.txt"), utf8Text(60000));
    for (const double at : {0.0, 0.3, 0.7, 1.0}) {
        SCOPED_TRACE(at);
        clsStringArray list = make({u"kept", u"as it was"});
        Codec readIn("EUC-JP");
        Progress p;
        cancelAt(p, at);
        EXPECT_EQ(linefile::ReadLineFile(path("utf8.txt"), Codec(), list, &readIn, &p).Kind,
                  ErrorKind::Cancelled);
        EXPECT_EQ(contents(list), (Lines{u"kept", u"as it was"}));
        EXPECT_EQ(readIn.Charset(), "EUC-JP");
    }
}

// A file that is read as bytes and then converted: cancelled while reading,
// and while converting a piece at a time, which stops at the next piece
// rather than at the end of the conversion.
TEST_F(ProgressFiles, CancelledConversionLeavesTheListAlone) {
    const auto files = convertedFiles(m_dir);
    if (files.empty())
        GTEST_SKIP() << "iconv here cannot write the files";
    for (const auto& [name, codec] : files) {
        for (const double at : {0.25, 0.75}) {
            SCOPED_TRACE(name + ", at " + std::to_string(at));
            clsStringArray list = make({u"kept"});
            Codec readIn("ISO-8859-15");
            Progress p;
            cancelAt(p, at);
            EXPECT_EQ(linefile::ReadLineFile(path(name), codec, list, &readIn, &p).Kind,
                      ErrorKind::Cancelled);
            EXPECT_EQ(contents(list), Lines{u"kept"});
            EXPECT_EQ(readIn.Charset(), "ISO-8859-15");
            EXPECT_EQ(readIn.Mark(), linefile::ByteOrderMark::Absent);
            EXPECT_LT(p.Fraction(), 1.0);
        }
    }
}

TEST_F(ProgressFiles, CompletedReadIsTheSameRead) {
    spit(path("utf8.txt"), utf8Text(60000));
    std::vector<std::pair<std::string, Codec>> files = {{"utf8.txt", Codec()}};
    for (auto& file : convertedFiles(m_dir))
        files.push_back(std::move(file));
    for (const auto& [name, codec] : files) {
        SCOPED_TRACE(name);
        clsStringArray plain, counted;
        ASSERT_FALSE(linefile::ReadLineFile(path(name), codec, plain));
        Progress p;
        Seen seen;
        seen.watch(p);
        ASSERT_FALSE(linefile::ReadLineFile(path(name), codec, counted, nullptr, &p));
        EXPECT_EQ(contents(counted), contents(plain));
        EXPECT_TRUE(seen.rising());
        // The second half (the conversion of a file read as bytes) moves
        // in steps too, a piece at a time.
        EXPECT_GT(
            std::count_if(seen.fractions.begin(), seen.fractions.end(), [](double F) { return F > 0.5; }), 1);
        EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
    }
}

// Cancelled anywhere (on the road in place: while the content is measured,
// before the copy, while the file is overwritten, at its last step), a save
// leaves the old file's bytes and its inode, and no new file or copy.
TEST_F(ProgressFiles, CancelledSaveLeavesTheOldFile) {
    const clsStringArray doc = newDocument();
    for (const Road road : {Road::NewFile, Road::Rename, Road::InPlace}) {
        for (const double at : {0.0, 0.25, 0.5, 0.6, 0.9, 1.0}) {
            SCOPED_TRACE(std::string(roadName(int(road))) + ", at " + std::to_string(at));
            prepare(road);
            const Identity before = identity("doc.txt");
            Progress p;
            cancelAt(p, at);
            EXPECT_EQ(linefile::WriteLineFile(path("doc.txt"), doc, Codec(), &p).Kind, ErrorKind::Cancelled);
            expectUntouched(road, before);
        }
    }
}

// The save checks for a cancel once more after the content is written and
// flushed: the new file then goes, or the old content is put back.
TEST_F(ProgressFiles, CancelAtTheLastMomentUndoesTheSave) {
    const std::string content = "new\r\ncontent that is longer than the old one\r\n";
    for (const Road road : {Road::NewFile, Road::Rename, Road::InPlace}) {
        SCOPED_TRACE(roadName(int(road)));
        prepare(road);
        const Identity before = identity("doc.txt");
        Progress p;
        int calls = 0;
        const FileError e = linefile::SaveSafely(
            path("doc.txt"),
            [&](const linefile::ContentSink& Sink) {
                const FileError written = Sink(content);
                // The road in place asks twice: to measure, then to write.
                if (++calls == (road == Road::InPlace ? 2 : 1))
                    p.Cancel();
                return written;
            },
            &p);
        EXPECT_EQ(e.Kind, ErrorKind::Cancelled);
        expectUntouched(road, before);
    }
}

// Once the switch to the new content has begun (the new file renamed into
// place, or the last cancel check passed in place), the save goes to its
// end: a cancel then is void, for the save and for whoever reads the
// progress afterwards.
TEST_F(ProgressFiles, ACancelDuringTheSwitchIsVoid) {
    using linefile::testing::Step;
    const clsStringArray doc = newDocument();
    std::string expected;
    ASSERT_FALSE(linefile::EncodeLines(doc, Codec(), expected));
    const struct {
        Road road;
        Step during; // the step after the switch has begun
    } cases[] = {
        {Road::NewFile, Step::SyncFolder},
        {Road::Rename, Step::SyncFolder},
        {Road::InPlace, Step::CloseInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roadName(int(c.road)));
        prepare(c.road);
        Progress p;
        linefile::testing::RunAt(c.during, [&] { p.Cancel(); });
        const FileError e = linefile::WriteLineFile(path("doc.txt"), doc, Codec(), &p);
        linefile::testing::Reset();
        EXPECT_FALSE(e) << linefile::DescribeError(e, "doc.txt", linefile::FileAccess::Writing);
        EXPECT_FALSE(p.IsCancelled());
        EXPECT_TRUE(slurp(path("doc.txt")) == expected) << "doc.txt does not hold the new content";
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
        EXPECT_EQ(entries().size(), c.road == Road::InPlace ? 4u : 3u);
    }
}

// When the old content cannot be put back, the copy stays and is named.
TEST_F(ProgressFiles, FailedPutBackKeepsTheCopy) {
    prepare(Road::InPlace);
    Progress p;
    cancelAt(p, 0.9);
    linefile::testing::FailAt(linefile::testing::Step::RestoreInPlace, EIO);
    const FileError e = linefile::WriteLineFile(path("doc.txt"), newDocument(), Codec(), &p);
    EXPECT_EQ(e.Kind, ErrorKind::Io);
    ASSERT_FALSE(e.KeptCopy.empty());
    EXPECT_EQ(slurp(e.KeptCopy), kOld);
    EXPECT_NE(linefile::DescribeError(e, path("doc.txt"), linefile::FileAccess::Writing).find(e.KeptCopy),
              std::string::npos);
}

// A copy that cannot be made beside the file is made in the state folder; a
// cancel while it is made there is a cancel, not the first folder's failure.
TEST_F(ProgressFiles, CancelWhileTheCopyGoesToTheStateFolder) {
    using linefile::testing::Step;
    prepare(Road::InPlace);
    const Identity before = identity("doc.txt");
    Progress p;
    linefile::testing::FailAt(Step::CreateCopy, EACCES);          // beside the file
    linefile::testing::RunAt(Step::ReadOld, [&] { p.Cancel(); }); // in the state folder
    const FileError e = linefile::WriteLineFile(path("doc.txt"), newDocument(), Codec(), &p);
    EXPECT_EQ(e.Kind, ErrorKind::Cancelled)
        << linefile::DescribeError(e, "doc.txt", linefile::FileAccess::Writing);
    expectUntouched(Road::InPlace, before);
}

TEST_F(ProgressFiles, CompletedSaveIsTheSameSave) {
    const clsStringArray doc = newDocument();
    std::string expected;
    ASSERT_FALSE(linefile::EncodeLines(doc, Codec(), expected));
    for (const Road road : {Road::NewFile, Road::Rename, Road::InPlace}) {
        SCOPED_TRACE(roadName(int(road)));
        prepare(road);
        Progress p;
        Seen seen;
        seen.watch(p);
        ASSERT_FALSE(linefile::WriteLineFile(path("doc.txt"), doc, Codec(), &p));
        EXPECT_EQ(slurp(path("doc.txt")), expected);
        EXPECT_TRUE(seen.rising());
        EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
        EXPECT_TRUE(entries("tmp").empty());
        EXPECT_TRUE(entries("state/rowsmith").empty());
    }
}

// A character set other than UTF-8 is encoded whole first, then written a
// piece at a time: cancelled in either, the file stays.
TEST_F(ProgressFiles, CancelledSaveInAnotherCharacterSet) {
    RS_SKIP_WITHOUT_ICONV("EUC-JP");
    clsStringArray doc;
    for (int i = 0; i < 300000; ++i)
        doc.Push(u"日本語の行 " + std::u16string(1, char16_t(u'a' + i % 26)));
    for (const double at : {0.3, 0.9}) {
        SCOPED_TRACE(at);
        prepare(Road::Rename);
        const Identity before = identity("doc.txt");
        Progress p;
        cancelAt(p, at);
        EXPECT_EQ(linefile::WriteLineFile(path("doc.txt"), doc, Codec("EUC-JP"), &p).Kind,
                  ErrorKind::Cancelled);
        expectUntouched(Road::Rename, before);
    }
    std::string expected;
    ASSERT_FALSE(linefile::EncodeLines(doc, Codec("EUC-JP"), expected));
    Progress p;
    ASSERT_FALSE(linefile::WriteLineFile(path("doc.txt"), doc, Codec("EUC-JP"), &p));
    EXPECT_EQ(slurp(path("doc.txt")), expected);
}

// A process that ends waits for a save under way (SaveUnderWay): the save
// counts as under way at every step of its work, the encoding of another
// character set before anything is written included, and no longer after it.
TEST_F(ProgressFiles, ASaveIsUnderWayAtEveryStep) {
    RS_SKIP_WITHOUT_ICONV("EUC-JP");
    clsStringArray doc;
    for (int i = 0; i < 100000; ++i)
        doc.Push(u"日本語の行 " + std::u16string(1, char16_t(u'a' + i % 26)));
    for (const char* charset : {"UTF-8", "EUC-JP"}) {
        SCOPED_TRACE(charset);
        prepare(Road::Rename);
        Progress p;
        std::atomic<int> steps{0}, outside{0}; // the hook may run on the threads that encode
        p.SetStepHook([&](Progress&) {
            ++steps;
            outside += !linefile::SaveUnderWay();
        });
        ASSERT_FALSE(linefile::WriteLineFile(path("doc.txt"), doc, Codec(charset), &p));
        EXPECT_GT(steps.load(), 0);
        EXPECT_EQ(outside.load(), 0) << "steps not under way, of " << steps.load();
        EXPECT_FALSE(linefile::SaveUnderWay());
    }
}
