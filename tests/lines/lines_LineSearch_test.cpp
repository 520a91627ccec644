#include "lines/LineSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace rowsmith;

namespace {

clsStringArray makeLines(std::initializer_list<std::u16string_view> lines) {
    clsStringArray a;
    for (auto l : lines)
        a.Push(l);
    return a;
}

TEST(TextSearch, MatcherAgreesWithFindOnRandomText) {
    std::mt19937 rng(7);
    const char16_t alphabet[] = {u'a', u'b', u'A', 0x3042, 0x30A2, 0xFF71, 0xD800, 0xDC00, 0x0161, 0x6161};
    auto randomText = [&](size_t maxLen) {
        std::u16string s(rng() % (maxLen + 1), u'a');
        for (auto& c : s)
            c = alphabet[rng() % std::size(alphabet)];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::u16string hay = randomText(40);
        const std::u16string needle = randomText(4).append(1, alphabet[rng() % 3]);
        const linesearch::Matcher m(needle);
        ASSERT_EQ(m.Contains(hay), hay.find(needle) != std::u16string::npos) << "round " << round;
    }
}

TEST(TextSearch, BinaryComparison) {
    struct Case {
        std::u16string_view hay, needle;
        bool found;
    } cases[] = {
        {u"abc", u"abc", true},  {u"xxabc", u"abc", true},
        {u"abC", u"abc", false}, {u"ｱ", u"ア", false},
        {u"あ", u"ア", false},   {u"ab", u"abc", false},
        {u"", u"a", false},      {u"abcabc", u"ca", true},
        {u"aaab", u"aab", true}, {u"\u0161", u"\u6161", false}, // same low byte, different unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesearch::Matcher(c.needle).Contains(c.hay), c.found)
            << std::string(c.hay.begin(), c.hay.end());
}

TEST(TextSearch, ScansSkipTheSelectionAndNeverWrap) {
    const clsStringArray lines = makeLines({u"key 0", u"none", u"key 2", u"none", u"key 4"});
    struct Case {
        int32_t selected;
        int32_t down, up;
    } cases[] = {
        {-1, 0, -1}, {0, 2, -1}, {2, 4, 0}, {4, -1, 2}, {5, -1, 4}, {9, -1, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesearch::FindDown(lines, c.selected, u"key"), c.down) << c.selected;
        EXPECT_EQ(linesearch::FindUp(lines, c.selected, u"key"), c.up) << c.selected;
    }
    EXPECT_EQ(linesearch::FindDown(clsStringArray(), -1, u"k"), -1);
    EXPECT_EQ(linesearch::FindDown(lines, INT32_MAX, u"k"), -1);
    EXPECT_EQ(linesearch::FindUp(lines, INT32_MIN, u"k"), -1);
}

// Long scans are shared between two threads; the answer must still be the
// nearest match in the direction of the scan.
TEST(TextSearch, LongScansFindTheNearestMatch) {
    constexpr int32_t count = 300000;
    const std::vector<std::vector<int32_t>> placements = {
        {}, {0}, {count - 1}, {5, 299990}, {70000, 70001, 250000}, {256 * 300 + 1, 256 * 2}, {150000},
    };
    for (const auto& at : placements) {
        clsStringArray lines;
        lines.InitSize(count);
        for (int32_t i = 0; i < count; ++i)
            lines.SetElement(i, i % 7 ? u"plain text line" : u"");
        for (const int32_t i : at)
            lines.SetElement(i, u"a needle here");
        for (const int32_t selected : {-1, 0, 5, 70000, 150000, count - 1, count}) {
            int32_t down = -1, up = -1;
            for (int32_t i = selected + 1; i < count && down < 0; ++i)
                if (lines.Element(i).find(u"needle") != std::u16string_view::npos)
                    down = i;
            for (int32_t i = std::min(selected - 1, count - 1); i >= 0 && up < 0; --i)
                if (lines.Element(i).find(u"needle") != std::u16string_view::npos)
                    up = i;
            EXPECT_EQ(linesearch::FindDown(lines, selected, u"needle"), down) << selected;
            EXPECT_EQ(linesearch::FindUp(lines, selected, u"needle"), up) << selected;
        }
    }
}

// Lines whose records follow each other are searched as one stretch, one
// byte a unit or two: a match must lie within one line (never across the end
// of one and the start of the next, nor in a header between them), and the
// first line that holds one is the answer, as a line-by-line scan gives,
// also once a sort has scattered the records.
TEST(TextSearch, RunsOfLinesFindTheFirstLineThatHoldsTheNeedle) {
    std::mt19937 rng(11);
    // Units whose bytes look like halves of one another, and units that
    // read like the headers between records (lines of 3 units: 6 one byte a
    // unit, 7 two bytes a unit, followed by a zero byte to an even address).
    const char16_t alphabet[] = {u'a', 0x3042, 0x4230, 0x0130, 0x0061, 0x6100, 0x00FF, 0x0006, 0x0007};
    const auto randomText = [&](size_t MaxLength) {
        std::u16string s(rng() % (MaxLength + 1), u'a');
        for (auto& c : s)
            c = alphabet[rng() % std::size(alphabet)];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        clsStringArray lines;
        const int count = 1 + int(rng() % 200);
        for (int i = 0; i < count; ++i)
            lines.Push(randomText(rng() % 4 == 0 ? 90 : 4)); // now and then a long header
        if (round % 3 == 0)
            lines.Sort(0);
        for (int k = 0; k < 10; ++k) {
            const std::u16string needle = randomText(3) + alphabet[rng() % std::size(alphabet)];
            const int32_t selected = int32_t(rng() % (count + 1)) - 1;
            int32_t expected = -1;
            for (int32_t i = selected + 1; i < count && expected < 0; ++i)
                if (lines.Element(i).find(needle) != std::u16string::npos)
                    expected = i;
            ASSERT_EQ(linesearch::FindDown(lines, selected, needle), expected) << "round " << round;
        }
    }
}

} // namespace
