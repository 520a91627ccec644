// Sort, ReverseSort and Shuffle of clsStringArray against plain references.
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

using namespace std::string_literals;

namespace {

using testtext::contents;
using testtext::Lines;
using testtext::make;
using Rank = std::function<int(std::u16string_view, std::u16string_view)>;

// The partition-exchange sort exactly as the list is meant to run it, on a
// plain vector (plain recursion: test inputs are small).
void referenceQuickSort(Lines& c, int64_t lo, int64_t hi, int want, const Rank& rank) {
    if (lo >= hi)
        return;
    const int64_t mid = (lo + hi) / 2;
    std::u16string pivot = c[mid];
    c[mid] = c[lo];
    int64_t last = lo;
    for (int64_t i = lo + 1; i <= hi; ++i) {
        const int r = rank(c[i], pivot);
        if ((r > 0) - (r < 0) == want) {
            ++last;
            std::swap(c[last], c[i]);
        }
    }
    c[lo] = c[last];
    c[last] = pivot;
    referenceQuickSort(c, lo, last - 1, want, rank);
    referenceQuickSort(c, last + 1, hi, want, rank);
}

Lines referenceSort(Lines c, bool descending, const Rank& rank) {
    referenceQuickSort(c, 0, static_cast<int64_t>(c.size()) - 1, descending ? 1 : -1, rank);
    return c;
}

int foldedRank(std::u16string_view a, std::u16string_view b) {
    const auto fold = [](char16_t u) -> int { return u >= u'A' && u <= u'Z' ? u + 32 : u; };
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Random lines with duplicates, empty lines, NUL units, units above 0x7FFF,
// surrogates and long shared prefixes (so keys tie and the text decides).
Lines randomLines(std::mt19937& rng, size_t count) {
    static const char16_t units[] = {u'a',      u'B',      u'b',      u'A',      u'\0',     u'1',
                                     u'\x7FFF', u'\x8000', u'\xFFFF', u'\xD83D', u'\xDE00', u'\x3042'};
    const std::u16string prefixes[] = {u"", u"2024-01-01 12:00:0", u"aaaaaaaa",
                                       u"\xFFFF\xFFFF\xFFFF\xFFFF\xFFFF"};
    Lines out;
    for (size_t i = 0; i < count; ++i) {
        const unsigned shape = rng() % 20;
        if (shape == 0 && !out.empty()) {
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        if (shape == 1) {
            out.emplace_back();
            continue;
        }
        std::u16string s = prefixes[rng() % std::size(prefixes)];
        const size_t length = rng() % 10;
        for (size_t k = 0; k < length; ++k)
            s.push_back(units[rng() % std::size(units)]);
        out.push_back(std::move(s));
    }
    return out;
}

class TextCompareScope {
public:
    explicit TextCompareScope(clsStringArray::TextCompare c) { clsStringArray::SetTextCompare(std::move(c)); }
    ~TextCompareScope() { clsStringArray::SetTextCompare(nullptr); }
};

TEST(clsStringArraySort, SmallCases) {
    struct Case {
        const char* name;
        Lines lines;
        Lines ascending;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one line", {u"x"}, {u"x"}},
        {"two lines", {u"b", u"a"}, {u"a", u"b"}},
        {"upper before lower, empty first", {u"b", u"", u"B", u"a", u"A"}, {u"", u"A", u"B", u"a", u"b"}},
        {"prefix before longer", {u"abc", u"ab", u"abcd", u"a"}, {u"a", u"ab", u"abc", u"abcd"}},
        {"NUL unit is not the end",
         {u"a\0"s, u"a", u"a\0\0"s, u"a\0b"s},
         {u"a", u"a\0"s, u"a\0\0"s, u"a\0b"s}},
        {"units compare unsigned",
         {u"\xFFFF", u"\x8000", u"z", u"\xD800"},
         {u"z", u"\x8000", u"\xD800", u"\xFFFF"}},
        {"ties past the key",
         {u"abcdZ", u"abcdA", u"abcd", u"abcdA"},
         {u"abcd", u"abcdA", u"abcdA", u"abcdZ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsStringArray a = make(c.lines);
        a.Sort(0);
        EXPECT_EQ(contents(a), c.ascending);
        a.ReverseSort(0);
        EXPECT_EQ(contents(a), Lines(c.ascending.rbegin(), c.ascending.rend()));
        EXPECT_EQ(a.GetSize(), static_cast<int32_t>(c.lines.size()));
        EXPECT_FALSE(a.GetElement(a.GetSize()).has_value());
    }
}

// Mode 0 must give exactly the one ascending order; checked on sizes that
// take the short paths, the key rounds and the two-thread path.
TEST(clsStringArraySort, BinaryMatchesStdSort) {
    std::mt19937 rng(7);
    for (size_t count : {2u, 17u, 100u, 3000u, 200000u}) {
        SCOPED_TRACE(count);
        const Lines lines = randomLines(rng, count);
        Lines expected = lines;
        std::sort(expected.begin(), expected.end());
        clsStringArray a = make(lines);
        a.Sort(0);
        ASSERT_EQ(contents(a), expected);
        a = make(lines);
        a.ReverseSort(0);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(contents(a), expected);
        EXPECT_FALSE(a.GetElement(a.GetSize()).has_value());
    }
}

TEST(clsStringArraySort, BinaryOnEqualAndOrderedInput) {
    const std::u16string same = u"the same fairly long line of text, again";
    const Lines equal(50000, same);
    clsStringArray a = make(equal);
    a.Sort(0);
    EXPECT_EQ(contents(a), equal);
    a.ReverseSort(0);
    EXPECT_EQ(contents(a), equal);

    Lines ordered;
    for (int i = 0; i < 40000; ++i)
        ordered.push_back(u"line " + std::u16string(1, static_cast<char16_t>(0x3000 + i / 64)) +
                          std::u16string(1, static_cast<char16_t>(u'A' + i % 64)));
    std::sort(ordered.begin(), ordered.end());
    a = make(Lines(ordered.rbegin(), ordered.rend()));
    a.Sort(0);
    EXPECT_EQ(contents(a), ordered);
}

// Large lists are sorted by two threads that hand runs of equal keys to each
// other: log lines sharing a long prefix, runs of equal keys of every size,
// and a split that leaves one side empty must still give std::sort's order.
TEST(clsStringArraySort, BinaryOnTwoThreadsMatchesStdSort) {
    std::mt19937 rng(11);
    const auto stamp = [&](int Spread) {
        const unsigned t = rng() % unsigned(Spread);
        std::u16string s = u"2024-05-17 ";
        for (const unsigned part : {t / 3600000 % 24, t / 60000 % 60, t / 1000 % 60, t % 1000}) {
            const std::string digits = std::to_string(1000 + part);
            s.append(digits.begin() + 1, digits.end());
            s += u':';
        }
        return s + (rng() % 4 ? u"INFO worker" : u"WARN worker");
    };
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        Lines lines;
        for (int i = 0; i < 300000; ++i) {
            if (kind == 0)
                lines.push_back(i % 3 ? stamp(86400000)
                                      : u"word " + std::u16string(1, char16_t(u'a' + rng() % 26)));
            else if (kind == 1)
                lines.push_back(stamp(5000)); // long equal prefixes, many equal lines
            else
                lines.push_back(i % 2 ? u"same" : stamp(1000000)); // half the keys equal
        }
        Lines expected = lines;
        std::sort(expected.begin(), expected.end());
        clsStringArray a = make(lines);
        a.Sort(0);
        ASSERT_EQ(contents(a), expected);
        a.ReverseSort(0);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(contents(a), expected);
    }
}

// Sorting keeps working after edits that appended text to new blocks.
TEST(clsStringArraySort, SortAfterEdits) {
    clsStringArray a = make({u"delta", u"alpha", u"charlie"});
    a.SetElement(0, u"bravo");
    a.Push(u"echo");
    a.Unshift(u"zulu");
    a.Sort(0);
    EXPECT_EQ(contents(a), (Lines{u"alpha", u"bravo", u"charlie", u"echo", u"zulu"}));
    a.Insert(2, u"b");
    EXPECT_EQ(a.View(2), u"b");
    EXPECT_EQ(a.Delete(4), u"echo");
}

TEST(clsStringArraySort, TextModeWorkedExample) {
    clsStringArray a = make({u"d", u"a", u"c", u"b"});
    a.Sort(1);
    EXPECT_EQ(contents(a), (Lines{u"a", u"b", u"c", u"d"}));
    a.ReverseSort(1);
    EXPECT_EQ(contents(a), (Lines{u"d", u"c", u"b", u"a"}));
}

// Under mode 1 lines that differ only in case rank equal, and the order they
// end in is the one the partition steps produce: compare with a plain
// transcription, without a collation (ASCII folding) and with one.
TEST(clsStringArraySort, TextModeKeepsTheUnstableOrder) {
    std::mt19937 rng(99);
    const Rank collation = [](std::u16string_view a, std::u16string_view b) { return 5 * foldedRank(b, a); };
    for (bool withCollation : {false, true}) {
        SCOPED_TRACE(withCollation ? "collation" : "ASCII folding");
        TextCompareScope scope(withCollation ? clsStringArray::TextCompare(collation) : nullptr);
        const Rank rank = withCollation ? collation : Rank(foldedRank);
        for (size_t count : {5u, 60u, 2000u}) {
            Lines lines = randomLines(rng, count);
            for (size_t i = 0; i < count / 3; ++i) // same words in other cases
                lines.push_back(i % 2 ? u"Word" : (i % 3 ? u"wORD" : u"word"));
            std::shuffle(lines.begin(), lines.end(), rng);
            for (bool descending : {false, true}) {
                clsStringArray a = make(lines);
                descending ? a.ReverseSort(1) : a.Sort(1);
                ASSERT_EQ(contents(a), referenceSort(lines, descending, rank)) << count << " lines";
            }
        }
    }
}

// Equal lines make every partition split off the pivot alone; the sort must
// still run on a small stack instead of recursing once per line.
TEST(clsStringArraySort, TextModeOnEqualLinesStaysShallow) {
    struct Job {
        clsStringArray lines;
        bool descending;
    };
    for (bool descending : {false, true}) {
        Job job{make(Lines(6000, u"Same")), descending};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 64 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(
                      &thread, &attr,
                      [](void* p) -> void* {
                          auto* j = static_cast<Job*>(p);
                          j->descending ? j->lines.ReverseSort(1) : j->lines.Sort(1);
                          return nullptr;
                      },
                      &job),
                  0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(contents(job.lines), Lines(6000, u"Same"));
    }
}

TEST(clsStringArraySort, ShuffleFollowsTheDraws) {
    std::mt19937 rng(3);
    const Lines lines = randomLines(rng, 1000);
    clsStringArray a = make(lines);
    Random g;
    a.Shuffle(g);

    Lines expected = lines;
    Random reference;
    const auto n = static_cast<int32_t>(expected.size());
    for (int32_t i = 0; i < n; ++i) {
        const auto j = static_cast<int32_t>(std::floor(reference.Next() * n));
        std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(j)]);
    }
    EXPECT_EQ(contents(a), expected);
    EXPECT_EQ(g.Next(), reference.Next()); // exactly one draw per line

    Lines got = contents(a);
    Lines original = lines;
    std::sort(got.begin(), got.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(got, original);
}

TEST(clsStringArraySort, ShuffleRepeatsFromAFreshGenerator) {
    const Lines lines = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"};
    Lines first, second;
    for (Lines* out : {&first, &second}) {
        Random g;
        clsStringArray a = make(lines);
        a.Shuffle(g);
        a.Shuffle(g);
        *out = contents(a);
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, lines);

    Random reseeded;
    reseeded.Reseed(42);
    clsStringArray b = make(lines);
    b.Shuffle(reseeded);
    Random again;
    again.Reseed(42);
    clsStringArray c = make(lines);
    c.Shuffle(again);
    EXPECT_EQ(contents(b), contents(c));
}

TEST(clsStringArraySort, ShuffleOfZeroAndOneLine) {
    Random g, reference;
    clsStringArray empty;
    empty.Shuffle(g);
    EXPECT_EQ(g.Next(), reference.Next()); // no draw

    Random g1, reference1;
    clsStringArray one = make({u"only"});
    one.Shuffle(g1);
    reference1.Next();
    EXPECT_EQ(g1.Next(), reference1.Next()); // one draw
    EXPECT_EQ(contents(one), Lines{u"only"});
}

// The fixed start is what makes a run's shuffles repeatable from one run of
// the editor to the next; a changed generator must fail here, not pass quietly.
TEST(Random, FixedStartIsPinned) {
    Random g;
    for (const double expected :
         {0.80184602408417727, 0.8925434671307837, 0.62660694521986959, 0.65126664303766579})
        EXPECT_EQ(g.Next(), expected);
    Random fresh;
    clsStringArray a = make({u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"});
    a.Shuffle(fresh);
    EXPECT_EQ(contents(a), (Lines{u"d", u"e", u"f", u"c", u"a", u"b", u"h", u"g"}));
}

TEST(Random, ValuesInUnitInterval) {
    Random g;
    for (int i = 0; i < 100000; ++i) {
        const double r = g.Next();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

} // namespace
