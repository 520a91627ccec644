// The rules of the line and search commands, without a window: the lines, the
// selection afterwards, and whether the window focuses and repaints.
#include "editor/LineCommands.h"
#include "lines/Random.h"

#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <climits>

using namespace rowsmith;

namespace {

using testtext::contents;
using testtext::Lines;
using testtext::make;

// Shared starting lists; each case copies its list into a fresh clsStringArray through make, so no
// case changes them.
const Lines abc{u"a", u"b", u"c"};
const Lines abcd{u"a", u"b", u"c", u"d"};

// One table row: the command, the lines and selection before it, and the lines, selection and view
// update it must leave.
struct Case {
    const char* name;
    // A plain function pointer, so commands that take text are wrapped by the small adapters below
    // with the text fixed.
    ViewUpdate (*run)(clsStringArray&, int32_t&);
    Lines start;
    int32_t selected;
    Lines expected;
    int32_t selectedAfter;
    ViewUpdate update;
};

// Each case runs on its own list and its own copy of the selection, so no case sees another's
// changes.
void runCases(std::initializer_list<Case> Cases) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        clsStringArray lines = make(c.start);
        int32_t selected = c.selected;
        // The command runs inside this check, before the lines and the selection are compared with
        // what it should leave.
        EXPECT_EQ(c.run(lines, selected), c.update);
        EXPECT_EQ(contents(lines), c.expected);
        EXPECT_EQ(selected, c.selectedAfter);
    }
}

// Short names keep the rows of the tables on one line.
constexpr ViewUpdate kNone = ViewUpdate::None;
constexpr ViewUpdate kRepaint = ViewUpdate::Repaint;
constexpr ViewUpdate kFocus = ViewUpdate::FocusAndRepaint;

// The adapters fix the text each command puts in: "E" for an edit, "N" for every added line.
ViewUpdate edit(clsStringArray& L, int32_t& S) {
    return linecommands::Edit(L, S, u"E");
}
ViewUpdate before(clsStringArray& L, int32_t& S) {
    return linecommands::AddBefore(L, S, u"N");
}
ViewUpdate after(clsStringArray& L, int32_t& S) {
    return linecommands::AddAfter(L, S, u"N");
}
ViewUpdate first(clsStringArray& L, int32_t& S) {
    return linecommands::AddFirst(L, S, u"N");
}
ViewUpdate last(clsStringArray& L, int32_t& S) {
    return linecommands::AddLast(L, S, u"N");
}
ViewUpdate del(clsStringArray& L, int32_t& S) {
    return linecommands::Delete(L, S);
}

TEST(LineCommands, Edit) {
    runCases({
        {"replaces the selected line", edit, abc, 1, {u"a", u"E", u"c"}, 1, kRepaint},
        {"no line selected: nothing, no repaint", edit, abc, -1, abc, -1, kNone},
        {"past the end: nothing, no repaint", edit, abc, 3, abc, 3, kNone},
    });
    // CanEdit is true only for a selection inside the list: with three lines, 3 is past the end.
    clsStringArray lines = make(abc);
    EXPECT_TRUE(linecommands::CanEdit(lines, 0));
    EXPECT_FALSE(linecommands::CanEdit(lines, 3));
    // Edit here takes the literal 0 as its selection; an empty replacement still counts as a
    // change and repaints.
    EXPECT_EQ(linecommands::Edit(lines, 0, u""), kRepaint);
    EXPECT_EQ(contents(lines), (Lines{u"", u"b", u"c"}));
}

// Every row here expects focus and repaint, even where nothing is added. AddBefore at exactly the
// size appends; AddAfter at or past the size adds nothing but still moves the selection on (3
// becomes 4), and at INT32_MAX it stays put instead of wrapping.
TEST(LineCommands, Add) {
    runCases({
        {"before the middle", before, abc, 1, {u"a", u"N", u"b", u"c"}, 1, kFocus},
        {"before, nothing selected: nothing added", before, abc, -1, abc, -1, kFocus},
        {"before, at the size: appended", before, abc, 3, {u"a", u"b", u"c", u"N"}, 3, kFocus},
        {"before, past the size", before, abc, 5, abc, 5, kFocus},
        {"before on an empty list at 0", before, {}, 0, {u"N"}, 0, kFocus},
        {"after the middle", after, abc, 1, {u"a", u"b", u"N", u"c"}, 2, kFocus},
        {"after the last", after, abc, 2, {u"a", u"b", u"c", u"N"}, 3, kFocus},
        {"after, nothing selected: goes first", after, abc, -1, {u"N", u"a", u"b", u"c"}, 0, kFocus},
        {"after, at the size: nothing, selection moves on", after, abc, 3, abc, 4, kFocus},
        {"after, past the size", after, abc, 7, abc, 8, kFocus},
        {"after on an empty list at 0", after, {}, 0, {}, 1, kFocus},
        {"after at INT32_MAX does not wrap", after, abc, INT32_MAX, abc, INT32_MAX, kFocus},
        {"first", first, abc, 2, {u"N", u"a", u"b", u"c"}, 0, kFocus},
        {"first on an empty list", first, {}, -1, {u"N"}, 0, kFocus},
        {"last", last, abc, -1, {u"a", u"b", u"c", u"N"}, 3, kFocus},
        {"last from past the size", last, abc, 9, {u"a", u"b", u"c", u"N"}, 3, kFocus},
    });
}

