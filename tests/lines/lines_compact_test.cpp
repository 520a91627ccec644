// Lines held one byte a unit or two give exactly the results of plain 16-bit
// texts: random lines that mix both forms, escaped bytes, surrogates and the
// units on either side of 0xFF/0x100, run through every operation beside a
// reference that holds them as std::u16string.
#include "editor/LineCommands.h"
#include "files/LineFile.h"
#include "files/Utf8Codec.h"
#include "fuzz/SortCheck.h"
#include "lines/LineSearch.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"
#include "view/RowModel.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

using testtext::contents;
using testtext::Lines;

// A line of one of several kinds, never holding CR or LF (they would not
// survive a save and a read).
std::u16string randomLine(std::mt19937& rng) {
    static const char16_t narrow[] = {u'a', u'b', u'A', u'B', u'z', u' ', 0x00, 0x7F, 0x80, 0xE9, 0xFE, 0xFF};
    static const char16_t wide[] = {0x100,  0x101,  0x1FF,  0xDC80, 0xDCFF, 0xDC00, 0x3042,
                                    0x30A2, 0xFF71, 0xFFFF, 0x6161, 0x0161, 0x00FF};
    const auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
    const unsigned kind = rng() % 16;
    size_t length = rng() % 40;
    if (kind == 14)
        length = 90 + rng() % 200; // a header of two bytes
    if (kind == 15 && rng() % 8 == 0)
        length = 8200 + rng() % 100; // a header of nine bytes
    std::u16string s;
    for (size_t i = 0; i < length; ++i)
        s += pick(narrow);
    if (kind < 2)
        return {};
    if (kind < 7 || length == 0)
        return s; // one byte a unit
    if (kind < 10) {
        s[rng() % length] = pick(wide); // one wider unit, anywhere
    } else if (kind < 12) {
        s.insert(rng() % (length + 1), u"\xD83D\xDE00"); // a surrogate pair
    } else if (kind == 12) {
        s[rng() % length] = rng() % 2 ? 0xD800 : 0xDFFF; // an unpaired surrogate
    } else {
        for (char16_t& u : s)
            if (rng() % 3 == 0)
                u = pick(wide);
    }
    return s;
}

// Lines drawn from a small pool, so that equal lines and lines equal but for
// letter case are common; then the list built from them, as a reader would
// (all at once) or as edits would (one at a time).
struct Sample {
    Lines reference;
    clsStringArray list;
};

Sample makeSample(std::mt19937& rng, size_t Count, bool Split) {
    Lines pool;
    for (size_t i = 0; i < Count / 3 + 1; ++i)
        pool.push_back(randomLine(rng));
    for (size_t i = 0; i < pool.size() / 4; ++i) {
        std::u16string upper = pool[i];
        for (char16_t& u : upper)
            if (u >= u'a' && u <= u'z')
                u = static_cast<char16_t>(u - 32);
        pool.push_back(upper);
    }
    Sample s;
    for (size_t i = 0; i < Count; ++i)
        s.reference.push_back(pool[rng() % pool.size()]);
    if (Split) {
        std::u16string joined;
        for (const auto& l : s.reference)
            joined += l + u"\n";
        if (!joined.empty())
            joined.pop_back();
        s.list.InitSplit(std::move(joined), u'\n');
        if (s.reference.size() == 1 && s.reference[0].empty())
            s.reference.clear(); // an empty text is no lines at all
    } else {
        for (const auto& l : s.reference)
            s.list.Push(l);
    }
    return s;
}

// Turns the units that UTF-8 cannot hold (unpaired surrogates that are not
// escaped bytes) into letters.
void dropUnpaired(std::u16string& Line) {
    for (char16_t& u : Line)
        if (u == 0xD800 || u == 0xDFFF || u == 0xDC00)
            u = u'x';
}

bool needsWide(const std::u16string& Line) {
    return std::any_of(Line.begin(), Line.end(), [](char16_t u) { return u > 0xFF; });
}

void expectSame(const clsStringArray& List, const Lines& Reference) {
    ASSERT_EQ(contents(List), Reference);
    for (int32_t i = 0; i < List.GetSize(); ++i) {
        const std::u16string& want = Reference[static_cast<size_t>(i)];
        ASSERT_EQ(List.View(i).IsWide(), needsWide(want)) << "line " << i;
        ASSERT_EQ(List.GetElement(i), want);
        ASSERT_TRUE(List.View(i) == want);
    }
    EXPECT_TRUE(List.View(List.GetSize()).empty());
}

