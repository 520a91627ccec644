#include "view/ShownText.h"

#include <gtest/gtest.h>

#include <string>

using namespace rowsmith;

// What a screen reader is told of a line: each unit the row shows as a box
// as the box's digits, set apart by one blank from what is around it.
TEST(ShownText, SpokenAsTheBoxesRead) {
    struct Case {
        const char* name;
        std::u16string text, spoken;
    };
    const Case cases[] = {
        {"plain", u"abc", u"abc"},
        {"empty", u"", u""},
        {"at both ends", std::u16string(1, u'\0') + u"a\x1B", u"00 a 1B"},
        {"side by side", u"\x1B\xDC1B", u"1B 1B"},
        {"blanks already there", u"a \x7F b", u"a 7F b"},
        {"C1", u"a\x80\x9F", u"a 80 9F"},
        {"separators, four digits", u"a\u2028b\u2029", u"a 2028 b 2029"},
        {"the low half of a pair is its character", u"\U0002000B\xDC0B", u"\U0002000B 0B"},
        {"tab, no-break space and DEL's neighbours are text", u"\t\xA0~", u"\t\xA0~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(showntext::Spoken(c.text) == c.spoken);
    }
    EXPECT_TRUE(showntext::BoxText(0) == u"00");
    EXPECT_TRUE(showntext::BoxText(0xFF) == u"FF");
    EXPECT_TRUE(showntext::BoxText(0x2028) == u"2028");
}
