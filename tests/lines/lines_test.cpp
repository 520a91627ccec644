// clsStringArray: operations, index guards, the sentinel cell, and a long
// random run against a plain vector model.
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

using testtext::contents;
using testtext::Lines;
using testtext::make;

// Everything a caller can see at and past the end of the list.
void expectSentinel(const clsStringArray& a) {
    // Index n is one past the last line; every read there must report absence: IsExist is false,
    // GetElement holds no value, and Element and View give empty text, so no operation may leave
    // text visible at the end.
    const int32_t n = a.GetSize();
    EXPECT_FALSE(a.IsExist(n));
    EXPECT_FALSE(a.GetElement(n).has_value());
    EXPECT_EQ(a.Element(n), u"");
    EXPECT_TRUE(a.View(n).empty());
}

// Removing from an empty list does not fail: Delete returns no value, Pop and Shift return empty
// text, and the size stays 0.
TEST(clsStringArray, NewListIsEmpty) {
    clsStringArray a;
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_FALSE(a.IsExist(0));
    EXPECT_FALSE(a.GetElement(0).has_value());
    EXPECT_FALSE(a.Delete(0).has_value());
    EXPECT_EQ(a.Pop(), u"");
    EXPECT_EQ(a.Shift(), u"");
    EXPECT_EQ(a.GetSize(), 0);
    expectSentinel(a);
}

// A pushed empty line exists: GetElement holds "" at 0 but holds nothing at 1, and Delete of it
// returns a held "" rather than no value.
TEST(clsStringArray, EmptyLineIsDistinctFromNoLine) {
    clsStringArray a;
    a.Push(u"");
    ASSERT_TRUE(a.GetElement(0).has_value());
    EXPECT_EQ(*a.GetElement(0), u"");
    EXPECT_FALSE(a.GetElement(1).has_value());
    auto removed = a.Delete(0);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, u"");
}