struct CompareGuard {
    ~CompareGuard() { clsStringArray::SetTextCompare(nullptr); }
};

TEST(CompactLines, SortsMatchThePlainReference) {
    using fuzzcheck::sort_detail::CompareFolded;
    using fuzzcheck::sort_detail::QuickSortReference;
    CompareGuard guard;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        for (const bool split : {false, true}) {
            Sample s = makeSample(rng, 300 + seed * 40, split);
            Lines want = s.reference;
            std::sort(want.begin(), want.end());
            s.list.Sort(0);
            expectSame(s.list, want);
            std::sort(want.begin(), want.end(), std::greater<>());
            s.list.ReverseSort(0);
            expectSame(s.list, want);

            // Mode 1 keeps the documented steps' order of equal-ranking lines:
            // once with the list's own folding, once through a collation that
            // takes 16-bit texts (lines held one byte a unit are widened for it).
            for (const bool installed : {false, true}) {
                clsStringArray::SetTextCompare(installed ? clsStringArray::TextCompare(CompareFolded)
                                                         : clsStringArray::TextCompare());
                for (const int want1 : {-1, 1}) {
                    Sample t = makeSample(rng, 200, split);
                    Lines ref = t.reference;
                    QuickSortReference(ref, 0, static_cast<int32_t>(ref.size()) - 1, want1);
                    if (want1 < 0)
                        t.list.Sort(1);
                    else
                        t.list.ReverseSort(1);
                    expectSame(t.list, ref);
                }
            }
            clsStringArray::SetTextCompare(nullptr);
        }
    }
}

// Both scans and the matcher, for needles that fit one byte a unit and
// needles that do not, against std::u16string::find.
TEST(CompactLines, SearchMatchesThePlainReference) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed * 7919);
        Sample s = makeSample(rng, 400, seed % 2 == 0);
        std::vector<std::u16string> needles = {u"\xFF",
                                               u"\u0100",
                                               u"\xFF\u0100",
                                               u"a",
                                               u"\xDC80",
                                               u"\xD83D",
                                               u"\xDE00",
                                               u"\xE9 ",
                                               u"\u0161",
                                               u"\u6161",
                                               u"aA",
                                               u"\xFF\xFF",
                                               u"\xD83D\xDE00"
                                               u"a",
                                               u"zzzzzzzzzzz"};
        for (int i = 0; i < 40; ++i) {
            const std::u16string& line = s.reference[rng() % s.reference.size()];
            if (line.empty())
                continue;
            const size_t at = rng() % line.size();
            needles.push_back(line.substr(at, 1 + rng() % 20));
        }
        const auto n = static_cast<int32_t>(s.reference.size());
        for (const std::u16string& needle : needles) {
            SCOPED_TRACE(fuzzcheck::Show(needle));
            const linesearch::Matcher m(needle);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(m.Contains(s.list.View(i)),
                          s.reference[static_cast<size_t>(i)].find(needle) != std::u16string::npos)
                    << "line " << i;
            for (const int32_t selected : {-1, 0, n / 3, n / 2, n - 1, n, n + 3}) {
                int32_t down = -1, up = -1;
                for (int32_t i = std::max(selected + 1, 0); i < n && down < 0; ++i)
                    if (s.reference[static_cast<size_t>(i)].find(needle) != std::u16string::npos)
                        down = i;
                for (int32_t i = std::min(selected - 1, n - 1); i >= 0 && up < 0; --i)
                    if (s.reference[static_cast<size_t>(i)].find(needle) != std::u16string::npos)
                        up = i;
                EXPECT_EQ(linesearch::FindDown(s.list, selected, needle), down) << selected;
                EXPECT_EQ(linesearch::FindUp(s.list, selected, needle), up) << selected;
            }
        }
    }
}