// Delete repaints even when it removes nothing. A one-step move that cannot move reports None.
// Move to top and Move to bottom report focus and repaint in every row here. From the size or past
// it, a move up selects the last line, and a move to the top carries the last line up.
TEST(LineCommands, DeleteAndMoves) {
    runCases({
        {"delete the middle", del, abcd, 1, {u"a", u"c", u"d"}, 1, kRepaint},
        {"delete the last", del, abcd, 3, {u"a", u"b", u"c"}, 3, kRepaint},
        {"delete, nothing selected: repaint only", del, abcd, -1, abcd, -1, kRepaint},
        {"delete at the size: repaint only", del, abcd, 4, abcd, 4, kRepaint},
        {"up from the middle", linecommands::MoveUp, abcd, 2, {u"a", u"c", u"b", u"d"}, 1, kFocus},
        {"up from the top: nothing at all", linecommands::MoveUp, abcd, 0, abcd, 0, kNone},
        {"up, nothing selected", linecommands::MoveUp, abcd, -1, abcd, -1, kNone},
        {"up from the size selects the last", linecommands::MoveUp, abcd, 4, abcd, 3, kFocus},
        {"up from past the size", linecommands::MoveUp, abcd, 6, abcd, 5, kFocus},
        {"down from the middle", linecommands::MoveDown, abcd, 1, {u"a", u"c", u"b", u"d"}, 2, kFocus},
        {"down from the last: nothing at all", linecommands::MoveDown, abcd, 3, abcd, 3, kNone},
        {"down, nothing selected: selects line 0", linecommands::MoveDown, abcd, -1, abcd, 0, kFocus},
        {"down at the size", linecommands::MoveDown, abcd, 4, abcd, 4, kNone},
        {"down on an empty list", linecommands::MoveDown, {}, -1, {}, -1, kNone},
        {"top from the middle", linecommands::MoveToTop, abcd, 2, {u"c", u"a", u"b", u"d"}, 0, kFocus},
        {"top from the top: focus and repaint", linecommands::MoveToTop, abcd, 0, abcd, 0, kFocus},
        {"top, nothing selected", linecommands::MoveToTop, abcd, -1, abcd, -1, kFocus},
        {"top from the size carries the last",
         linecommands::MoveToTop,
         abcd,
         4,
         {u"d", u"a", u"b", u"c"},
         0,
         kFocus},
        {"top from past the size", linecommands::MoveToTop, abcd, 9, {u"d", u"a", u"b", u"c"}, 0, kFocus},
        {"top on an empty list past the end", linecommands::MoveToTop, {}, 2, {}, 0, kFocus},
        {"bottom from the middle", linecommands::MoveToBottom, abcd, 1, {u"a", u"c", u"d", u"b"}, 3, kFocus},
        {"bottom from the last", linecommands::MoveToBottom, abcd, 3, abcd, 3, kFocus},
        {"bottom, nothing selected, carries line 0",
         linecommands::MoveToBottom,
         abcd,
         -1,
         {u"b", u"c", u"d", u"a"},
         3,
         kFocus},
        {"bottom at the size", linecommands::MoveToBottom, abcd, 4, abcd, 4, kFocus},
        {"bottom, nothing selected, one line", linecommands::MoveToBottom, {u"a"}, -1, {u"a"}, 0, kFocus},
    });
}