// Each operation on the list {a, b, c}; guards at -1, GetSize and beyond.
TEST(clsStringArray, OperationsAndGuards) {
    // Each case runs a captureless lambda, stored as a plain function pointer, on a fresh {a, b,
    // c} and names the whole list expected afterwards.
    struct Case {
        const char* name;
        void (*run)(clsStringArray&);
        Lines expected;
    };
    // The guards expected here: Insert accepts 0 through GetSize, where GetSize appends; the other
    // writes accept only 0 through GetSize-1; anything else, including INT32_MIN and the sentinel
    // index 3 for Swap, is ignored without error. The last two cases pass a View of the same list,
    // so the list must read the source text before it changes its own storage.
    const Case cases[] = {
        {"Insert at 0", [](clsStringArray& a) { a.Insert(0, u"x"); }, {u"x", u"a", u"b", u"c"}},
        {"Insert in middle", [](clsStringArray& a) { a.Insert(2, u"x"); }, {u"a", u"b", u"x", u"c"}},
        {"Insert at GetSize appends", [](clsStringArray& a) { a.Insert(3, u"x"); }, {u"a", u"b", u"c", u"x"}},
        {"Insert past end", [](clsStringArray& a) { a.Insert(4, u"x"); }, {u"a", u"b", u"c"}},
        {"Insert at -1", [](clsStringArray& a) { a.Insert(-1, u"x"); }, {u"a", u"b", u"c"}},
        {"Insert at INT32_MIN", [](clsStringArray& a) { a.Insert(INT32_MIN, u"x"); }, {u"a", u"b", u"c"}},
        {"Delete first", [](clsStringArray& a) { EXPECT_EQ(a.Delete(0), u"a"); }, {u"b", u"c"}},
        {"Delete last", [](clsStringArray& a) { EXPECT_EQ(a.Delete(2), u"c"); }, {u"a", u"b"}},
        {"Delete GetSize", [](clsStringArray& a) { EXPECT_FALSE(a.Delete(3)); }, {u"a", u"b", u"c"}},
        {"Delete -1", [](clsStringArray& a) { EXPECT_FALSE(a.Delete(-1)); }, {u"a", u"b", u"c"}},
        {"SetElement", [](clsStringArray& a) { a.SetElement(1, u"x"); }, {u"a", u"x", u"c"}},
        {"SetElement GetSize", [](clsStringArray& a) { a.SetElement(3, u"x"); }, {u"a", u"b", u"c"}},
        {"SetElement -1", [](clsStringArray& a) { a.SetElement(-1, u"x"); }, {u"a", u"b", u"c"}},
        {"Element write", [](clsStringArray& a) { a.Element(0, u""); }, {u"", u"b", u"c"}},
        {"Element write GetSize", [](clsStringArray& a) { a.Element(3, u"x"); }, {u"a", u"b", u"c"}},
        {"Unshift", [](clsStringArray& a) { a.Unshift(u"x"); }, {u"x", u"a", u"b", u"c"}},
        {"Shift", [](clsStringArray& a) { EXPECT_EQ(a.Shift(), u"a"); }, {u"b", u"c"}},
        {"Push", [](clsStringArray& a) { a.Push(u"x"); }, {u"a", u"b", u"c", u"x"}},
        {"Pop", [](clsStringArray& a) { EXPECT_EQ(a.Pop(), u"c"); }, {u"a", u"b"}},
        {"Swap", [](clsStringArray& a) { a.Swap(0, 2); }, {u"c", u"b", u"a"}},
        {"Swap same", [](clsStringArray& a) { a.Swap(1, 1); }, {u"a", u"b", u"c"}},
        {"Swap with sentinel", [](clsStringArray& a) { a.Swap(0, 3); }, {u"a", u"b", u"c"}},
        {"Swap sentinel first", [](clsStringArray& a) { a.Swap(3, 0); }, {u"a", u"b", u"c"}},
        {"Swap -1", [](clsStringArray& a) { a.Swap(-1, 0); }, {u"a", u"b", u"c"}},
        {"ChangeSize grows", [](clsStringArray& a) { a.ChangeSize(5); }, {u"a", u"b", u"c", u"", u""}},
        {"ChangeSize shrinks", [](clsStringArray& a) { a.ChangeSize(1); }, {u"a"}},
        {"ChangeSize 0", [](clsStringArray& a) { a.ChangeSize(0); }, {}},
        {"ChangeSize negative", [](clsStringArray& a) { a.ChangeSize(-1); }, {u"a", u"b", u"c"}},
        {"InitSize 3", [](clsStringArray& a) { a.InitSize(3); }, {u"", u"", u""}},
        {"InitSize 0", [](clsStringArray& a) { a.InitSize(0); }, {}},
        {"Push then Pop",
         [](clsStringArray& a) {
             a.Push(u"x");
             EXPECT_EQ(a.Pop(), u"x");
         },
         {u"a", u"b", u"c"}},
        {"Shrink then grow leaves no old text",
         [](clsStringArray& a) {
             // Shrinking to one line drops "b" and "c"; growing back to three must give empty
             // lines, never the dropped text.
             a.ChangeSize(1);
             a.ChangeSize(3);
         },
         {u"a", u"", u""}},
        {"Set a line to another's view",
         [](clsStringArray& a) { a.SetElement(0, a.View(2)); },
         {u"c", u"b", u"c"}},
        {"Insert another line's view",
         [](clsStringArray& a) { a.Insert(0, a.View(1)); },
         {u"b", u"a", u"b", u"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own list so one case's changes cannot affect the next.
        clsStringArray a = make({u"a", u"b", u"c"});
        c.run(a);
        EXPECT_EQ(contents(a), c.expected);
        EXPECT_EQ(a.GetSize(), static_cast<int32_t>(c.expected.size()));
        // Checking the sentinel after every case catches writes at index 3 that would otherwise
        // leave text past the end.
        expectSentinel(a);
    }
}

// Unshift into an empty list creates its only line, and deleting that line returns the list to
// size 0 with the sentinel intact.
TEST(clsStringArray, OneLineLists) {
    clsStringArray a;
    a.Unshift(u"x");
    EXPECT_EQ(contents(a), Lines{u"x"});
    EXPECT_EQ(a.Delete(0), u"x");
    EXPECT_EQ(a.GetSize(), 0);
    expectSentinel(a);
}

// A text holding k delimiters gives k+1 lines, except that empty text gives no lines; an empty
// delimiter keeps the text as one line. Matches are taken left to right: in "aXXXb" with "XX" the
// first match starts at index 1, so the rest is "Xb".
TEST(clsStringArray, InitSplit) {
    struct Case {
        std::u16string text;
        std::u16string delimiter;
        Lines expected;
    };
    const Case cases[] = {
        {u"", u"\n", {}},
        {u"abc", u"\n", {u"abc"}},
        {u"a\nb", u"\n", {u"a", u"b"}},
        {u"a\n", u"\n", {u"a", u""}},
        {u"\n", u"\n", {u"", u""}},
        {u"a\n\nb", u"\n", {u"a", u"", u"b"}},
        {u"\nab\n", u"\n", {u"", u"ab", u""}},
        {u"a\nb", u"", {u"a\nb"}},
        {u"", u"", {}},
        {u"aXYbXYXYc", u"XY", {u"a", u"b", u"", u"c"}},
        {u"aXXXb", u"XX", {u"a", u"Xb"}}, // occurrences do not overlap
        {u"axb", u"X", {u"axb"}},         // no case folding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Starting from {"old"} checks that InitSplit replaces the list rather than appending to
        // it.
        clsStringArray a = make({u"old"});
        a.InitSplit(std::u16string_view(c.text), std::u16string_view(c.delimiter));
        EXPECT_EQ(contents(a), c.expected);
        expectSentinel(a);
        // A one-unit delimiter is also run through the overload taking an owned string and a
        // single char16_t, which must give the same lines.
        if (c.delimiter.size() == 1) {
            clsStringArray b = make({u"old"});
            b.InitSplit(std::u16string(c.text), c.delimiter[0]);
            EXPECT_EQ(contents(b), c.expected);
            expectSentinel(b);
        }
    }
}

// Each line is held one byte a unit exactly when all its units are below
// 0x100; whatever the form, it reads back unit for unit.
TEST(clsStringArray, EachLineInItsNarrowestForm) {
    const Lines lines = {
        u"plain",  u"",           u"caf\u00E9 \u00FF", u"\u0100", u"x\u00FF\u0100", std::u16string(1, u'\0'),
        u"\xDC80", u"\U0001F600", u"\u3042",           u"\u00FFy"};
    std::u16string joined;
    for (const auto& l : lines)
        joined += l + u"\n";
    // Dropping the trailing "\n" stops the split from adding an extra empty last line.
    joined.pop_back();
    // Lines are built by three paths (owned text with a char delimiter, text with a string
    // delimiter, and Push one by one), and each path must choose the same form per line.
    for (int how = 0; how < 3; ++how) {
        clsStringArray a;
        if (how == 0)
            a.InitSplit(std::u16string(joined), u'\n');
        else if (how == 1)
            a.InitSplit(joined, u"\n");
        else
            for (const auto& l : lines)
                a.Push(l);
        ASSERT_EQ(contents(a), lines);
        for (int32_t i = 0; i < a.GetSize(); ++i) {
            const std::u16string& l = lines[static_cast<size_t>(i)];
            EXPECT_EQ(a.View(i).IsWide(),
                      std::any_of(l.begin(), l.end(), [](char16_t u) { return u > 0xFF; }))
                << "line " << i << " built " << how;
        }
    }
}

// View(0) points into the list that InitSplit rebuilds; three lines come out only if that text is
// still readable while the old lines are replaced.
TEST(clsStringArray, SplitOfOwnLineCopiesFirst) {
    clsStringArray a = make({u"x\ny\nz"});
    a.InitSplit(a.View(0), u"\n");
    EXPECT_EQ(contents(a), (Lines{u"x", u"y", u"z"}));
}

// Copies are independent: changing a after copying leaves b as it was, and a moved-from list
// accepts new lines.
TEST(clsStringArray, CopyAndMove) {
    clsStringArray a = make({u"one", u"", u"three"});
    clsStringArray b(a);
    a.SetElement(0, u"changed");
    EXPECT_EQ(contents(b), (Lines{u"one", u"", u"three"}));
    clsStringArray c(std::move(b));
    EXPECT_EQ(contents(c), (Lines{u"one", u"", u"three"}));
    EXPECT_EQ(b.GetSize(), 0); // NOLINT(bugprone-use-after-move): moved-from lists are empty and usable
    b.Push(u"again");
    EXPECT_EQ(contents(b), Lines{u"again"});
    expectSentinel(b);
    // Copy assignment replaces c's three lines with b's single line.
    c = b;
    EXPECT_EQ(contents(c), Lines{u"again"});
}

// A list whose contents were moved away is an empty list to every operation,
// the sentinel included, before and after its first change.
TEST(clsStringArray, MovedFromListIsAnEmptyList) {
    struct Case {
        const char* name;
        void (*run)(clsStringArray&);
        Lines expected;
    };
    // On the moved-from list, removals return nothing, writes at index 0 are ignored because the
    // size is 0, sorting and shuffling do nothing, and Insert at 0, Unshift, InitSplit and
    // InitSize create lines as on a new list.
    const Case cases[] = {
        {"ChangeSize 0", [](clsStringArray& a) { a.ChangeSize(0); }, {}},
        {"ChangeSize 2", [](clsStringArray& a) { a.ChangeSize(2); }, {u"", u""}},
        {"Pop", [](clsStringArray& a) { EXPECT_EQ(a.Pop(), u""); }, {}},
        {"Shift", [](clsStringArray& a) { EXPECT_EQ(a.Shift(), u""); }, {}},
        {"Delete 0", [](clsStringArray& a) { EXPECT_FALSE(a.Delete(0)); }, {}},
        {"SetElement 0", [](clsStringArray& a) { a.SetElement(0, u"x"); }, {}},
        {"Swap", [](clsStringArray& a) { a.Swap(0, 1); }, {}},
        {"Sort both ways and Shuffle",
         [](clsStringArray& a) {
             a.Sort(0);
             a.ReverseSort(1);
             a.Shuffle();
         },
         {}},
        {"Insert 0", [](clsStringArray& a) { a.Insert(0, u"x"); }, {u"x"}},
        {"Unshift", [](clsStringArray& a) { a.Unshift(u"x"); }, {u"x"}},
        {"InitSplit", [](clsStringArray& a) { a.InitSplit(u"p\nq", u"\n"); }, {u"p", u"q"}},
        {"InitSize 1", [](clsStringArray& a) { a.InitSize(1); }, {u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsStringArray source = make({u"a", u"b"});
        // Moving leaves target owning "a" and "b"; the last check in the loop shows nothing done
        // to source reaches target.
        clsStringArray target(std::move(source));
        EXPECT_TRUE(contents(source).empty()); // NOLINT(bugprone-use-after-move): that is the point
        // On the moved-from list index 0 is the sentinel, so its view is empty.
        EXPECT_EQ(source.View(0), u"");
        c.run(source);
        EXPECT_EQ(contents(source), c.expected);
        expectSentinel(source);
        EXPECT_EQ(contents(target), (Lines{u"a", u"b"}));
    }
}

// ---- Model run ------------------------------------------------------------

std::u16string randomText(std::mt19937& rng) {
    // The alphabet mixes NUL, newline, units above 0x7FFF and lone surrogates, so texts take both
    // stored forms and may carry the split delimiter.
    static const char16_t alphabet[] = {u'a',      u'b',      u'A',      u'\0',     u'\n',    u'\x7F',
                                        u'\x8000', u'\xFFFF', u'\xD800', u'\xDC00', u'\x3042'};
    std::u16string s;
    const unsigned shape = rng() % 20;
    // Shapes 0-2 (15%) give empty text, 3-17 (75%) give 0 to 11 units, and 18-19 (10%) give 20000
    // to 49999 units, whose overwriting leaves large dead text behind.
    size_t length = shape < 3 ? 0 : (shape < 18 ? rng() % 12 : 20000 + rng() % 30000);
    s.reserve(length);
    for (size_t i = 0; i < length; ++i)
        s.push_back(alphabet[rng() % std::size(alphabet)]);
    return s;
}

// The same run of operations on the list and on a vector plus its empty
// sentinel, compared after every step. Long texts overwritten and deleted
// keep the dead-text reclamation busy.
TEST(clsStringArray, MatchesModelOverRandomOperations) {
    std::mt19937 rng(12345);
    clsStringArray a;
    // The model holds one more element than the list, an always-empty last string for the
    // sentinel, so the list size is model.size()-1.
    Lines model(1); // lines plus the sentinel
    int reclaimed = 0;
    for (int step = 0; step < 12000; ++step) {
        const int32_t n = static_cast<int32_t>(model.size()) - 1;
        // rng() % (n+5) gives 0 to n+4, so index runs from -2 to n+2; for n = 0 that is -2..2,
        // covering negatives, the sentinel index and beyond.
        const int32_t index = static_cast<int32_t>(rng() % static_cast<unsigned>(n + 5)) - 2;
        const bool inList = index >= 0 && index < n;
        const std::u16string text = randomText(rng);
        // If stored bytes fall after an operation, dead text was reclaimed during it.
        const size_t storedBefore = a.StoredBytes();
        const unsigned op = rng() % 100;
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " index " << index);
        if (op < 15) {
            a.Insert(index, text);
            // The model mirrors Insert's guard of 0 through n; at n the text lands just before the
            // sentinel.
            if (index >= 0 && index <= n)
                model.insert(model.begin() + index, text);
        } else if (op < 30) {
            const auto got = a.Delete(index);
            ASSERT_EQ(got.has_value(), inList);
            if (inList) {
                EXPECT_EQ(*got, model[static_cast<size_t>(index)]);
                model.erase(model.begin() + index);
            }
        } else if (op < 48) {
            a.SetElement(index, text);
            if (inList)
                model[static_cast<size_t>(index)] = text;
        } else if (op < 55) {
            a.Push(text);
            // end()-1 places the pushed line before the sentinel.
            model.insert(model.end() - 1, text);
        } else if (op < 60) {
            a.Unshift(text);
            model.insert(model.begin(), text);
        } else if (op < 65) {
            EXPECT_EQ(a.Pop(), n > 0 ? model[static_cast<size_t>(n - 1)] : u"");
            if (n > 0)
                model.erase(model.end() - 2);
        } else if (op < 70) {
            // With n = 0, model[0] is the sentinel, so the expected result of Shift on an empty
            // list is "".
            EXPECT_EQ(a.Shift(), model[0]);
            if (n > 0)
                model.erase(model.begin());
        } else if (op < 78) {
            // other runs from -1 to n, so swaps with the sentinel and with negative indexes are
            // exercised.
            const int32_t other = static_cast<int32_t>(rng() % static_cast<unsigned>(n + 2)) - 1;
            a.Swap(index, other);
            if (inList && other >= 0 && other < n)
                std::swap(model[static_cast<size_t>(index)], model[static_cast<size_t>(other)]);
        } else if (op < 83) {
            // The new size is n-5 to n+3, clamped at 0.
            const int32_t size = std::max(0, n + static_cast<int32_t>(rng() % 9) - 5);
            a.ChangeSize(size);
            // After resizing to size+1 the last element may be a former line, so it is cleared to
            // become the sentinel.
            model.resize(static_cast<size_t>(size) + 1);
            model.back().clear();
        } else if (op < 85) {
            const auto got = a.GetElement(index);
            ASSERT_EQ(got.has_value(), inList);
            if (inList) {
                EXPECT_EQ(*got, model[static_cast<size_t>(index)]);
            }
        } else if (op < 87) {
            a.Sort(0);
            std::sort(model.begin(), model.end() - 1);
        } else if (op < 88) {
            a.ReverseSort(0);
            std::sort(model.begin(), model.end() - 1, std::greater<>());
        } else if (op < 90) {
            // Two generators built the same way give the same draws, so g2 replays g1: for each i,
            // j = floor(draw * n) is swapped with i.
            Random g1, g2;
            a.Shuffle(g1);
            for (int32_t i = 0; i < n; ++i)
                std::swap(model[static_cast<size_t>(i)],
                          model[static_cast<size_t>(std::floor(g2.Next() * n))]);
        } else if (op < 92) {
            std::u16string joined;
            // Pieces are joined by "\n", but pieces may hold "\n" themselves, so the expected
            // lines come from scanning the joined text.
            const unsigned pieces = rng() % 40;
            for (unsigned i = 0; i < pieces; ++i)
                joined += randomText(rng) + (i + 1 < pieces ? u"\n" : u"");
            Lines expected;
            // Empty joined text must give no lines at all.
            if (!joined.empty()) {
                size_t start = 0;
                for (size_t at; (at = joined.find(u'\n', start)) != joined.npos; start = at + 1)
                    expected.push_back(joined.substr(start, at - start));
                expected.push_back(joined.substr(start));
            }
            a.InitSplit(std::move(joined), u'\n');
            model = expected;
            model.emplace_back();
        } else if (op < 93) {
            const int32_t size = static_cast<int32_t>(rng() % 5);
            a.InitSize(size);
            model.assign(static_cast<size_t>(size) + 1, std::u16string());
        } else if (op < 94) {
            // A copy moved back into a must leave the contents and the byte counts consistent.
            clsStringArray copy(a);
            a = std::move(copy);
        } else {
            ASSERT_EQ(a.Element(index), inList ? model[static_cast<size_t>(index)] : u"");
        }
        // Only removals, overwrites, pops, swaps, resizes, reads, sorts and shuffles count; a drop
        // in stored bytes during one of them is a reclamation.
        if (op >= 15 && op < 92 && a.StoredBytes() < storedBefore)
            ++reclaimed;

        ASSERT_EQ(a.GetSize(), static_cast<int32_t>(model.size()) - 1);
        ASSERT_TRUE(model.back().empty());
        size_t live = 0;
        for (int32_t i = 0; i + 1 < static_cast<int32_t>(model.size()); ++i) {
            ASSERT_EQ(a.View(i), model[static_cast<size_t>(i)]) << "line " << i;
            live += model[static_cast<size_t>(i)].size();
        }
        expectSentinel(a);
        // LiveUnits counts UTF-16 units of the live lines, whatever form each line is stored in.
        ASSERT_EQ(a.LiveUnits(), live);
        // Dead text never outweighs the live text for long.
        const size_t dead = a.StoredBytes() - a.LiveBytes();
        ASSERT_TRUE(dead <= a.LiveBytes() || dead < (size_t(1) << 16))
            << dead << " dead bytes, " << a.LiveBytes() << " live";
    }
    // More than ten drops over 12000 steps shows the reclamation path actually ran.
    EXPECT_GT(reclaimed, 10);
}

// Inserting and deleting at the front of a long list keeps every line in place.
TEST(clsStringArray, FrontAndBackEditsOfALongList) {
    clsStringArray a;
    Lines model;
    // Every third line goes to the front and the rest to the back, then 4000 alternating Shift and
    // Pop calls leave 1000 lines.
    for (int i = 0; i < 5000; ++i) {
        const std::u16string t = u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        if (i % 3 == 0) {
            a.Unshift(t);
            model.insert(model.begin(), t);
        } else {
            a.Push(t);
            model.push_back(t);
        }
    }
    for (int i = 0; i < 4000; ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(a.Shift(), model.front());
            model.erase(model.begin());
        } else {
            EXPECT_EQ(a.Pop(), model.back());
            model.pop_back();
        }
    }
    EXPECT_EQ(contents(a), model);
    expectSentinel(a);
}

} // namespace
