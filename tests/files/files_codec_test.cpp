// The line file format in memory: bytes -> lines -> bytes, for UTF-8 and iconv.
#include "files/LineFile.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

using namespace linefile;

namespace {

using testtext::normalised;

// Decodes the whole byte string first and then splits only on LF, so every CR has to be gone by
// then. Examples shows this: "a\rb" becomes the single line "ab". Text that decodes to nothing
// gives zero lines, not one empty line, as the first and last Examples show.
clsStringArray linesOf(std::string_view Bytes, const Codec& C) {
    clsStringArray lines;
    lines.InitSplit(DecodeText(Bytes, C), u'\n');
    return lines;
}

// Copies the lines into a vector so that EXPECT_EQ can compare them and print both sides when they
// differ.
std::vector<std::u16string> toVector(const clsStringArray& Lines) {
    return testtext::contents(Lines);
}

// Pushes one element per string, so {u""} is one empty line, which is not the same as an empty
// list.
clsStringArray fromVector(const std::vector<std::u16string>& V) {
    clsStringArray lines;
    for (const auto& s : V)
        lines.Push(s);
    return lines;
}

// EncodeLines returns an error that tests false on success. EXPECT_FALSE records a failure but
// does not stop the test, so the caller still gets whatever was written and can compare it.
std::string encoded(const clsStringArray& Lines, const Codec& C) {
    std::string out;
    EXPECT_FALSE(EncodeLines(Lines, C, out));
    return out;
}

// A file's bytes, the lines they decode to, and the bytes those lines encode back to. Back differs
// from file whenever the file had bare LFs or stray CRs: "a\nb" gives {a, b}, which is written as
// "a\r\nb".
struct Example {
    std::string file;
    std::vector<std::u16string> lines;
    std::string back;
};

// A trailing line end makes an empty last line, so "a\r\nb\r\n" is three lines and comes back
// exactly. A CR is dropped wherever it stands, so "\r\r\r" decodes to empty text and then to zero
// lines.
const std::vector<Example> Examples = {
    {"", {}, ""},
    {"a\r\nb", {u"a", u"b"}, "a\r\nb"},
    {"a\r\nb\r\n", {u"a", u"b", u""}, "a\r\nb\r\n"},
    {"a\nb", {u"a", u"b"}, "a\r\nb"},
    {"a\rb", {u"ab"}, "ab"},
    {"\r\n", {u"", u""}, "\r\n"},
    {"a\n\nb", {u"a", u"", u"b"}, "a\r\n\r\nb"},
    {"\r\r\r", {}, ""},
};

} // namespace

// Every example is plain ASCII, so the UTF-8 codec and the EUC-JP codec must give the same lines
// and the same bytes.
TEST(LineFormat, ExamplesHoldByteForByte) {
    for (const Codec& c : {Codec("UTF-8"), Codec("EUC-JP")}) {
        for (const Example& e : Examples) {
            // Names both the charset and the input, so a failure shows which pair broke.
            SCOPED_TRACE(c.Charset() + " file: " + e.file);
            const clsStringArray lines = linesOf(e.file, c);
            EXPECT_EQ(toVector(lines), e.lines);
            EXPECT_EQ(encoded(lines, c), e.back);
        }
    }
}

// The two checks pin down an asymmetry. One empty line encodes to zero bytes, but zero bytes
// decode to zero lines, so an empty file read back is {}, not {""}.
TEST(LineFormat, OneEmptyLineIsAnEmptyFile) {
    EXPECT_EQ(encoded(fromVector({u""}), Codec()), "");
    EXPECT_EQ(linesOf("", Codec()).GetSize(), 0);
}

