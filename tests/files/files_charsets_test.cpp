// Files in other character sets than the locale's: which set each is read in,
// the lines it gives, and that saving gives back exactly the file's bytes
// (CRs gone, LF become CR LF). The files are made here with iconv from texts
// written for these tests.
#include "files/CharsetDetect.h"
#include "files/ErrorText.h"
#include "files/LineFile.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace rowsmith;

using namespace linefile;
using testtext::normalised;

namespace {

std::string encode(std::string_view Utf8, const char* Charset) {
    return testtext::encodeAs(Utf8, Charset);
}

// UTF-8 -> the editor's text (the tests' own strings are all valid).
std::u16string u16(std::string_view Utf8) {
    return DecodeText(Utf8, Codec("UTF-8"));
}

std::vector<std::u16string> linesOf(std::string_view Utf8) {
    std::vector<std::u16string> lines(1);
    for (const char16_t u : u16(Utf8)) {
        if (u == u'\n')
            lines.emplace_back();
        else if (u != u'\r')
            lines.back() += u;
    }
    return lines;
}

// Texts written for these tests, with both kinds of line end.
const char kJapanese[] = "今日は朝から雨が降っていたので、駅まで傘をさして歩いた。\r\n"
                         "会議の資料は昨日のうちに印刷しておいたが、一枚だけ足りなかった。\n"
                         "お昼は近くの食堂で焼き魚定食を食べた。値段は八百円だった。\r\n"
                         "帰りに本屋に寄って、旅行の雑誌を一冊買った。\r\n";
// The characters where Windows code page 932 and Shift_JIS part ways, NEC
// special characters, IBM extensions and half-width katakana.
const char kCp932[] = "見積書 No.12 ～ 期限は３月末、差額は−５００円。\r\n"
                      "①②③ Ⅰ Ⅱ Ⅲ ㈱山田商会 ㍉ ㌔ №\r\n"
                      "髙橋様 﨑 ﾃｽﾄ ｶﾀｶﾅ ﾃﾞｰﾀ C:\\data\\list.txt ~/x\r\n"
                      "今日は朝から雨が降っていたので、駅まで傘をさして歩いた。";
const char kChinese[] = "今天早上下了一场大雨，我带着雨伞去车站。\n"
                        "会议的资料昨天已经打印好了，但是少了一页。\n"
                        "中午在附近的饭馆吃了米饭和炒菜，价格很便宜。\n";
const char kTraditional[] = "今天早上下了一場大雨，我帶著雨傘去車站。\n"
                            "會議的資料昨天已經列印好了，但是少了一頁。\n"
                            "中午在附近的飯館吃了米飯和炒菜，價格很便宜。\n";
const char kKorean[] = "오늘 아침에는 비가 많이 와서 우산을 쓰고 역까지 걸어갔다.\r\n"
                       "회의 자료는 어제 미리 인쇄해 두었지만 한 장이 모자랐다.\r\n"
                       "점심은 근처 식당에서 생선구이 정식을 먹었다.";
const char kRussian[] = "Сегодня утром шёл сильный дождь, и я пошёл на вокзал с зонтом.\n"
                        "Материалы для совещания я напечатал ещё вчера, но одной страницы не хватило.\n"
                        "На обед я съел рыбу с рисом в столовой неподалёку.\n";
const char kFrench[] = "Ce matin, il pleuvait très fort, alors je suis allé à la gare avec un parapluie.\n"
                       "J'avais imprimé les documents de la réunion hier, mais il manquait une page.\n"
                       "À midi, j'ai mangé du poisson grillé au café d'à côté. Ça coûtait huit euros.\n"
                       "L'après-midi, réunion avec un client qui a présenté son nouveau modèle.\n";

// Text with Count NUL bytes spread through it, each at an odd offset and
// the whole of an even length: where UTF-16LE would have the zero high byte
// of a unit. UTF-8 sequences stay whole.
std::string withNuls(std::string Text, int Count) {
    for (int k = 1; k <= Count; ++k) {
        size_t at = Text.size() * size_t(k) / size_t(Count + 1);
        while (at < Text.size() && (at % 2 == 0 || (uint8_t(Text[at]) & 0xC0) == 0x80))
            ++at;
        Text.insert(at, 1, '\0');
    }
    if (Text.size() % 2 != 0)
        Text += '.';
    return Text;
}

// A program's first bytes, then Japanese text in CP932: the NUL bytes say binary.
const char kBinary[] =
    "\x7F"
    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\xA0\x83\xE5\x90\n"
    "\x8D\xA1\x93\xFA\x82\xCD\x92\xA9\x82\xA9\x82\xE7\x89\x4A\x82\xAA\x8D\x7E\x82\xC1\x82\xC4";

struct Case {
    const char* name;
    std::string bytes;     // the file
    std::string chosen;    // the character set it must be read in
    std::string lines;     // the lines it must give, in UTF-8 ("" with lossless: see below)
    bool lossless = false; // read as the locale's set with undecodable bytes kept
};

std::vector<Case> cases() {
    std::string almost = encode(kJapanese, "CP932");
    almost.insert(almost.find("\r\n"), "\x81"); // a lead byte with no trail byte
    std::string duplicate = encode(kJapanese, "CP932");
    // NEC's copy of an IBM extension (0xED40, 纊): it reads, but is written
    // back in IBM's form (0xFA5C), so these are not the bytes CP932 writes.
    duplicate.insert(duplicate.find("\r\n"), "\xED\x40");
    std::string damaged = std::string(kJapanese) + "stray \xFF byte\n";
    return {
        {"CP932", encode(kCp932, "CP932"), "CP932",
         "見積書 No.12 ～ 期限は３月末、差額は－５００円。\n"
         "①②③ Ⅰ Ⅱ Ⅲ ㈱山田商会 ㍉ ㌔ №\n"
         "髙橋様 﨑 ﾃｽﾄ ｶﾀｶﾅ ﾃﾞｰﾀ C:\\data\\list.txt ~/x\n"
         "今日は朝から雨が降っていたので、駅まで傘をさして歩いた。"},
        // Plain Shift_JIS is read as CP932, which holds all of it and keeps
        // 0x5C a backslash; its wave dash is CP932's full-width tilde.
        // The detector does not know CP932's IBM kanji: met first, they
        // would make it answer a single-byte set.
        {"CP932 starting with IBM kanji", encode(std::string("髙橋 﨑山\n") + kJapanese, "CP932"), "CP932",
         std::string("髙橋 﨑山\n") + kJapanese},
        {"Shift_JIS", encode(std::string(kJapanese) + "波 〜 ダッシュ", "SHIFT_JIS"), "CP932",
         std::string(kJapanese) + "波 ～ ダッシュ"},
        {"EUC-JP", encode(kJapanese, "EUC-JP"), "EUC-JP", kJapanese},
        // Seven-bit, valid UTF-8 as it stands: its escapes say what it is.
        {"ISO-2022-JP", encode(kJapanese, "ISO-2022-JP"), "ISO-2022-JP", kJapanese},
        {"GB18030", encode(kChinese, "GB18030"), "GB18030", kChinese},
        {"Big5", encode(kTraditional, "BIG5"), "BIG5", kTraditional},
        // The detector names the superset of EUC-KR that Windows uses.
        {"EUC-KR", encode(kKorean, "EUC-KR"), "UHC", kKorean},
        {"Windows-1251", encode(kRussian, "WINDOWS-1251"), "WINDOWS-1251", kRussian},
        {"Latin-1", encode(kFrench, "ISO-8859-1"), "ISO-8859-1", kFrench},
        {"UTF-8", kJapanese, "UTF-8", kJapanese},
        {"binary data", std::string(kBinary, sizeof kBinary - 1), "UTF-8", "", true},
        {"almost CP932: a lead byte cut off", almost, "UTF-8", "", true},
        {"almost CP932: NEC's duplicate of an IBM extension", duplicate, "UTF-8", "", true},
        {"too little to tell", encode("名簿 日本語\n", "CP932"), "UTF-8", "", true},
        {"UTF-8 with a stray byte", damaged, "UTF-8", "", true},
    };
}

class CharsetFiles : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/rowsmith-charsets.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The sets tried for short files follow the locale's language; none here.
        SetLocaleName("C.UTF-8");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* Name) const { return (dir / Name).string(); }
    static void spit(const std::string& Path, const std::string& Bytes) {
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    static std::string slurp(const std::string& Path) {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(CharsetFiles, EachFileIsReadInItsSetAndSavedByteForByte) {
    for (const char* charset : {"CP932", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "GB18030", "BIG5", "EUC-KR",
                                "WINDOWS-1251", "ISO-8859-1"})
        RS_SKIP_WITHOUT_ICONV(charset);
    const Codec locale("UTF-8");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        spit(path("in.txt"), c.bytes);
        clsStringArray lines;
        Codec readIn("X-NONE");
        ASSERT_FALSE(ReadLineFile(path("in.txt"), locale, lines, &readIn));
        EXPECT_EQ(readIn.Charset(), c.chosen);
        if (c.lossless) {
            // The locale's set, each byte that does not decode kept as one unit.
            const std::u16string text = DecodeText(c.bytes, locale);
            clsStringArray kept;
            kept.InitSplit(std::u16string(text), u'\n');
            EXPECT_EQ(testtext::contents(lines), testtext::contents(kept));
            EXPECT_TRUE(
                std::any_of(text.begin(), text.end(), [](char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }));
        } else {
            EXPECT_EQ(testtext::contents(lines), linesOf(c.lines));
        }
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, readIn));
        EXPECT_EQ(slurp(path("out.txt")), normalised(c.bytes));
    }
}

