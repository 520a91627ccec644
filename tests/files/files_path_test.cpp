// Paths as text: every byte string comes back exactly; what decodes as UTF-8
// reads as its characters; a relative path gets the current folder in front
// and nothing else.
#include "files/PathText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

using namespace rowsmith;

using linefile::AbsolutePath;
using linefile::PathToText;
using linefile::TextToPath;

TEST(PathText, ReadsUtf8AndKeepsEveryOtherByte) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"/tmp/notes.txt", u"/tmp/notes.txt"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80", u"café 日😀"},
        {"caf\xE9.txt", u"caf\xDCE9.txt"},                 // Latin-1
        {"\xA4\xA2\xA4\xA4", u"\xDCA4\xDCA2\xDCA4\xDCA4"}, // EUC-JP
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                     // an overlong slash
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"}, // beyond U+10FFFF
        {"a\r\nb\xE6\x97", u"a\r\nb\xDCE6\xDC97"},         // CR, LF and a cut sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathToText(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(TextToPath(c.text), c.bytes) << c.bytes;
    }
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(size_t(length(rng)), '\0');
        for (char& b : bytes)
            b = char(byte(rng));
        ASSERT_EQ(TextToPath(PathToText(bytes)), bytes);
    }
}

TEST(PathText, LoneSurrogatesThatHoldNoByteWriteAsReplacement) {
    // Only U+DC80..U+DCFF stand for bytes UTF-8 leaves; no other lone half
    // has a byte behind it.
    EXPECT_EQ(TextToPath(u"a\xD83D"
                         u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(TextToPath(u"\xDC41\xDD00\xDFFF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(TextToPath(u"\xD83D\xDC80"), "\xF0\x9F\x92\x80"); // a pair, not an escape
    EXPECT_EQ(TextToPath(u"\xD83D"), "\xEF\xBF\xBD");
}

TEST(PathText, AbsoluteKeepsDotDot) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
    EXPECT_EQ(AbsolutePath("link/../notes.txt"), here + "link/../notes.txt");
    EXPECT_EQ(AbsolutePath("notes.txt"), here + "notes.txt");
    EXPECT_EQ(AbsolutePath("/a/../b"), "/a/../b");
    EXPECT_EQ(AbsolutePath(""), "");
}