// Lines whose records lie next to each other are searched as one stretch of
// memory: a needle made of one line's end, the header byte between them and
// the next line's start must still not be found, nor one that runs over an
// empty line; after a shuffle and edits the records lie anywhere.
TEST(CompactLines, SearchKeepsToEachLine) {
    std::mt19937 rng(11);
    Lines ref;
    for (int i = 0; i < 3000; ++i)
        ref.push_back(i % 11 == 0 ? std::u16string() : randomLine(rng));
    ref[100] = u"abc";
    ref[101] = u"def"; // header of "abc": 2 * 3 = 6
    ref[102] = u"";
    ref[103] = u"ghi";
    clsStringArray list;
    for (const auto& l : ref)
        list.Push(l);
    const std::vector<std::u16string> needles = {
        u"c\u0006d", u"c\u0006", u"\u0006d", u"f\u0006g", u"def\u0006", u"abc", u"ghi", u"ef", u"bc\u0006de"};
    for (int arrangement = 0; arrangement < 3; ++arrangement) {
        SCOPED_TRACE(arrangement);
        if (arrangement == 1) {
            Random a, b;
            list.Shuffle(a);
            const auto n = static_cast<int32_t>(ref.size());
            for (int32_t i = 0; i < n; ++i)
                std::swap(ref[static_cast<size_t>(i)],
                          ref[static_cast<size_t>(std::min(static_cast<int32_t>(b.Next() * n), n - 1))]);
        } else if (arrangement == 2) {
            for (size_t i = 0; i < ref.size(); i += 7) {
                ref[i] = randomLine(rng);
                list.SetElement(static_cast<int32_t>(i), ref[i]);
            }
        }
        std::vector<std::u16string> all = needles;
        for (int i = 0; i < 30; ++i) {
            const std::u16string& line = ref[rng() % ref.size()];
            if (!line.empty())
                all.push_back(line.substr(rng() % line.size(), 1 + rng() % 6));
        }
        const auto n = static_cast<int32_t>(ref.size());
        for (const std::u16string& needle : all) {
            SCOPED_TRACE(fuzzcheck::Show(needle));
            for (const int32_t selected : {-1, 50, 99, 1500}) {
                int32_t down = -1;
                for (int32_t i = selected + 1; i < n && down < 0; ++i)
                    if (ref[static_cast<size_t>(i)].find(needle) != std::u16string::npos)
                        down = i;
                EXPECT_EQ(linesearch::FindDown(list, selected, needle), down) << selected;
            }
        }
    }
}

// The line commands on the list and their plain meaning on the reference.
namespace {

// Random edits and moves on a list built line by line, or read at once (whose
// cells then have room at their end only, for the first lines added).
void editsAndMoves(bool Split) {
    std::mt19937 rng(4242);
    Sample s = makeSample(rng, 60, Split);
    Lines& ref = s.reference;
    Random listRandom, refRandom;
    int32_t selected = 0;
    for (int step = 0; step < 4000; ++step) {
        const auto n = static_cast<int32_t>(ref.size());
        int32_t refSelected = selected;
        const std::u16string text = randomLine(rng);
        const unsigned op = rng() % 14;
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " selected " << selected);
        switch (op) {
        case 0:
            linecommands::Edit(s.list, selected, text);
            if (selected >= 0 && selected < n)
                ref[static_cast<size_t>(selected)] = text;
            break;
        case 1:
            linecommands::AddBefore(s.list, selected, text);
            if (refSelected >= 0 && refSelected <= n)
                ref.insert(ref.begin() + refSelected, text);
            break;
        case 2:
            linecommands::AddAfter(s.list, selected, text);
            if (refSelected + 1 >= 0 && refSelected + 1 <= n)
                ref.insert(ref.begin() + refSelected + 1, text);
            ++refSelected;
            break;
        case 3:
            linecommands::AddFirst(s.list, selected, text);
            ref.insert(ref.begin(), text);
            refSelected = 0;
            break;
        case 4:
            linecommands::AddLast(s.list, selected, text);
            ref.push_back(text);
            refSelected = static_cast<int32_t>(ref.size()) - 1;
            break;
        case 5:
            linecommands::Delete(s.list, selected);
            if (selected >= 0 && selected < n)
                ref.erase(ref.begin() + selected);
            break;
        case 6:
            linecommands::MoveUp(s.list, selected);
            if (refSelected > 0 && refSelected < n) {
                std::swap(ref[static_cast<size_t>(refSelected)], ref[static_cast<size_t>(refSelected - 1)]);
                --refSelected;
            } else if (refSelected > 0) {
                --refSelected;
            }
            break;
        case 7:
            linecommands::MoveDown(s.list, selected);
            if (refSelected >= 0 && refSelected < n - 1) {
                std::swap(ref[static_cast<size_t>(refSelected)], ref[static_cast<size_t>(refSelected + 1)]);
                ++refSelected;
            } else if (refSelected < n - 1) {
                ++refSelected;
            }
            break;
        case 8:
            linecommands::MoveToTop(s.list, selected);
            if (refSelected > 0) {
                const int32_t from = std::min(refSelected, n - 1);
                if (from > 0) {
                    const std::u16string moved = ref[static_cast<size_t>(from)];
                    ref.erase(ref.begin() + from);
                    ref.insert(ref.begin(), moved);
                }
                refSelected = 0;
            }
            break;
        case 9:
            linecommands::MoveToBottom(s.list, selected);
            if (refSelected < n - 1) {
                const int32_t from = std::max(refSelected, 0);
                if (from < n - 1) {
                    const std::u16string moved = ref[static_cast<size_t>(from)];
                    ref.erase(ref.begin() + from);
                    ref.push_back(moved);
                }
                refSelected = n - 1;
            }
            break;
        case 10:
            linecommands::Shuffle(s.list, listRandom);
            for (int32_t i = 0; i < n; ++i) {
                const auto j = std::min(static_cast<int32_t>(refRandom.Next() * n), n - 1);
                std::swap(ref[static_cast<size_t>(i)], ref[static_cast<size_t>(j)]);
            }
            break;
        case 11:
            if (rng() % 2) {
                linecommands::Sort(s.list, SortOrder::Ascending);
                std::sort(ref.begin(), ref.end());
            } else {
                linecommands::Sort(s.list, SortOrder::Descending);
                std::sort(ref.begin(), ref.end(), std::greater<>());
            }
            break;
        case 12:
            // Selections outside the list, as after a delete of the last line.
            selected = refSelected = static_cast<int32_t>(rng() % (ref.size() + 3)) - 1;
            break;
        default:
            // A line's own text written into another line.
            if (n > 1) {
                const auto from = static_cast<int32_t>(rng() % static_cast<unsigned>(n));
                const auto to = static_cast<int32_t>(rng() % static_cast<unsigned>(n));
                s.list.SetElement(to, s.list.View(from));
                ref[static_cast<size_t>(to)] = ref[static_cast<size_t>(from)];
            }
            break;
        }
        ASSERT_EQ(selected, refSelected);
        expectSame(s.list, ref);
    }
}

} // namespace

