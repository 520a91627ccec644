// Sort, Shuffle, the moves to either end and the searches worked out beside
// the list: stopped at any point they change nothing; run to their end they
// give exactly what the commands give in place, and their count runs to the
// whole of the work.
#include "editor/LineCommands.h"
#include "lines/LineSearch.h"
#include "lines/Progress.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include "tests/support/ProgressTesting.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;
using progresstest::cancelAt;
using progresstest::Seen;

namespace {

using rowsmith::SearchDirection;
using rowsmith::SortOrder;
using testtext::contents;
using testtext::Lines;
using testtext::make;

// Log lines with shared prefixes, words, Japanese, duplicates and empty lines.
Lines documentLines(size_t Count, unsigned Seed) {
    std::mt19937 rng(Seed);
    Lines out;
    out.reserve(Count);
    for (size_t i = 0; i < Count; ++i) {
        switch (rng() % 5) {
        case 0:
            out.push_back(u"2024-05-17 12:" + std::u16string(1, char16_t(u'0' + rng() % 6)) + u"0 worker-" +
                          std::u16string(1, char16_t(u'a' + rng() % 26)));
            break;
        case 1:
            out.push_back(u"word " + std::u16string(1 + rng() % 3, char16_t(u'A' + rng() % 58)));
            break;
        case 2:
            out.push_back(std::u16string(1 + rng() % 4, char16_t(0x3042 + rng() % 80)));
            break;
        case 3:
            out.push_back(i > 0 ? out[rng() % i] : u"");
            break;
        default:
            out.push_back(u"");
        }
    }
    return out;
}

// Each way of reordering a list, worked out beside it.
struct Reordering {
    const char* name;
    std::function<std::optional<clsStringArray::LineOrder>(const clsStringArray&, Progress*)> plan;
};

std::vector<Reordering> reorderings() {
    using Dir = clsStringArray::SortDirection;
    return {
        {"sort", [](const clsStringArray& a, Progress* p) { return a.SortedOrder(0, Dir::Ascending, p); }},
        {"reverse sort",
         [](const clsStringArray& a, Progress* p) { return a.SortedOrder(0, Dir::Descending, p); }},
        {"sort, mode 1",
         [](const clsStringArray& a, Progress* p) { return a.SortedOrder(1, Dir::Ascending, p); }},
        {"shuffle",
         [](const clsStringArray& a, Progress* p) {
             Random g;
             return a.ShuffledOrder(g, p);
         }},
        {"move to top",
         [](const clsStringArray& a, Progress* p) { return a.MovedOrder(a.GetSize() - 2, 0, p); }},
        {"move to bottom",
         [](const clsStringArray& a, Progress* p) { return a.MovedOrder(1, a.GetSize() - 1, p); }},
    };
}

// Sort under mode 1 partitions around one pivot at a time, so runs of equal
// lines cost it quadratic time: it is tried on the smaller lists only.
bool isTextSort(const Reordering& R) {
    return std::string(R.name) == "sort, mode 1";
}

} // namespace

// Stopped anywhere, on one thread or two (the sort from 2^17 lines), the
// work gives no order and the list is as it was.
TEST(ProgressLines, CancelledReorderingChangesNothing) {
    for (const size_t count : {5000u, 300000u}) {
        const Lines before = documentLines(count, 5);
        const clsStringArray list = make(before);
        for (const Reordering& r : reorderings()) {
            if (count > 5000 && isTextSort(r))
                continue;
            for (const double at : {0.0, 0.2, 0.5, 0.8, 1.0}) {
                SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(count) + " lines, at " +
                             std::to_string(at));
                Progress p;
                cancelAt(p, at);
                EXPECT_FALSE(r.plan(list, &p).has_value());
                EXPECT_TRUE(p.IsCancelled());
                ASSERT_EQ(contents(list), before);
            }
        }
    }
}

// Run to the end, the work counts up to the whole and gives the order the
// in-place operations give.
TEST(ProgressLines, CompletedReorderingIsTheCommandsOwn) {
    for (const size_t count : {1u, 2u, 5000u, 300000u}) {
        const Lines lines = documentLines(count, 9);
        for (const Reordering& r : reorderings()) {
            if ((count < 2 && std::string(r.name).rfind("move", 0) == 0) || (count > 5000 && isTextSort(r)))
                continue;
            SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(count) + " lines");
            clsStringArray planned = make(lines);
            Progress p;
            Seen seen;
            seen.watch(p);
            std::optional<clsStringArray::LineOrder> order = r.plan(planned, &p);
            ASSERT_TRUE(order.has_value());
            planned.Reorder(std::move(*order));
            if (count >= 2) {
                EXPECT_TRUE(seen.rising());
                EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
            }

            clsStringArray direct = make(lines);
            const std::string name = r.name;
            if (name == "sort")
                direct.Sort(0);
            else if (name == "reverse sort")
                direct.ReverseSort(0);
            else if (name == "sort, mode 1")
                direct.Sort(1);
            else if (name == "shuffle") {
                Random g;
                direct.Shuffle(g);
            } else if (name == "move to top") {
                const std::u16string moved = *direct.Delete(direct.GetSize() - 2);
                direct.Insert(0, moved);
            } else {
                const int32_t last = direct.GetSize() - 1;
                const std::u16string moved = *direct.Delete(1);
                direct.Insert(last, moved);
            }
            ASSERT_EQ(contents(planned), contents(direct));
            EXPECT_FALSE(planned.GetElement(planned.GetSize()).has_value());
            // The reordered list goes on working as any other.
            planned.Push(u"more");
            planned.Delete(0);
            EXPECT_EQ(planned.GetSize(), static_cast<int32_t>(count));
        }
    }
}