// Move to top and Move to bottom give exactly what their one-step exchanges give.
TEST(LineCommands, MovesToTheEndsMatchStepByStepExchanges) {
    // The reference moves the selected line one swap at a time toward the end it goes to, and
    // records where the selection stops.
    const Lines start{u"0", u"1", u"2", u"3", u"4", u"5"};
    // With six lines, from runs through negative selections, every index, the size (6) and past
    // it.
    for (int32_t from = -2; from <= 8; ++from) {
        SCOPED_TRACE(from);
        clsStringArray reference = make(start);
        int32_t s = from;
        // For from = 3 the loop swaps (3,2), (2,1) and (1,0), giving 3 0 1 2 4 5 with s = 0. For a
        // start at or below 0 no swap runs and s keeps its value.
        while (s > 0) {
            reference.Swap(s, s - 1);
            --s;
        }
        clsStringArray lines = make(start);
        int32_t selected = from;
        linecommands::MoveToTop(lines, selected);
        EXPECT_EQ(contents(lines), contents(reference));
        // The command must leave the selection where the stepwise reference left s.
        EXPECT_EQ(selected, s);

        reference = make(start);
        s = from;
        // The loop stops at the last index (5 here); from a start at or past it no swap runs and s
        // keeps its value.
        while (s < reference.GetSize() - 1) {
            reference.Swap(s, s + 1);
            ++s;
        }
        lines = make(start);
        selected = from;
        linecommands::MoveToBottom(lines, selected);
        EXPECT_EQ(contents(lines), contents(reference));
        EXPECT_EQ(selected, s);
    }
}

// The sort order shown matches UTF-16 code-unit order: the empty line first, then "B" before "a"
// before "b".
TEST(LineCommands, SortAndShuffleKeepTheSelectionAndRepaint) {
    clsStringArray lines = make({u"b", u"", u"a", u"B"});
    EXPECT_EQ(linecommands::Sort(lines, SortOrder::Ascending), kRepaint);
    EXPECT_EQ(contents(lines), (Lines{u"", u"B", u"a", u"b"}));
    EXPECT_EQ(linecommands::Sort(lines, SortOrder::Descending), kRepaint);
    EXPECT_EQ(contents(lines), (Lines{u"b", u"a", u"B", u""}));
    // The test expects two generators built the same way to give the same sequence, so shuffling a
    // copy with one predicts the command's shuffle with the other.
    Random generator, reference;
    // The copy is taken from the descending order, before the command shuffles the list.
    clsStringArray expected = lines;
    expected.Shuffle(reference);
    EXPECT_EQ(linecommands::Shuffle(lines, generator), kRepaint);
    EXPECT_EQ(contents(lines), contents(expected));
}

TEST(LineCommands, Search) {
    // Lines chosen so that case, a match at a line's end, and half-width katakana can each be
    // tested.
    const clsStringArray lines = make({u"alpha", u"Beta", u"beta", u"gamma beta", u"ｶﾀｶﾅ", u"end beta"});
    struct SearchCase {
        const char* name;
        int32_t selected;
        std::u16string_view text;
        SearchDirection direction;
        // A search that finds nothing must leave the selection where it was.
        int32_t selectedAfter; // unchanged when nothing is found
        ViewUpdate update;
    };
    const SearchCase cases[] = {
        {"down, case told apart", 0, u"beta", SearchDirection::Down, 2, kFocus},
        {"down, skips the selected line", 2, u"beta", SearchDirection::Down, 3, kFocus},
        {"down, a match at the line's end", 4, u"beta", SearchDirection::Down, 5, kFocus},
        {"down from the last line: nothing", 5, u"beta", SearchDirection::Down, 5, kNone},
        {"down, nothing selected: starts at line 0", -1, u"alpha", SearchDirection::Down, 0, kFocus},
        {"down from past the end: nothing", 9, u"a", SearchDirection::Down, 9, kNone},
        {"up", 5, u"beta", SearchDirection::Up, 3, kFocus},
        {"up from line 0: nothing", 0, u"a", SearchDirection::Up, 0, kNone},
        {"up, nothing selected: nothing", -1, u"a", SearchDirection::Up, -1, kNone},
        {"up from past the end starts at the last line", 9, u"end", SearchDirection::Up, 5, kFocus},
        {"half-width and full-width told apart", -1, u"カタカナ", SearchDirection::Down, -1, kNone},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t selected = c.selected;
        EXPECT_EQ(linecommands::FindNext(lines, selected, c.text, c.direction), c.update);
        EXPECT_EQ(selected, c.selectedAfter);
    }
    // SearchAsks is true only for empty search text: the command then asks for the text instead of
    // searching.
    EXPECT_TRUE(linecommands::SearchAsks(u""));
    EXPECT_FALSE(linecommands::SearchAsks(u"x"));
    // The message puts the search text first, then says in which direction nothing was found.
    EXPECT_EQ(linecommands::NotFoundMessage(u"beta", SearchDirection::Down),
              u"betaが下方向に見つかりませんでした。");
    EXPECT_EQ(linecommands::NotFoundMessage(u"beta", SearchDirection::Up),
              u"betaが上方向に見つかりませんでした。");
}

} // namespace