TEST(CompactLines, EditsAndMovesMatchThePlainReference) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "read at once" : "built line by line");
        editsAndMoves(split);
    }
}

// What UTF-8 makes of a plain 16-bit line: pairs as one character, escaped
// bytes as themselves; false when a unit has no UTF-8 form.
bool referenceUtf8(const std::u16string& Line, std::string& Out) {
    for (size_t i = 0; i < Line.size(); ++i) {
        const uint32_t u = Line[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Line.size() && Line[i + 1] >= 0xDC00 &&
            Line[i + 1] <= 0xDFFF) {
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (Line[++i] - 0xDC00u);
            Out += char(0xF0 | (cp >> 18));
            Out += char(0x80 | ((cp >> 12) & 0x3F));
            Out += char(0x80 | ((cp >> 6) & 0x3F));
            Out += char(0x80 | (cp & 0x3F));
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            Out += char(u - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        } else if (u < 0x80) {
            Out += char(u);
        } else if (u < 0x800) {
            Out += char(0xC0 | (u >> 6));
            Out += char(0x80 | (u & 0x3F));
        } else {
            Out += char(0xE0 | (u >> 12));
            Out += char(0x80 | ((u >> 6) & 0x3F));
            Out += char(0x80 | (u & 0x3F));
        }
    }
    return true;
}

// ISO-8859-1 through iconv: units below 0x100 as themselves, escaped bytes
// as their byte; anything else cannot be written.
bool referenceLatin1(const std::u16string& Line, std::string& Out) {
    for (const char16_t u : Line) {
        if (u < 0x100)
            Out += char(u);
        else if (u >= 0xDC00 && u <= 0xDCFF)
            Out += char(u - 0xDC00);
        else
            return false;
    }
    return true;
}

std::string joined(const Lines& Reference, bool (*Encode)(const std::u16string&, std::string&), bool& Ok) {
    std::string out;
    Ok = true;
    for (size_t i = 0; i < Reference.size(); ++i) {
        if (i)
            out += "\r\n";
        Ok = Encode(Reference[i], out) && Ok;
    }
    return out;
}

TEST(CompactLines, SaveMatchesThePlainReference) {
    const std::string dir = testing::TempDir();
    const std::string path = dir + "/compact-save-" + std::to_string(::getpid()) + ".txt";
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed * 31);
        // Every fourth sample holds no unpaired surrogate, so that it can be saved
        // and read back; the others cannot be saved as UTF-8.
        Sample s = makeSample(rng, 150, seed % 2 == 0);
        if (seed % 4 == 0)
            for (size_t i = 0; i < s.reference.size(); ++i) {
                dropUnpaired(s.reference[i]);
                s.list.SetElement(static_cast<int32_t>(i), s.reference[i]);
            }
        bool ok;
        const std::string utf8 = joined(s.reference, referenceUtf8, ok);
        std::string got;
        EXPECT_EQ(bool(linefile::EncodeLines(s.list, linefile::Codec("UTF-8"), got)), !ok);
        if (ok) {
            EXPECT_EQ(got, utf8);
            // Written to disk and read back: the same lines.
            ASSERT_FALSE(linefile::WriteLineFile(path, s.list, linefile::Codec("UTF-8")));
            clsStringArray back;
            ASSERT_FALSE(linefile::ReadLineFile(path, linefile::Codec("UTF-8"), back));
            Lines want = s.reference;
            if (want.size() == 1 && want[0].empty())
                want.clear();
            expectSame(back, want);
        }
        if (testtext::iconvKnows("ISO-8859-1")) {
            const std::string latin1 = joined(s.reference, referenceLatin1, ok);
            got.clear();
            EXPECT_EQ(bool(linefile::EncodeLines(s.list, linefile::Codec("ISO-8859-1"), got)), !ok);
            if (ok) {
                EXPECT_EQ(got, latin1);
            }
        }
    }
    std::remove(path.c_str());
}

