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
#include <functional>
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

namespace {

// Units as bytes in a form of 16 or 32 bits, whatever they are: surrogates
// alone and values beyond U+10FFFF too.
std::string unitBytes(std::u32string_view Units, const char* Form) {
    const std::string form = Form;
    const size_t width = form.rfind("UTF-32", 0) == 0 ? 4 : 2;
    const bool big = form.back() == 'E' && form[form.size() - 2] == 'B';
    std::string out;
    for (const char32_t u : Units)
        for (size_t k = 0; k < width; ++k)
            out += char(uint8_t(u >> (8 * (big ? width - 1 - k : k))));
    return out;
}

// Bytes kept as units of the editor's text, U+DC00 + byte.
std::u16string kept(std::string_view Bytes) {
    std::u16string text;
    for (const char b : Bytes)
        text += char16_t(0xDC00 + uint8_t(b));
    return text;
}

} // namespace

// UTF-16 and UTF-32 files with units that are no characters, or cut short:
// each reads in its form, with or without a mark, every unit as it was
// (what a 16-bit unit cannot stand for as its bytes); edited and saved,
// every unit comes back, the last stray bytes last.
TEST_F(CharsetFiles, UnitsThatDoNotPairComeBack) {
    const ByteOrderMark with = ByteOrderMark::Present, without = ByteOrderMark::Absent;
    struct Row {
        const char* name;
        std::string bytes;
        std::string chosen;
        ByteOrderMark mark;
        std::vector<std::u16string> lines;
        std::string afterDelete; // line 0 deleted and saved
    };
    const std::string le = "\xFF\xFE", be = "\xFE\xFF", le32("\xFF\xFE\0\0", 4), be32("\0\0\xFE\xFF", 4);
    // 上 is U+4E0A: cut after its first byte, a file ends in 0x0A.
    const std::string cutShort = unitBytes(U"first\r\n下上", "UTF-16LE");
    const std::u32string beyond(1, char32_t(0x110000));
    const Row rows[] = {
        {"UTF-16LE with a mark, surrogates alone",
         le + unitBytes(U"first\r\n\xD800x\r\ny\xDC41z\r\n\xDFFF", "UTF-16LE"),
         "UTF-16LE",
         with,
         {u"first", u"\xD800x", u"y" + kept("\x41\xDC") + u"z", u"\xDFFF"},
         le + unitBytes(U"\xD800x\r\ny\xDC41z\r\n\xDFFF", "UTF-16LE")},
        {"UTF-16LE with a mark, cut short",
         le + cutShort.substr(0, cutShort.size() - 1),
         "UTF-16LE",
         with,
         {u"first", u"下" + kept("\x0A")},
         le + unitBytes(U"下", "UTF-16LE") + "\x0A"},
        {"UTF-16BE with a mark, a high surrogate alone before the cut",
         be + unitBytes(U"first\r\nb\xDE00\r\nc\xD800", "UTF-16BE") + "A",
         "UTF-16BE",
         with,
         {u"first", u"b\xDE00", u"c" + kept(std::string("\xD8\0", 2)) + kept("A")},
         be + unitBytes(U"b\xDE00\r\nc\xD800", "UTF-16BE") + "A"},
        {"UTF-16LE, a surrogate alone, cut short",
         unitBytes(U"first line\r\nsecond \xD800 line\r\nthird", "UTF-16LE") + "A",
         "UTF-16LE",
         without,
         {u"first line", u"second \xD800 line", u"third" + kept("A")},
         unitBytes(U"second \xD800 line\r\nthird", "UTF-16LE") + "A"},
        {"UTF-32LE with a mark, a surrogate and a value beyond U+10FFFF",
         le32 + unitBytes(U"first\r\na\xD800" + beyond + U"b\r\nc", "UTF-32LE") + "AB",
         "UTF-32LE",
         with,
         {u"first", u"a" + kept(std::string("\0\xD8\0\0", 4)) + kept(std::string("\0\0\x11\0", 4)) + u"b",
          u"c" + kept("AB")},
         le32 + unitBytes(U"a\xD800" + beyond + U"b\r\nc", "UTF-32LE") + "AB"},
        {"UTF-32BE with a mark, a value beyond U+10FFFF, cut short",
         be32 + unitBytes(U"first\r\nx\x7FFFFFFF\U0001F600", "UTF-32BE") + std::string(1, '\0'),
         "UTF-32BE",
         with,
         {u"first", u"x" + kept("\x7F\xFF\xFF\xFF") + u"\U0001F600" + kept(std::string(1, '\0'))},
         be32 + unitBytes(U"x\x7FFFFFFF\U0001F600", "UTF-32BE") + std::string(1, '\0')},
        {"UTF-32BE, a surrogate",
         unitBytes(U"first\r\nsecond \xDC41\r\nthird", "UTF-32BE"),
         "UTF-32BE",
         without,
         {u"first", u"second " + kept(std::string("\0\0\xDC\x41", 4)), u"third"},
         unitBytes(U"second \xDC41\r\nthird", "UTF-32BE")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        spit(path("in.txt"), r.bytes);
        clsStringArray lines;
        Codec readIn("X-NONE");
        ASSERT_FALSE(ReadLineFile(path("in.txt"), Codec("UTF-8"), lines, &readIn));
        EXPECT_EQ(readIn.Charset(), r.chosen);
        EXPECT_EQ(readIn.Mark(), r.mark);
        EXPECT_EQ(testtext::contents(lines), r.lines);
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, readIn));
        EXPECT_EQ(slurp(path("out.txt")), r.bytes);
        lines.Delete(0);
        ASSERT_FALSE(WriteLineFile(path("out.txt"), lines, readIn));
        EXPECT_EQ(slurp(path("out.txt")), r.afterDelete);
        clsStringArray again;
        Codec againIn("X-NONE");
        ASSERT_FALSE(ReadLineFile(path("out.txt"), Codec("UTF-8"), again, &againIn));
        EXPECT_EQ(againIn.Charset(), r.chosen);
        EXPECT_EQ(testtext::contents(again), testtext::contents(lines));
    }
}