// Under a locale whose set is not UTF-8 that set still comes first; the
// detector is asked only about files it does not read.
TEST_F(CharsetFiles, LocaleSetComesFirst) {
    RS_SKIP_WITHOUT_ICONV("EUC-JP");
    RS_SKIP_WITHOUT_ICONV("CP932");
    const Codec locale("EUC-JP");
    struct Row {
        const char* name;
        std::string bytes;
        std::string chosen;
        bool exact;
    };
    const Row rows[] = {
        {"EUC-JP", encode(kJapanese, "EUC-JP"), "EUC-JP", true},
        {"ASCII", "plain\r\ntext\n", "EUC-JP", true},
        {"CP932", encode(kCp932, "CP932"), "CP932", true},
        {"UTF-8", kJapanese, "UTF-8", true},
        // Kept as the locale's set reads it; EUC-JP writes some of it back otherwise.
        {"too little to tell", encode("名簿 日本語\n", "CP932"), "EUC-JP", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        spit(path("in.txt"), r.bytes);
        clsStringArray lines;
        Codec readIn("X-NONE");
        ASSERT_FALSE(ReadLineFile(path("in.txt"), locale, lines, &readIn));
        EXPECT_EQ(readIn.Charset(), r.chosen);
        if (!r.exact)
            continue;
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, readIn));
        EXPECT_EQ(slurp(path("out.txt")), normalised(r.bytes));
    }
}

