/*
 * Tests the row model that turns a string array into the rows a list area paints. RowNumber
 * formats each row's number prefix, and VisibleRows gives a window of rows a role and a slice of
 * text from a first line, a row count, a selection, a horizontal offset and a width. VisibleText
 * cuts a bounded slice of one line without splitting a surrogate pair, and SplitRuns divides text
 * into runs of characters, undecodable bytes, controls and separators. Helpers build lines and
 * compare each row as its number followed by its text; no state is shared between tests.
 */
#include "view/RowModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rowsmith;

using rowmodel::Row;
using rowmodel::RowRole;

namespace {

// Pushes the texts in order, so line i of the array holds texts[i].
clsStringArray linesOf(std::initializer_list<std::u16string_view> texts) {
    clsStringArray a;
    for (auto t : texts)
        a.Push(t);
    return a;
}

// What the row reads: its number, then its text.
std::u16string shown(const Row& R) {
    // Text is turned into a std::u16string so that number and text join into one string that can
    // be compared; a workspace row reads as empty.
    return R.Number + std::u16string(R.Text);
}

// One expected row: the line index it stands for, its role, and its number plus text as shown.
struct Expected {
    int64_t index;
    RowRole role;
    std::u16string text;
};

// The size check is fatal so that neither vector is indexed past its end when the counts differ;
// SCOPED_TRACE names the failing row.
void expectRows(const std::vector<Row>& rows, const std::vector<Expected>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Index, expected[i].index);
        EXPECT_EQ(rows[i].Role, expected[i].role);
        EXPECT_TRUE(shown(rows[i]) == expected[i].text);
    }
}

// A width no test line reaches, so only the offset decides what text a row keeps.
constexpr std::size_t kWide = 1000;

} // namespace

// Numbers are padded with zeros to seven digits and followed by " : "; wider ones, such as
// 10000000, keep all their digits up to the largest int32 value.
TEST(RowModel, RowNumber) {
    EXPECT_TRUE(rowmodel::RowNumber(0) == u"0000000 : ");
    EXPECT_TRUE(rowmodel::RowNumber(12) == u"0000012 : ");
    EXPECT_TRUE(rowmodel::RowNumber(9999999) == u"9999999 : ");
    EXPECT_TRUE(rowmodel::RowNumber(10000000) == u"10000000 : ");
    EXPECT_TRUE(rowmodel::RowNumber(2147483647) == u"2147483647 : ");
}

// The arguments are lines, first line, row count, selected index (-1 for none), horizontal offset
// and width; with no lines every row is workspace with empty number and text.
TEST(RowModel, EmptyListIsAllWorkspace) {
    clsStringArray empty;
    expectRows(rowmodel::VisibleRows(empty, 0, 3, -1, 0, kWide),
               {{0, RowRole::Workspace, u""}, {1, RowRole::Workspace, u""}, {2, RowRole::Workspace, u""}});
}

// Two lines fill rows 0 and 1, and rows 2 and 3 of the four-row window fall past the end and
// become workspace.
TEST(RowModel, ListEndingInsideWindow) {
    const auto lines = linesOf({u"abc", u"de"});
    expectRows(rowmodel::VisibleRows(lines, 0, 4, -1, 0, kWide), {{0, RowRole::Normal, u"0000000 : abc"},
                                                                  {1, RowRole::Normal, u"0000001 : de"},
                                                                  {2, RowRole::Workspace, u""},
                                                                  {3, RowRole::Workspace, u""}});
}

// A first line beyond the last gives only workspace rows, whose Index still counts on from the
// first line: 5, then 6.
TEST(RowModel, FirstVisibleLinePastEnd) {
    const auto lines = linesOf({u"a", u"b"});
    expectRows(rowmodel::VisibleRows(lines, 5, 2, 5, 0, kWide),
               {{5, RowRole::Workspace, u""}, {6, RowRole::Workspace, u""}});
    // Far past the end, where f + i no longer fits in 32 bits.
    const auto far = rowmodel::VisibleRows(lines, 2147483647, 2, 0, 0, kWide);
    // Index is 64-bit: 2147483647 + 1 gives 2147483648 rather than wrapping negative.
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[1].Index, 2147483648LL);
    EXPECT_EQ(far[1].Role, RowRole::Workspace);
}