// A shuffle that is not done leaves the generator as it was; a done one
// leaves it where the in-place Shuffle does.
TEST(ProgressLines, ShufflePlanCarriesTheGenerator) {
    const Lines lines = documentLines(100000, 3);
    clsStringArray a = make(lines);
    Random generator;
    generator.Next();
    Random expected = generator;

    Progress p;
    cancelAt(p, 0.5);
    EXPECT_FALSE(linecommands::PlanShuffle(a, generator, &p).has_value());
    EXPECT_EQ(Random(generator).Next(), Random(expected).Next());

    std::optional<linecommands::ShufflePlan> plan = linecommands::PlanShuffle(a, generator);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(linecommands::CommitShuffle(a, generator, std::move(*plan)), rowsmith::ViewUpdate::Repaint);
    clsStringArray b = make(lines);
    b.Shuffle(expected);
    EXPECT_EQ(contents(a), contents(b));
    EXPECT_EQ(generator.Next(), expected.Next());
}

// The two-step moves select and move exactly as repeating Move up or Move
// down until the selection reaches the end would, for every kind of selection.
TEST(ProgressLines, MovePlansMatchTheCommands) {
    for (const size_t count : {0u, 1u, 2u, 5u}) {
        for (const int32_t selected : {-1, 0, 1, 3, int32_t(count) - 1, int32_t(count), int32_t(count) + 4}) {
            for (const bool top : {true, false}) {
                SCOPED_TRACE(std::to_string(count) + " lines, selected " + std::to_string(selected) +
                             (top ? ", to top" : ", to bottom"));
                const Lines lines = documentLines(count, 1);
                clsStringArray direct = make(lines), planned = make(lines);
                int32_t directSel = selected, plannedSel = selected;
                if (top) {
                    while (directSel > 0)
                        linecommands::MoveUp(direct, directSel);
                } else {
                    while (directSel < direct.GetSize() - 1)
                        linecommands::MoveDown(direct, directSel);
                }
                auto plan = top ? linecommands::PlanMoveToTop(planned, plannedSel)
                                : linecommands::PlanMoveToBottom(planned, plannedSel);
                ASSERT_TRUE(plan.has_value());
                EXPECT_EQ(linecommands::CommitMove(planned, plannedSel, std::move(*plan)),
                          rowsmith::ViewUpdate::FocusAndRepaint);
                EXPECT_EQ(plannedSel, directSel);
                EXPECT_EQ(contents(planned), contents(direct));
            }
        }
    }
}

// A scan stopped anywhere finds nothing and says it was stopped; a whole
// scan finds what the plain search finds, on one thread and on two.
TEST(ProgressLines, SearchStopsAndFinds) {
    for (const size_t count : {20000u, 200000u}) {
        Lines lines = documentLines(count, 13);
        lines[count / 3] = u"needle early";
        lines[count * 2 / 3] = u"a needle late";
        const clsStringArray list = make(lines);
        for (const SearchDirection direction : {SearchDirection::Down, SearchDirection::Up}) {
            const int32_t from = direction == SearchDirection::Down ? -1 : int32_t(count);
            for (const double at : {0.0, 0.3, 0.6}) {
                SCOPED_TRACE(std::to_string(count) + " lines, at " + std::to_string(at));
                Progress p;
                cancelAt(p, at);
                EXPECT_FALSE(linecommands::PlanFind(list, from, u"no such text", direction, &p).has_value());
            }
            for (const std::u16string_view needle : {u"needle", u"late", u"no such text"}) {
                Progress p;
                const std::optional<int32_t> found =
                    linecommands::PlanFind(list, from, needle, direction, &p);
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(*found, direction == SearchDirection::Down
                                      ? linesearch::FindDown(list, from, needle)
                                      : linesearch::FindUp(list, from, needle));
                EXPECT_FALSE(p.IsCancelled());
            }
        }
        // The count follows the lines scanned.
        Progress whole;
        Seen seen;
        seen.watch(whole);
        EXPECT_EQ(linesearch::FindDown(list, -1, u"no such text", &whole), -1);
        EXPECT_EQ(whole.Total(), static_cast<int64_t>(count));
        EXPECT_GT(seen.fractions.size(), 1u);
        EXPECT_GT(*std::max_element(seen.fractions.begin(), seen.fractions.end()), 0.8);
    }
}

TEST(ProgressLines, FractionRunsThroughStages) {
    Progress p(200);
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.0);
    EXPECT_FALSE(p.Step(50));
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.25);
    p.SetStage(1, 2);
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.5);
    EXPECT_FALSE(p.Advance(100));
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.75);
    EXPECT_FALSE(p.Step(500)); // past the total: the whole of the stage
    EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
    p.Cancel();
    EXPECT_TRUE(p.Step(0));
    EXPECT_TRUE(p.IsCancelled());

    // New progress objects start with the default hook.
    int calls = 0;
    Progress::SetDefaultStepHook([&](Progress&) { ++calls; });
    Progress hooked;
    Progress::SetDefaultStepHook({});
    Progress plain;
    hooked.Step(1);
    plain.Step(1);
    EXPECT_EQ(calls, 1);
}