// Any bytes, read piecewise into lines of both forms, give the lines of the
// whole text decoded at once and cut at its line feeds.
TEST(CompactLines, ReadingMatchesThePlainReference) {
    std::mt19937 rng(99);
    static const char* const pieces[] = {"a",
                                         "b",
                                         "\n",
                                         "\r",
                                         "\r\n",
                                         "\xC2\xA0",
                                         "\xC3\xBF",
                                         "\xC4\x80",
                                         "\xC2",
                                         "\xC3",
                                         "\x80",
                                         "\xFF",
                                         "\xE3\x81\x82",
                                         "\xED\xA0\x80",
                                         "\xF0\x9F\x98\x80",
                                         "\xF0\x9F",
                                         "\xE3\x81",
                                         "\xC0\xAF",
                                         "zzzzzzzzzzzzzzzzzzz"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const size_t parts = rng() % 200;
        for (size_t i = 0; i < parts; ++i)
            bytes += pieces[rng() % std::size(pieces)];
        const std::u16string text = linefile::detail::DecodeUtf8(bytes);
        Lines want = fuzzcheck::ReferenceSplit(text, u"\n");
        for (const size_t piece :
             {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), bytes.size() + 1}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " piece " << piece);
            clsStringArray list;
            linefile::detail::DecodeUtf8ToLines(bytes, piece, list);
            expectSame(list, want);
        }
    }
}

// A file large enough to be read as two halves on two threads.
TEST(CompactLines, ReadingInTwoHalves) {
    std::mt19937 rng(5);
    Lines want;
    std::string bytes;
    while (bytes.size() < (size_t(17) << 20)) {
        std::u16string line = randomLine(rng);
        dropUnpaired(line);
        std::string encoded;
        ASSERT_TRUE(referenceUtf8(line, encoded));
        bytes += encoded + (rng() % 5 ? "\n" : "\r\n");
        want.push_back(line);
    }
    want.emplace_back(); // the empty line after the last line feed
    const std::string path = testing::TempDir() + "/compact-halves-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    clsStringArray list;
    ASSERT_FALSE(linefile::ReadLineFile(path, linefile::Codec("UTF-8"), list));
    std::remove(path.c_str());
    expectSame(list, want);
}

TEST(CompactLines, PaintingMatchesThePlainReference) {
    std::mt19937 rng(77);
    Sample s = makeSample(rng, 80, true);
    const auto n = static_cast<int32_t>(s.reference.size());
    for (const int32_t offset : {0, 1, 5, 39, 120})
        for (const size_t maxUnits : {size_t(1), size_t(3), size_t(10), size_t(80)})
            for (const int64_t first : {int64_t(-2), int64_t(0), int64_t(n - 5)}) {
                const auto rows = rowmodel::VisibleRows(s.list, first, 12, n / 2, offset, maxUnits);
                ASSERT_EQ(rows.size(), 12u);
                for (size_t r = 0; r < rows.size(); ++r) {
                    const int64_t k = first + static_cast<int64_t>(r);
                    std::u16string want;
                    if (k >= 0 && k < n) {
                        want = rowmodel::RowNumber(k);
                        rowmodel::VisibleText(LineView(s.reference[static_cast<size_t>(k)]), offset, maxUnits)
                            .AppendTo(want);
                    }
                    EXPECT_EQ(rows[r].Number + rows[r].Text.ToU16String(), want)
                        << "row " << r << " offset " << offset << " max " << maxUnits;
                }
            }
}

} // namespace