// A character the file's set cannot hold (an emoji in a CP932 file): nothing
// is written, and the message names that set.
TEST_F(CharsetFiles, CharacterTheSetCannotHoldLeavesTheFile) {
    RS_SKIP_WITHOUT_ICONV("CP932");
    const std::string bytes = encode(kJapanese, "CP932");
    spit(path("doc.txt"), bytes);
    clsStringArray lines;
    Codec readIn;
    ASSERT_FALSE(ReadLineFile(path("doc.txt"), Codec("UTF-8"), lines, &readIn));
    ASSERT_EQ(readIn.Charset(), "CP932");
    lines.Push(u"絵文字 \U0001F600");
    const FileError e = WriteLineFile(path("doc.txt"), lines, readIn);
    EXPECT_EQ(e.Kind, ErrorKind::Unencodable);
    EXPECT_EQ(slurp(path("doc.txt")), bytes);
    EXPECT_NE(DescribeError(e, path("doc.txt"), FileAccess::Writing, readIn)
                  .find("文字コード「CP932」で表せない文字"),
              std::string::npos);
}

// The forms a file may come in: each is read as its text, in its form, and
// written back byte for byte (line ends as CR LF in the form's own units).
// A byte-order mark belongs to the form: no line holds it, and it stays at
// the start of the file whatever happens to the lines.
TEST_F(CharsetFiles, FormsComeBackByteForByte) {
    for (const char* charset : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "ISO-2022-JP", "ISO-2022-KR",
                                "CP932", "BIG5", "EUC-JP"})
        RS_SKIP_WITHOUT_ICONV(charset);
    const std::string mark8 = "\xEF\xBB\xBF";
    // 上 is U+4E0A: a byte 0x0A inside a character.
    const char kShort[] = "上下\r\n左右\r\n中";
    using namespace std::string_view_literals;
    const std::string_view kNulFirst = "\0ab\r\ncd"sv;
    // Valid UTF-8 with a few NULs: 50 bytes with one, and French text with two and ten.
    const std::string nul1 = std::string("hello") + '\0' + "world, plain text here\nsecond line of it ok!";
    const std::string nul2 = withNuls(kFrench, 2), nul10 = withNuls(kFrench, 10);
    // Seven kanji: too few bytes outside ASCII for the detector.
    const char kFiveWords[] = "犬\r\n猫\r\n鳥\r\n山田\r\n田中";
    struct Row {
        const char* name;
        std::string locale;     // the locale's set
        std::string localeName; // the locale
        std::string bytes;
        std::string chosen;
        ByteOrderMark mark;
        std::string lines; // UTF-8; empty: the bytes kept as the locale's set reads them
    };
    const auto marked = [](const char* Charset, std::string_view Utf8) {
        return MarkOf(Charset) + encode(Utf8, Charset);
    };
    const ByteOrderMark with = ByteOrderMark::Present, without = ByteOrderMark::Absent;
    const Row rows[] = {
        {"UTF-8 with a mark", "UTF-8", "C.UTF-8", mark8 + kJapanese, "UTF-8", with, kJapanese},
        {"UTF-8 with a mark, a stray byte kept", "UTF-8", "C.UTF-8",
         mark8 + "a\xFF"
                 "b\r\n",
         "UTF-8", with, ""},
        {"UTF-8 with a mark under EUC-JP", "EUC-JP", "ja_JP.EUC-JP", mark8 + kJapanese, "UTF-8", with,
         kJapanese},
        {"UTF-8 with one NUL", "UTF-8", "C.UTF-8", nul1, "UTF-8", without, nul1},
        {"UTF-8 with two NULs", "UTF-8", "C.UTF-8", nul2, "UTF-8", without, nul2},
        {"UTF-8 with ten NULs", "UTF-8", "C.UTF-8", nul10, "UTF-8", without, nul10},
        {"UTF-16LE with a mark", "UTF-8", "C.UTF-8", marked("UTF-16LE", kJapanese), "UTF-16LE", with,
         kJapanese},
        {"UTF-16LE with a mark, three lines", "UTF-8", "C.UTF-8", marked("UTF-16LE", kShort), "UTF-16LE",
         with, kShort},
        {"UTF-16BE with a mark", "UTF-8", "C.UTF-8", marked("UTF-16BE", kJapanese), "UTF-16BE", with,
         kJapanese},
        {"UTF-16LE", "UTF-8", "C.UTF-8", encode(kJapanese, "UTF-16LE"), "UTF-16LE", without, kJapanese},
        {"UTF-16BE", "UTF-8", "C.UTF-8", encode(kFrench, "UTF-16BE"), "UTF-16BE", without, kFrench},
        {"UTF-16LE, three lines", "EUC-JP", "ja_JP.EUC-JP", encode(kShort, "UTF-16LE"), "UTF-16LE", without,
         kShort},
        {"UTF-32LE with a mark", "UTF-8", "C.UTF-8", marked("UTF-32LE", kKorean), "UTF-32LE", with, kKorean},
        // Its first bytes are the UTF-32LE mark, but the rest is no UTF-32.
        {"UTF-16LE with a mark, a NUL first", "UTF-8", "C.UTF-8", marked("UTF-16LE", kNulFirst), "UTF-16LE",
         with, std::string(kNulFirst)},
        {"UTF-32BE with a mark", "UTF-8", "C.UTF-8", marked("UTF-32BE", kShort), "UTF-32BE", with, kShort},
        {"UTF-32LE", "UTF-8", "C.UTF-8", encode(kJapanese, "UTF-32LE"), "UTF-32LE", without, kJapanese},
        {"UTF-32BE", "UTF-8", "C.UTF-8", encode(kRussian, "UTF-32BE"), "UTF-32BE", without, kRussian},
        // Not a whole number of units: the lossless path, which keeps these bytes.
        {"UTF-16LE cut short", "UTF-8", "C.UTF-8", marked("UTF-16LE", "上下") + "x", "UTF-8", without, ""},
        {"ISO-2022-JP", "UTF-8", "C.UTF-8", encode(kJapanese, "ISO-2022-JP"), "ISO-2022-JP", without,
         kJapanese},
        {"ISO-2022-JP under ja_JP", "UTF-8", "ja_JP.UTF-8", encode("犬と猫\n", "ISO-2022-JP"), "ISO-2022-JP",
         without, "犬と猫\n"},
        {"ISO-2022-KR", "UTF-8", "C.UTF-8", encode(kKorean, "ISO-2022-KR"), "ISO-2022-KR", without, kKorean},
        {"five Shift_JIS words under ja_JP.UTF-8", "UTF-8", "ja_JP.UTF-8", encode(kFiveWords, "CP932"),
         "CP932", without, kFiveWords},
        {"five EUC-JP words under ja_JP.UTF-8", "UTF-8", "ja_JP.UTF-8",
         encode("犬\n猫\n鳥\n山\n川", "EUC-JP"), "EUC-JP", without, "犬\n猫\n鳥\n山\n川"},
        // Read as CP932, é and d would make one kanji inside a Latin word.
        {"short Windows-1252 under ja_JP.UTF-8", "UTF-8", "ja_JP.UTF-8",
         "un ingr\xE9"
         "dient\n",
         "UTF-8", without, ""},
        {"five Shift_JIS words under C.UTF-8", "UTF-8", "C.UTF-8", encode(kFiveWords, "CP932"), "UTF-8",
         without, ""},
        {"Big5 under zh_TW.BIG5", "BIG5", "zh_TW.BIG5", encode(kTraditional, "BIG5"), "BIG5", without,
         kTraditional},
        {"short Big5 under zh_TW.UTF-8", "UTF-8", "zh_TW.UTF-8", encode("車站\n雨傘", "BIG5"), "BIG5",
         without, "車站\n雨傘"},
        // A2 CC reads as 十, which BIG5 writes as A4 51: the two bytes are kept.
        {"Big5 that does not come back", "BIG5", "zh_TW.BIG5", "\xA2\xCC\r\nx", "BIG5", without, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetLocaleName(r.localeName);
        spit(path("in.txt"), r.bytes);
        clsStringArray lines;
        Codec readIn("X-NONE");
        ASSERT_FALSE(ReadLineFile(path("in.txt"), Codec(r.locale), lines, &readIn));
        EXPECT_EQ(readIn.Charset(), r.chosen);
        EXPECT_EQ(readIn.Mark(), r.mark);
        if (!r.lines.empty()) {
            EXPECT_EQ(testtext::contents(lines), linesOf(r.lines));
        } else {
            const std::vector<std::u16string> got = testtext::contents(lines);
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::u16string& Line) {
                return std::any_of(Line.begin(), Line.end(),
                                   [](char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; });
            }));
        }
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, readIn));
        const std::string expected = r.lines.empty() || r.chosen == "UTF-8" || r.chosen == "BIG5" ||
                                             r.chosen == "CP932" || r.chosen == "EUC-JP"
                                         ? normalised(r.bytes)
                                         : MarkOf(r.mark == with ? r.chosen : std::string()) +
                                               encode(normalised(r.lines), r.chosen.c_str());
        EXPECT_EQ(slurp(path("out.txt")), expected);
    }
    SetLocaleName("C.UTF-8");
}

// Sorted, a file with a mark keeps the mark at its start, not with the line
// that was first.
TEST_F(CharsetFiles, MarkStaysAtTheStartWhenSorted) {
    RS_SKIP_WITHOUT_ICONV("UTF-16LE");
    for (const char* charset : {"UTF-8", "UTF-16LE"}) {
        SCOPED_TRACE(charset);
        const std::string mark = MarkOf(charset);
        spit(path("in.txt"), mark + encode("zebra\r\napple\r\nmango", charset));
        clsStringArray lines;
        Codec readIn;
        ASSERT_FALSE(ReadLineFile(path("in.txt"), Codec("UTF-8"), lines, &readIn));
        EXPECT_EQ(testtext::contents(lines), linesOf("zebra\napple\nmango"));
        lines.Sort(0);
        ASSERT_FALSE(WriteLineFile(path("in.txt"), lines, readIn));
        EXPECT_EQ(slurp(path("in.txt")), mark + encode("apple\r\nmango\r\nzebra", charset));
    }
}
