// Files larger than the memory left: read into storage on disk, with every
// command and a save giving what they give in memory; a disk without room
// is a message, and the document stays as it was.
#include "files/ErrorText.h"
#include "files/LineFile.h"
#include "lines/Progress.h"
#include "lines/Random.h"
#include "lines/Storage.h"
#include "tests/support/DiskStorage.h"
#include "tests/support/SaveFolder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace rowsmith;

TEST(FilesOnDisk, TheMessagesNameTheFileAndWhatItNeeds) {
    linefile::FileError e{linefile::ErrorKind::OutOfMemory, ENOMEM};
    e.Needed = 1250000001;
    e.Available = 300000000;
    EXPECT_EQ(linefile::DescribeError(e, "/data/big.txt", linefile::FileAccess::Reading),
              "ファイル「/data/big.txt」を開けませんでした。\nメモリが足りません。このファイルを開くには約 "
              "1,251 MB "
              "必要です（残りは約 300 MB）。");
    linefile::FileError full{linefile::ErrorKind::NoRoom, ENOSPC};
    full.Needed = 20000000000;
    full.Available = 2000000000;
    full.DiskAvailable = 1500000000;
    full.Folder = "/home/u/.cache/rowsmith";
    EXPECT_EQ(linefile::DescribeError(full, "/data/huge.txt", linefile::FileAccess::Reading),
              "ファイル「/data/huge.txt」を開けませんでした。\nメモリもディスクの空き容量も足りません。"
              "このファイルには約 20,000 MB 必要です（メモリの残りは約 2,000 MB、「/home/u/.cache/rowsmith」"
              "の空きは約 1,500 MB）。");
}

namespace {

using testtext::Lines;

// A file of every kind of line: ASCII, Japanese, emoji (surrogate pairs),
// empty lines, CR LF and LF endings, and one line longer than the window
// through which a block on disk is written.
std::string varied(size_t Lines) {
    std::string out;
    uint64_t x = 12345;
    for (size_t i = 0; i < Lines; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        switch ((x >> 33) % 6) {
        case 0:
            out += "line " + std::to_string(x % 100000) + " of plain text";
            break;
        case 1:
            out += "日本語の行 " + std::to_string(x % 977);
            break;
        case 2:
            out += "emoji \xF0\x9F\x92\x80 " + std::to_string(x % 31);
            break;
        case 3:
            break; // empty
        case 4:
            out += std::string((x >> 20) % 300, char('a' + x % 26));
            break;
        default:
            out += "2024-05-17 12:00:" + std::to_string(x % 60) + " [INFO] worker";
            break;
        }
        out += (x & 1) ? "\r\n" : "\n";
        if (i == Lines / 2)
            out += std::string(9 << 20, 'L') + "\xC3\xA9" + std::string(1 << 20, 'M') + "\n";
    }
    return out;
}

struct Opened {
    clsStringArray Lines;
    linefile::Codec ReadIn;
};

Opened open(const std::string& Path) {
    Opened o;
    const linefile::FileError e = linefile::ReadLineFile(Path, linefile::Codec(), o.Lines, &o.ReadIn);
    EXPECT_FALSE(e) << "open " << int(e.Kind) << " errno " << e.Errno;
    return o;
}

} // namespace

TEST(FilesOnDisk, EveryCommandAndTheSaveGiveWhatTheyGiveInMemory) {
    testtext::SaveFolder folder("rowsmith-disk");
    const std::string path = folder.Path("big.txt");
    testtext::spit(path, varied(60000));
    Opened inMemory = open(path);
    ASSERT_FALSE(inMemory.Lines.OnDisk());

    testtext::DiskStorage disk(1 << 20);        // a megabyte of memory left: the file goes to disk
    storage::testing::SetWorkingBytes(1 << 20); // and a sort or a shuffle works in many runs
    Opened onDisk = open(path);
    ASSERT_TRUE(onDisk.Lines.OnDisk());
    EXPECT_EQ(testtext::contents(onDisk.Lines), testtext::contents(inMemory.Lines));
    EXPECT_EQ(disk.Names(), 0u);

    const auto both = [&](const auto& Command) {
        Command(inMemory.Lines);
        Command(onDisk.Lines);
        ASSERT_EQ(testtext::contents(onDisk.Lines), testtext::contents(inMemory.Lines));
    };
    both([](clsStringArray& L) { L.Insert(1000, u"新しい行 inserted"); });
    both([](clsStringArray& L) { L.Delete(30000); });
    both([](clsStringArray& L) { L.SetElement(5, u"edited \U0001F600"); });
    both([](clsStringArray& L) { L.Sort(0); });
    both([](clsStringArray& L) { L.ReverseSort(0); });
    both([](clsStringArray& L) {
        Random r;
        L.Shuffle(r);
    });
    both([](clsStringArray& L) {
        if (std::optional<clsStringArray::LineOrder> order = L.MovedOrder(L.GetSize() - 1, 0))
            L.Reorder(std::move(*order));
    });
    both([](clsStringArray& L) { L.Push(u"last"); });

    const std::string a = folder.Path("a.txt"), b = folder.Path("b.txt");
    ASSERT_FALSE(linefile::WriteLineFile(a, inMemory.Lines, inMemory.ReadIn));
    ASSERT_FALSE(linefile::WriteLineFile(b, onDisk.Lines, onDisk.ReadIn));
    EXPECT_TRUE(testtext::slurp(a) == testtext::slurp(b)) << "the saved bytes differ";
    EXPECT_EQ(disk.Names(), 0u);
}