// A byte kept from a file in another form (pasted from it) cannot be
// written in 16- or 32-bit units without shifting every unit after it: the
// save is refused, naming the first such line, and the file stays as it
// was. Only the stray bytes a file was read with may end it again.
TEST_F(CharsetFiles, ByteFromElsewhereIsRefusedInWideUnits) {
    const std::string le = "\xFF\xFE", be32("\0\0\xFE\xFF", 4);
    const std::string cutShort = le + unitBytes(U"first\r\nsecond", "UTF-16LE") + "A";
    struct Row {
        const char* name;
        std::string bytes;
        std::function<void(clsStringArray&)> edit;
        int32_t line; // the first line refused
    };
    const std::u16string pasted = u"pasted \xDCFF byte";
    const Row rows[] = {
        {"UTF-16LE with a mark", le + unitBytes(U"one\r\ntwo\r\nthree", "UTF-16LE"),
         [&](clsStringArray& L) {
             L.Insert(1, pasted);
             L.Insert(3, pasted);
         },
         1},
        {"UTF-32BE with a mark", be32 + unitBytes(U"one\r\ntwo", "UTF-32BE"),
         [&](clsStringArray& L) { L.Insert(1, pasted); }, 1},
        {"UTF-16BE", unitBytes(U"one line\r\ntwo lines", "UTF-16BE"),
         [&](clsStringArray& L) { L.Insert(0, pasted); }, 0},
        {"UTF-16LE, a byte at the end", le + unitBytes(U"one\r\ntwo", "UTF-16LE"),
         [&](clsStringArray& L) { L.Push(u"end \xDCFF"); }, 2},
        {"UTF-16LE, two bytes that are no surrogate", le + unitBytes(U"one\r\ntwo", "UTF-16LE"),
         [&](clsStringArray& L) { L.Insert(1, u"\xDC41\xDC42"); }, 1},
        {"UTF-16LE cut short, a line after the stray byte", cutShort,
         [&](clsStringArray& L) { L.Push(u"after"); }, 1},
        {"UTF-16LE cut short, another byte at the end", cutShort,
         [&](clsStringArray& L) {
             L.Insert(1, L.Element(1) + u"\xDC42");
             L.Delete(2);
         },
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        spit(path("doc.txt"), r.bytes);
        clsStringArray lines;
        Codec readIn;
        ASSERT_FALSE(ReadLineFile(path("doc.txt"), Codec("UTF-8"), lines, &readIn));
        ASSERT_TRUE(readIn.Charset().rfind("UTF-16", 0) == 0 || readIn.Charset().rfind("UTF-32", 0) == 0)
            << readIn.Charset();
        r.edit(lines);
        const FileError e = WriteLineFile(path("doc.txt"), lines, readIn);
        EXPECT_EQ(e.Kind, ErrorKind::Unencodable);
        EXPECT_EQ(e.Line, r.line);
        EXPECT_EQ(slurp(path("doc.txt")), r.bytes);
        std::string out = "untouched";
        EXPECT_EQ(EncodeLines(lines, readIn, out).Line, r.line);
        EXPECT_EQ(out, "untouched");
    }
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