// A byte that does not start a well-formed sequence becomes one unit, 0xDC00 plus the byte: 0x80
// gives U+DC80 and 0xFF gives U+DCFF. Overlong forms, encoded surrogates and values above U+10FFFF
// are escaped byte by byte in this way rather than decoded.
TEST(Utf8Codec, DecodesStrictly) {
    struct Row {
        std::string bytes;
        std::u16string text;
    };
    // In the CR row, the bytes F0 9F 98 80 would form a valid character once the CR is removed.
    // Yet all four come out as escapes, so removing a CR never joins the bytes on either side of
    // it.
    const std::vector<Row> rows = {
        {"abc", u"abc"},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", u"é日😀"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\x80", u"\xDC80"},
        {"\xC0\x80", u"\xDCC0\xDC80"},                     // overlong NUL
        {"\xC1\xBF", u"\xDCC1\xDCBF"},                     // overlong
        {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},           // overlong '/'
        {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"}, // overlong U+FFFF
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"}, // above U+10FFFF
        {"\xF5\x80", u"\xDCF5\xDC80"},
        {"\xE6\x97", u"\xDCE6\xDC97"},                       // cut off at the end
        {"\xE6\x97x", u"\xDCE6\xDC97x"},                     // cut off before ASCII
        {"\xF0\x9F\x98\r\x80", u"\xDCF0\xDC9F\xDC98\xDC80"}, // a CR inside is still removed
        {"\xFF\xFE", u"\xDCFF\xDCFE"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        // Codec() decodes as UTF-8 here, as the escaped overlong rows confirm.
        EXPECT_EQ(DecodeText(r.bytes, Codec()), r.text);
    }
}

TEST(Utf8Codec, AsciiRunsAroundEverySpecialByte) {
    // The 16-byte path must hand over exactly at the first CR or non-ASCII byte.
    for (size_t len = 1; len < 40; ++len) {
        for (size_t at = 0; at < len; ++at) {
            for (const char* special : {"\r", "\xC3\xA9", "\xFF"}) {
                std::string bytes(len, 'x');
                bytes.replace(at, 1, special);
                // The LF goes at len/2 unless the special starts there, in which case it goes at
                // 0. A two-byte special widens the string, so the LF can land on its second byte
                // and cut it off. The round trip has to survive that case too.
                bytes[len / 2 == at ? 0 : len / 2] = '\n';
                std::string back;
                // ASSERT ends the three loops at the first failure, instead of printing thousands
                // of them.
                ASSERT_FALSE(EncodeLines(linesOf(bytes, Codec()), Codec(), back));
                ASSERT_EQ(back, normalised(bytes)) << len << " " << at;
            }
        }
    }
}

TEST(Utf8Codec, LoneSurrogatesOtherThanEscapesAreUnencodable) {
    std::vector<std::u16string> bad = {u"\xD800", u"a\xDBFFz", u"\xDFFF", u"\xDD00", u"x\xD83D"};
    // The order of the codecs matters here, because bad grows inside the loop. EUC-JP runs first
    // without U+DC7F, and only the UTF-8 pass adds it.
    for (const Codec& c : {Codec("EUC-JP"), Codec("UTF-8")}) {
        // iconv may fail on a byte below 0x80 (in a shift state), so there U+DC00..U+DC7F are escapes too.
        if (c.IsUtf8())
            bad.push_back(u"\xDC7F");
        for (const auto& text : bad) {
            // A failed EncodeLines must leave its output string exactly as it found it, with
            // nothing half written.
            std::string out = "untouched";
            // The bad text is on the second line, so a good line has already been encoded when the
            // error is found, and out must still be unchanged.
            const FileError e = EncodeLines(fromVector({u"ok", text}), c, out);
            EXPECT_EQ(e.Kind, ErrorKind::Unencodable) << c.Charset();
            EXPECT_EQ(out, "untouched");
        }
    }
    // A high surrogate followed by an escape-range unit is one character.
    EXPECT_EQ(encoded(fromVector({u"\xD800\xDC80"}), Codec()), "\xF0\x90\x82\x80");
    // Two escapes in a row are written as their raw bytes, 0x80 and 0xFF, and are not joined into
    // one character.
    EXPECT_EQ(encoded(fromVector({u"\xDC80\xDCFF"}), Codec()), "\x80\xFF");
}

namespace {

// Random byte strings built from pieces that stress the decoders.
std::string randomBytes(std::mt19937& Rng) {
    // Valid UTF-8, malformed and cut-off sequences, every order of CR and LF, NUL, and byte
    // sequences used by the other codecs, so that each decoder meets its hard cases next to each
    // other.
    static const std::vector<std::string> pieces = {
        "a",
        "Hello, world",
        std::string(1, '\0'),
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "\xC3\xA9",
        "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xC0\x80",
        "\xE0\x80\x80",
        "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xC3",
        "\xE6\x97",
        "\xF0\x9F\x98",
        "\x80",
        "\xBF",
        "\xFE",
        "\xFF",
        "\xA4\xA2",
        "\x8E\xB1",
        "\x8F\xB0\xA1",
        "\x1B$B",
        "0123456789abcdefghij",
    };
    // pick runs up to pieces.size() inclusive, and that extra value stands for one random byte of
    // any value. There are up to 40 pieces per string.
    std::uniform_int_distribution<int> count(0, 40), pick(0, int(pieces.size())), byte(0, 255);
    std::string s;
    for (int n = count(Rng); n > 0; --n) {
        const int k = pick(Rng);
        if (k == int(pieces.size()))
            s += char(byte(Rng));
        else
            s += pieces[size_t(k)];
    }
    return s;
}

} // namespace

// A charset name that no converter knows still has to keep every byte. Every string must come back
// in its normalised form: CRs removed and each LF written as CR LF.
TEST(LineFormat, AnyBytesSurviveDecodeAndEncode) {
    // The seed is fixed, so the round number printed on a failure reproduces the same input.
    std::mt19937 rng(20240613);
    for (const Codec& c : {Codec("UTF-8"), Codec("EUC-JP"), Codec("NO-SUCH-CHARSET")}) {
        for (int round = 0; round < 3000; ++round) {
            const std::string bytes = randomBytes(rng);
            std::string back;
            ASSERT_FALSE(EncodeLines(linesOf(bytes, c), c, back)) << c.Charset();
            ASSERT_EQ(back, normalised(bytes)) << c.Charset() << " round " << round;
        }
    }
}

TEST(IconvCodec, EucJpRoundTrip) {
    RS_SKIP_WITHOUT_ICONV("EUC-JP");
    const Codec euc("EUC-JP");
    const std::string bytes = "\xC6\xFC\xCB\xDC\xB8\xEC\r\n\xA4\xAB\xA4\xCA abc\r\n\x8E\xB1";
    const clsStringArray lines = linesOf(bytes, euc);
    EXPECT_EQ(toVector(lines), (std::vector<std::u16string>{u"日本語", u"かな abc", u"ｱ"}));
    EXPECT_EQ(encoded(lines, euc), bytes);
    // Invalid and cut-off bytes come back as they were.
    const std::string invalid = "\xFF\xA4\r\n\xC6\x41\xC6";
    // A valid byte right after a lead byte is kept as text: in C6 41 only the C6 becomes an escape
    // and the 41 decodes as 'A'. The trailing lone C6 is cut off and becomes an escape as well.
    EXPECT_EQ(DecodeText(invalid, euc), u"\xDCFF\xDCA4\n\xDCC6"
                                        u"A\xDCC6");
    EXPECT_EQ(encoded(linesOf(invalid, euc), euc), normalised(invalid));
}

TEST(IconvCodec, CharacterOutsideTheSetIsUnencodable) {
    // These characters have no EUC-JP code, so the save fails as a whole and out is left
    // untouched.
    for (const char16_t* text : {u"😀", u"한", u"日本\u20AC"}) {
        std::string out = "untouched";
        EXPECT_EQ(EncodeLines(fromVector({u"日本", text}), Codec("EUC-JP"), out).Kind,
                  ErrorKind::Unencodable);
        EXPECT_EQ(out, "untouched");
    }
    std::string out;
    // A charset that cannot be opened at all is reported as Unencodable too, not as some other
    // kind of error.
    EXPECT_EQ(EncodeLines(fromVector({u"日本"}), Codec("NO-SUCH-CHARSET"), out).Kind, ErrorKind::Unencodable);
}

// In a stateful set, the encoder has to switch back to ASCII before each line end, before the raw
// byte of an escape, and at the very end. Otherwise those bytes would be read in the shifted
// state.
TEST(IconvCodec, StatefulSetReturnsToAsciiBeforeRawBytesAndAtTheEnd) {
    RS_SKIP_WITHOUT_ICONV("ISO-2022-JP");
    const Codec jis("ISO-2022-JP");
    const std::string bytes = encoded(fromVector({u"日本", u"\xDCFF"
                                                           u"a日"}),
                                      jis);
    EXPECT_EQ(bytes, "\x1B$BF|K\\\x1B(B\r\n\xFF"
                     "a\x1B$BF|\x1B(B");
}

// Spellings that differ only in case, hyphen or underscore all count as UTF-8.
TEST(Codec, RecognisesUtf8Spellings) {
    for (const char* name : {"UTF-8", "utf8", "Utf_8", "UTF8"})
        EXPECT_TRUE(Codec(name).IsUtf8()) << name;
    for (const char* name : {"EUC-JP", "ANSI_X3.4-1968", "UTF-16"})
        EXPECT_FALSE(Codec(name).IsUtf8()) << name;
    EXPECT_TRUE(LocaleCodec().IsUtf8());
    // The locale codec is shared global state, so it is restored to Codec() afterwards and does
    // not leak into later tests.
    SetLocaleCodec(Codec("EUC-JP"));
    EXPECT_EQ(LocaleCodec().Charset(), "EUC-JP");
    SetLocaleCodec(Codec());
}

TEST(Utf8Codec, AnyWritableTextSurvivesEncodeAndDecode) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> kind(0, 5), len(0, 300), ascii(0x20, 0x7E), bmp(0x80, 0xFFFF),
        astral(0x10000, 0x10FFFF), escape(0xDC80, 0xDCFF);
    for (int round = 0; round < 300; ++round) {
        // Each round has between 1 and 5 lines.
        std::vector<std::u16string> lines(size_t(len(rng) % 5 + 1));
        for (auto& line : lines) {
            for (int n = len(rng); n > 0; --n) {
                switch (kind(rng)) {
                case 0:
                case 1:
                    line += char16_t(ascii(rng));
                    break;
                case 2: {
                    const int u = bmp(rng);
                    // Values in the surrogate range are replaced by U+3042, so this case never
                    // makes a lone surrogate.
                    line += char16_t(u >= 0xD800 && u <= 0xDFFF ? 0x3042 : u);
                    break;
                }
                case 3: {
                    const char32_t cp = char32_t(astral(rng));
                    // Splits the code point into a surrogate pair. For U+1F600, 0x1F600 - 0x10000
                    // = 0xF600; shifting right by 10 gives 0x3D, so the high unit is D83D, and the
                    // low ten bits are 0x200, so the low unit is DE00.
                    line += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                    line += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    break;
                }
                case 4:
                    // Two escapes in a row may spell a character (C3 A9); decoding never makes such pairs.
                    if (line.empty() || line.back() < 0xDC80 || line.back() > 0xDCFF)
                        line += char16_t(escape(rng));
                    break;
                default:
                    line += u"あいうえおかきくけこ";
                    break;
                }
            }
        }
        const std::string bytes = encoded(fromVector(lines), Codec());
        ASSERT_EQ(toVector(linesOf(bytes, Codec())), lines) << round;
    }
    // A long line goes through the 8-unit size count many thousand times.
    const std::u16string longLine(100000, u'é');
    // 100000 é at 2 bytes each is 200000 bytes, plus 2 for CR LF and 3 for 日, which makes 200005.
    EXPECT_EQ(encoded(fromVector({longLine, u"日"}), Codec()).size(), 200005u);
}