TEST(FilesOnDisk, ADiskThatFillsUpWhileOpeningIsAMessageAndTheDocumentStays) {
    testtext::SaveFolder folder("rowsmith-disk");
    const std::string path = folder.Path("big.txt");
    testtext::spit(path, varied(20000));
    testtext::DiskStorage disk(1 << 20);
    clsStringArray lines = testtext::make({u"the document", u"as it was"});
    for (int after : {0, 1, 3}) {
        SCOPED_TRACE(after);
        storage::testing::FailReserve(ENOSPC, 1, after);
        const linefile::FileError e = linefile::ReadLineFile(path, linefile::Codec(), lines);
        EXPECT_EQ(e.Kind, linefile::ErrorKind::NoRoom);
        EXPECT_EQ(e.Needed, testtext::slurp(path).size() * 5 / 4);
        EXPECT_EQ(testtext::contents(lines), (Lines{u"the document", u"as it was"}));
    }
    EXPECT_EQ(disk.Names(), 0u);
}

TEST(FilesOnDisk, ASortOrShuffleStoppedOrWithoutRoomLeavesTheLinesAsTheyWere) {
    testtext::SaveFolder folder("rowsmith-disk");
    const std::string path = folder.Path("big.txt");
    testtext::spit(path, varied(40000));
    testtext::DiskStorage disk(1 << 20);
    storage::testing::SetWorkingBytes(1 << 20);
    Opened o = open(path);
    ASSERT_TRUE(o.Lines.OnDisk());
    const Lines before = testtext::contents(o.Lines);
    const auto work = [&](int Which, Progress* P) {
        Random r;
        return Which == 0   ? o.Lines.SortedOrder(0, clsStringArray::SortDirection::Ascending, P)
               : Which == 1 ? o.Lines.SortedOrder(0, clsStringArray::SortDirection::Descending, P)
                            : o.Lines.ShuffledOrder(r, P);
    };
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // Stopped at every stage: in the runs, in the merge (and, for a shuffle, in its plan).
        for (const double at : {0.2, 0.45, 0.7, 0.95}) {
            SCOPED_TRACE(at);
            Progress p;
            p.SetStepHook([at](Progress& Self) {
                if (Self.Fraction() >= at)
                    Self.Cancel();
            });
            EXPECT_FALSE(work(which, &p));
            EXPECT_EQ(testtext::contents(o.Lines), before);
        }
        // The disk is full for the runs, or for the merged lines.
        for (const int after : {0, 1}) {
            storage::testing::FailReserve(ENOSPC, 1, after);
            EXPECT_THROW(work(which, nullptr), storage::NoRoom);
            EXPECT_EQ(testtext::contents(o.Lines), before);
            storage::testing::FailReserve(0, 0);
        }
    }
    EXPECT_EQ(disk.Names(), 0u);
}

TEST(FilesOnDisk, TheFileChangedOrGoneAfterTheOpenChangesNoLine) {
    testtext::SaveFolder folder("rowsmith-disk");
    const std::string path = folder.Path("big.txt");
    testtext::spit(path, varied(20000));
    testtext::DiskStorage disk(1 << 20);
    Opened o = open(path);
    ASSERT_TRUE(o.Lines.OnDisk());
    const Lines before = testtext::contents(o.Lines);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0); // another program cuts it short
    EXPECT_EQ(testtext::contents(o.Lines), before);
    testtext::spit(path, "something else entirely\n");
    EXPECT_EQ(testtext::contents(o.Lines), before);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(testtext::contents(o.Lines), before);
    // And the lines are saved whole, to the same name.
    ASSERT_FALSE(linefile::WriteLineFile(path, o.Lines, o.ReadIn));
    clsStringArray back;
    ASSERT_FALSE(linefile::ReadLineFile(path, linefile::Codec(), back));
    EXPECT_EQ(testtext::contents(back), before);
}

// After a UTF-8 mark the form is known, so such a file is read a piece at a
// time like plain UTF-8: it opens on disk too, whatever the locale's set,
// with its stray bytes, NULs and ESCs kept, and saves back with its mark.
TEST(FilesOnDisk, AFileWithAUtf8MarkOpensOnDiskWithEveryByteKept) {
    testtext::SaveFolder folder("rowsmith-disk");
    const std::string path = folder.Path("marked.txt");
    using namespace std::string_literals;
    const std::string bytes =
        "\xEF\xBB\xBF" + varied(60000) + "stray \xFF byte, NUL \0 and ESC \x1B\r\ncut off \xE3\x81"s;
    testtext::spit(path, bytes);
    clsStringArray expected;
    linefile::Codec expectedForm;
    ASSERT_FALSE(linefile::DecodeLines(bytes, linefile::Codec(), expected, expectedForm, nullptr));
    ASSERT_EQ(expectedForm.Mark(), linefile::ByteOrderMark::Present);
    const std::string want = folder.Path("want.txt");
    ASSERT_FALSE(linefile::WriteLineFile(want, expected, expectedForm));

    testtext::DiskStorage disk(1 << 20);
    for (const char* locale : {"UTF-8", "EUC-JP"}) {
        SCOPED_TRACE(locale);
        clsStringArray lines;
        linefile::Codec form;
        const linefile::FileError e = linefile::ReadLineFile(path, linefile::Codec(locale), lines, &form);
        ASSERT_FALSE(e) << "open " << int(e.Kind) << " errno " << e.Errno;
        EXPECT_TRUE(lines.OnDisk());
        EXPECT_EQ(form.Charset(), expectedForm.Charset());
        EXPECT_EQ(form.Mark(), linefile::ByteOrderMark::Present);
        EXPECT_EQ(testtext::contents(lines), testtext::contents(expected));
        const std::string saved = folder.Path("saved.txt");
        ASSERT_FALSE(linefile::WriteLineFile(saved, lines, form));
        EXPECT_TRUE(testtext::slurp(saved) == testtext::slurp(want)) << "the saved bytes differ";
    }
}