// Only a row whose line exists and equals the selected index is Selected; a selection above, below
// or past the end leaves every role as it is.
TEST(RowModel, Selection) {
    const auto lines = linesOf({u"a", u"b", u"c", u"d"});
    struct Case {
        const char* name;
        int32_t first, selected;
        std::vector<RowRole> roles;
    };
    const Case cases[] = {
        {"none", 0, -1, {RowRole::Normal, RowRole::Normal, RowRole::Normal}},
        {"on screen", 1, 2, {RowRole::Normal, RowRole::Selected, RowRole::Normal}},
        {"above", 2, 0, {RowRole::Normal, RowRole::Normal, RowRole::Workspace}},
        {"below", 0, 3, {RowRole::Normal, RowRole::Normal, RowRole::Normal}},
        {"past the end", 2, 4, {RowRole::Normal, RowRole::Normal, RowRole::Workspace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rowmodel::VisibleRows(lines, c.first, 3, c.selected, 0, kWide);
        ASSERT_EQ(rows.size(), c.roles.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].Role, c.roles[i]) << i;
    }
}

// The offset skips code units of the text only, never of the number; an offset at or past the
// length, up to 32767, leaves empty text rather than failing.
TEST(RowModel, HorizontalOffset) {
    const auto lines = linesOf({u"abc"});
    struct Case {
        int32_t offset;
        std::u16string text;
    };
    for (const Case& c : {Case{0, u"0000000 : abc"}, Case{1, u"0000000 : bc"}, Case{3, u"0000000 : "},
                          Case{5, u"0000000 : "}, Case{32767, u"0000000 : "}}) {
        SCOPED_TRACE(c.offset);
        const auto rows = rowmodel::VisibleRows(lines, 0, 1, -1, c.offset, kWide);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(shown(rows[0]) == c.text);
        EXPECT_TRUE(rows[0].Number == u"0000000 : ");
        EXPECT_EQ(rows[0].Role, RowRole::Normal);
    }
}

TEST(RowModel, RowCountsOfOneOrLess) {
    const auto lines = linesOf({u"a", u"b"});
    // n = 0 paints one partial row; n < 0 paints none.
    expectRows(rowmodel::VisibleRows(lines, 1, 1, 1, 0, kWide), {{1, RowRole::Selected, u"0000001 : b"}});
    EXPECT_TRUE(rowmodel::VisibleRows(lines, 0, 0, -1, 0, kWide).empty());
    EXPECT_TRUE(rowmodel::VisibleRows(lines, 0, -3, -1, 0, kWide).empty());
}

// VisibleText(text, offset, count) takes at most count units: 80 from the start, the 10 left near
// the end, none at the end, and still 5 for a negative offset.
TEST(RowModel, OnlyWhatCanShowIsTaken) {
    const std::u16string longLine(10'000'000, u'x');
    EXPECT_EQ(rowmodel::VisibleText(longLine, 0, 80).size(), 80u);
    EXPECT_EQ(rowmodel::VisibleText(longLine, 9'999'990, 80).size(), 10u);
    EXPECT_EQ(rowmodel::VisibleText(longLine, 10'000'000, 80).size(), 0u);
    EXPECT_EQ(rowmodel::VisibleText(longLine, -1, 5).size(), 5u);

    // A surrogate pair at the cut stays whole. The offset counts code units:
    // one on the low half of a pair leaves that half out, which is no
    // character of its own (and no byte that did not decode either, although
    // the low halves of U+2000B or U+1F480 look like one).
    const std::u16string pairs = u"a\U0001F600b\U0002000B\U0001F480";
    // Units are a=0, the emoji at 1-2, b=3, then two pairs at 4-5 and 6-7; a count of 2 from 0
    // ends inside the emoji, which is kept whole, giving 3 units.
    EXPECT_TRUE(rowmodel::VisibleText(pairs, 0, 2) == u"a\U0001F600");
    // Offset 2 is the emoji's low half, which is dropped, so the slice starts at b; offsets 5 and
    // 7 likewise drop the low halves at 5 and 7.
    EXPECT_TRUE(rowmodel::VisibleText(pairs, 2, 5) == u"b\U0002000B\U0001F480");
    EXPECT_TRUE(rowmodel::VisibleText(pairs, 5, 5) == u"\U0001F480");
    EXPECT_TRUE(rowmodel::VisibleText(pairs, 7, 5) == u"");
    EXPECT_TRUE(rowmodel::VisibleText(pairs, 2, 1) == u"b");
    // A byte that did not decode at the cut stays: only the low half of a
    // pair is left out.
    const std::u16string bytes = u"\xDC80\xDC0B";
    EXPECT_TRUE(rowmodel::VisibleText(bytes, 1, 5) == u"\xDC0B");

    clsStringArray lines;
    lines.Push(longLine);
    // Width 50 caps the row's text at 50 units out of ten million, starting 100 units in.
    const auto rows = rowmodel::VisibleRows(lines, 0, 1, 0, 100, 50);
    EXPECT_EQ(rows[0].Text.size(), 50u);
    EXPECT_EQ(rows[0].Text.Narrow(), lines.View(0).Narrow() + 100); // a view, not a copy
}

// Bytes that did not decode (U+DC00 + byte), control characters (C0, DEL
// and C1) and the line and paragraph separators are runs of one unit each;
// the low half of a surrogate pair in the same range is part of its
// character, and a tab is text.
TEST(RowModel, BytesAndControlsAreRunsOfTheirOwn) {
    using rowmodel::RunKind;
    // Each case pairs a text with its expected runs as kind and exact substring; together those
    // substrings rebuild the text, so the runs must cover it in order with nothing left over.
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<RunKind, std::u16string>> runs;
    };
    // Lone units from the U+DC00 range, each standing for one byte that did not decode.
    const std::u16string byteFF(1, u'\xDCFF'), byte1B(1, u'\xDC1B'), byte80(1, u'\xDC80');
    const Case cases[] = {
        {"none", u"abc", {{RunKind::Characters, u"abc"}}},
        {"empty", u"", {}},
        {"between",
         u";; " + byteFF + u"\u0702x",
         {{RunKind::Characters, u";; "}, {RunKind::Byte, byteFF}, {RunKind::Characters, u"\u0702x"}}},
        {"at both ends, one run each",
         byte80 + byteFF + u"a" + byte1B,
         {{RunKind::Byte, byte80},
          {RunKind::Byte, byteFF},
          {RunKind::Characters, u"a"},
          {RunKind::Byte, byte1B}}},
        {"a pair whose low half is in the range", u"a\U00010000b", {{RunKind::Characters, u"a\U00010000b"}}},
        {"controls, the tab aside",
         std::u16string(u"\0a\x1F\tb\x7F\x80\x0C", 8),
         {{RunKind::Control, std::u16string(1, u'\0')},
          {RunKind::Characters, u"a"},
          {RunKind::Control, u"\x1F"},
          {RunKind::Characters, u"\tb"},
          {RunKind::Control, u"\x7F"},
          {RunKind::Control, u"\x80"},
          {RunKind::Control, u"\x0C"}}},
        {"C1 controls, and the first character after them",
         u"\x85x\x9F\xA0",
         {{RunKind::Control, u"\x85"},
          {RunKind::Characters, u"x"},
          {RunKind::Control, u"\x9F"},
          {RunKind::Characters, u"\xA0"}}},
        {"line and paragraph separators",
         u"abc\u2028def\u2029",
         {{RunKind::Characters, u"abc"},
          {RunKind::Separator, u"\u2028"},
          {RunKind::Characters, u"def"},
          {RunKind::Separator, u"\u2029"}}},
        {"a control beside a byte", byte1B + u"\x1B", {{RunKind::Byte, byte1B}, {RunKind::Control, u"\x1B"}}},
    };
    // The run count is checked fatally first, so runs[i] and c.runs[i] are only read while both
    // exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runs = rowmodel::SplitRuns(c.text);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Kind, c.runs[i].first) << i;
            EXPECT_TRUE(c.text.substr(runs[i].Start, runs[i].Length) == c.runs[i].second) << i;
        }
    }
}
