#include "view/clsLongScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

using namespace rowsmith;

namespace {

// A bar like the real one: 16-bit position and maximum, minimum 0, and a
// change notification raised before a write returns whenever the position
// moves (also when a smaller maximum pulls it down).
class FakeBar : public ScrollBar16 {
public:
    int16_t max = 32767;
    int16_t pos = 0;
    int positionWrites = 0;
    std::function<void()> onChange;

    int16_t GetMaximum() const override { return max; }
    void SetMaximum(int16_t NewValue) override {
        EXPECT_GE(NewValue, 0);
        max = NewValue;
        if (pos > max)
            move(max);
    }
    int16_t GetPosition() const override { return pos; }
    void SetPosition(int16_t NewValue) override {
        ++positionWrites;
        EXPECT_GE(NewValue, 0) << "position below the range";
        EXPECT_LE(NewValue, max) << "position above the range";
        move(NewValue);
    }
    // A move by the user.
    void move(int16_t NewValue) {
        if (NewValue == pos)
            return;
        pos = NewValue;
        if (onChange)
            onChange();
    }
};

struct Bound {
    FakeBar bar;
    clsLongScroll scroll;
    Bound() { scroll.ScrollBar(&bar); }
};

} // namespace

TEST(clsLongScroll, StartsEmptyAndUpdateBeforeMaxGivesZero) {
    Bound b;
    EXPECT_EQ(b.scroll.Max(), 0);
    EXPECT_EQ(b.scroll.Value(), 0);
    b.bar.pos = 1234; // the bar still has its designed maximum 32767
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 0);
}

TEST(clsLongScroll, IdentityUpToBarLimit) {
    for (int32_t max : {1, 1000, 32766, 32767}) {
        SCOPED_TRACE(max);
        Bound b;
        b.scroll.Max(max);
        EXPECT_EQ(b.bar.max, max);
        for (int32_t v : {0, 1, max / 2, max - 1, max}) {
            b.scroll.Value(v);
            EXPECT_EQ(b.bar.pos, v);
            EXPECT_EQ(b.scroll.Value(), v);
            EXPECT_EQ(b.scroll.ToIntValue(static_cast<int32_t>(v)), v);
            EXPECT_EQ(b.scroll.ToLongValue(static_cast<int16_t>(v)), v);
        }
        b.bar.move(static_cast<int16_t>(max / 3));
        b.scroll.Update();
        EXPECT_EQ(b.scroll.Value(), max / 3);
    }
}

TEST(clsLongScroll, LossyAboveBarLimit) {
    // Expected values worked out independently: floor((32767 / Max) * v) and
    // floor((Max / 32767) * p) in double precision.
    struct Case {
        int32_t max;
        int32_t longValue;
        int16_t intValue;
    };
    for (const Case& c : {Case{32768, 1, 0}, Case{32768, 16384, 16383}, Case{32768, 32768, 32767},
                          Case{100000, 1, 0}, Case{100000, 50000, 16383}, Case{100000, 99999, 32766},
                          Case{100000, 100000, 32767}, Case{1000000, 1000000, 32766}}) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.longValue);
        Bound b;
        b.scroll.Max(c.max);
        EXPECT_EQ(b.bar.max, 32767);
        EXPECT_EQ(b.scroll.Max(), c.max);
        EXPECT_EQ(b.scroll.ToIntValue(c.longValue), c.intValue);
    }
    struct Back {
        int32_t max;
        int16_t intValue;
        int32_t longValue;
    };
    for (const Back& c : {Back{32768, 1, 1}, Back{32768, 32767, 32768}, Back{100000, 1, 3},
                          Back{100000, 16383, 49998}, Back{100000, 32766, 99996}, Back{1000000, 1, 30}}) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.intValue);
        Bound b;
        b.scroll.Max(c.max);
        EXPECT_EQ(b.scroll.ToLongValue(c.intValue), c.longValue);
    }
}

TEST(clsLongScroll, WriteThenUpdateKeepsWrittenValueUntilBarMoves) {
    Bound b;
    b.scroll.Max(100000);
    b.scroll.Value(50001); // maps to 16383, which maps back to 49998
    EXPECT_EQ(b.bar.pos, 16383);
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 50001);
    // Arrow clicks move the bar by 1 and the view by about Max / 32767 lines.
    b.bar.move(16385);
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 50004);
    // Back one step: 16384 is still what 50004 maps to, so nothing changes...
    b.bar.move(16384);
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 50004);
    // ...and one more lands below the value first written.
    b.bar.move(16383);
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 49998);
}

TEST(clsLongScroll, MaxZeroNeverMovesBarButStoresValue) {
    Bound b;
    b.bar.pos = 0;
    b.scroll.Max(0);
    EXPECT_EQ(b.bar.max, 0);
    for (int32_t v : {0, 1, 5, -3, 2147483647}) {
        b.scroll.Value(v);
        EXPECT_EQ(b.bar.pos, 0);
        EXPECT_EQ(b.scroll.Value(), v);
        EXPECT_EQ(b.scroll.ToIntValue(v), 0);
    }
    EXPECT_EQ(b.bar.positionWrites, 0);
}

TEST(clsLongScroll, WriteOfShownValueDoesNotTouchBar) {
    Bound b;
    b.scroll.Max(100);
    b.scroll.Value(40);
    const int writes = b.bar.positionWrites;
    b.scroll.Value(40);
    EXPECT_EQ(b.bar.positionWrites, writes);
    EXPECT_EQ(b.scroll.Value(), 40);
}

TEST(clsLongScroll, ValueWriteRunsNotificationBeforeStoring) {
    Bound b;
    b.scroll.Max(100000);
    b.scroll.Value(1000);
    std::vector<int32_t> seenInside;
    b.bar.onChange = [&] {
        b.scroll.Update();
        seenInside.push_back(b.scroll.Value());
    };
    b.scroll.Value(50001);
    // Inside: Update compared the new position with the old value's mapping and
    // took the position's mapping; afterwards the exact value is stored.
    ASSERT_EQ(seenInside.size(), 1u);
    EXPECT_EQ(seenInside[0], 49998);
    EXPECT_EQ(b.scroll.Value(), 50001);
}

// A new maximum is stored before the bar is given it, so that the change
// notification of a bar pulled down into a smaller range maps its position
// with the new range. Then Value is held within 0..Max (a shorter file
// opened while scrolled to the end, an emptied list) and the bar shows it,
// also where the mapping changed with the range.
TEST(clsLongScroll, NewMaxHoldsValueInRangeAndBarShowsIt) {
    struct Case {
        const char* name;
        int32_t oldMax, value, newMax, valueAfter;
    };
    const Case cases[] = {
        {"smaller, scrolled past the new end", 999, 990, 99, 99},
        {"smaller, within the new range", 999, 50, 99, 50},
        {"smaller by one, at the end", 1000, 1000, 999, 999},
        {"emptied", 999, 990, 0, 0},
        {"from empty to longer", 0, 990, 999, 990},
        {"past the bar's limit", 1000, 500, 100000, 500},
        {"back under the bar's limit", 100000, 90000, 40000, 40000},
        {"far past the end", 100000, INT32_MAX, 100, 100},
        {"above the top", 100, -5, 100, 0},
        {"same", 500, 250, 500, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b;
        b.scroll.Max(c.oldMax);
        b.scroll.Value(c.value);
        std::vector<int32_t> maxInside;
        b.bar.onChange = [&] {
            maxInside.push_back(b.scroll.Max());
            b.scroll.Update();
        };
        b.scroll.Max(c.newMax);
        for (const int32_t m : maxInside)
            EXPECT_EQ(m, c.newMax) << "the notification mapped with the old range";
        EXPECT_EQ(b.scroll.Max(), c.newMax);
        EXPECT_EQ(b.bar.max, std::clamp(c.newMax, 0, 32767));
        EXPECT_EQ(b.scroll.Value(), c.valueAfter);
        EXPECT_EQ(b.bar.pos, b.scroll.ToIntValue(c.valueAfter));
    }
}

TEST(clsLongScroll, RequestOutsideRangeGoesToNearestEndOfBar) {
    // A first line past Max (a selection beyond the end, or one row too few)
    // puts the bar at its end without overflowing it, and the view shows the
    // line asked for until the bar is moved.
    struct Case {
        int32_t max;
        int32_t value;
        int16_t barPos;
    };
    for (const Case& c : {Case{100, 101, 100}, Case{100, 5000, 100}, Case{100, 2147483647, 100},
                          Case{32767, 40000, 32767}, Case{100000, 100001, 32767},
                          Case{100000, 2147483647, 32767}, Case{100, -1, 0}, Case{100000, -50, 0}}) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.value);
        Bound b;
        b.scroll.Max(c.max);
        b.scroll.Value(c.max / 2);
        b.scroll.Value(c.value);
        EXPECT_EQ(b.bar.pos, c.barPos);
        EXPECT_EQ(b.scroll.Value(), c.value);
    }
    // The next move of the bar brings the value back into the range.
    Bound b;
    b.scroll.Max(100);
    b.scroll.Value(150);
    b.bar.move(99);
    b.scroll.Update();
    EXPECT_EQ(b.scroll.Value(), 99);
}

TEST(clsLongScroll, NoBarMeansNoMapping) {
    clsLongScroll s;
    s.Max(500);
    s.Value(20);
    s.Update();
    EXPECT_EQ(s.Value(), 20);
    EXPECT_EQ(s.ToIntValue(20), 0);
}

// The wheel moves Value by lines of the document, held to 0..Max, whatever
// the bar's step; the bar follows with the position of the new line, and
// its change notification finds Value already there.
TEST(clsLongScroll, ScrollMovesByLines) {
    using R = clsLongScroll::ScrollResult;
    struct Case {
        int32_t max, from;
        int64_t lines;
        int32_t to;
        R result;
    };
    const Case cases[] = {
        {9, 0, 3, 3, R::BarMoved},
        {9, 8, 3, 9, R::BarMoved},
        {9, 9, 3, 9, R::Unchanged},
        {9, 2, -3, 0, R::BarMoved},
        {9, 0, -3, 0, R::Unchanged},
        {0, 0, 3, 0, R::Unchanged},
        {1800000, 900000, 3, 900003, R::ValueOnly},   // within one step of the bar
        {1800000, 899974, -3, 899971, R::BarMoved},   // across a step
        {1800000, 1799999, 3, 1800000, R::ValueOnly}, // Max maps one below the bar's end
        {1800000, 500, -1000000000, 0, R::BarMoved},
        {INT32_MAX - 1, INT32_MAX - 100001, int64_t(1) << 40, INT32_MAX - 1, R::BarMoved},
        {9, 20, -3, 9, R::ValueOnly}, // a first line past Max comes back into range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.from << " " << c.lines);
        Bound b;
        b.scroll.Max(c.max);
        b.scroll.Value(c.from);
        int notifications = 0;
        int32_t seen = -1;
        b.bar.onChange = [&] {
            ++notifications;
            b.scroll.Update();
            seen = b.scroll.Value();
        };
        b.bar.positionWrites = 0;
        EXPECT_EQ(b.scroll.Scroll(c.lines), c.result);
        EXPECT_EQ(b.scroll.Value(), c.to);
        EXPECT_EQ(b.bar.pos, std::clamp<int16_t>(b.scroll.ToIntValue(c.to), 0, b.bar.max));
        EXPECT_EQ(notifications, c.result == R::BarMoved ? 1 : 0);
        if (notifications) {
            EXPECT_EQ(seen, c.to); // the repaint inside the notification shows the new line
        }
    }
}

TEST(clsLongScroll, ScrollWithoutBar) {
    clsLongScroll scroll;
    scroll.Max(100);
    EXPECT_EQ(scroll.Scroll(3), clsLongScroll::ScrollResult::ValueOnly);
    EXPECT_EQ(scroll.Value(), 3);
}

// Notches, fractions of notches and pixels add up to whole steps, toward
// zero; what is left waits for the next event the same way and is dropped
// when the direction turns.
TEST(WheelSteps, AddsUpToWholeSteps) {
    struct Event {
        int32_t angle, pixels; // pixels when angle is 0
        int64_t steps;
    };
    struct Case {
        const char* name;
        int32_t stepsPerNotch, pixelsPerStep;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"notches", 3, 16, {{120, 0, 3}, {-120, 0, -3}, {360, 0, 9}}},
        {"half notches", 3, 16, {{60, 0, 1}, {60, 0, 2}, {60, 0, 1}, {60, 0, 2}}},
        {"eighths", 3, 16, {{15, 0, 0}, {15, 0, 0}, {15, 0, 1}, {15, 0, 0}, {60, 0, 2}}},
        {"turn drops the rest", 3, 16, {{60, 0, 1}, {-60, 0, -1}, {-60, 0, -2}}},
        {"one line a notch", 1, 16, {{119, 0, 0}, {1, 0, 1}}},
        {"no lines a notch", 0, 16, {{120, 0, 0}}},
        {"pixels", 3, 16, {{0, 10, 0}, {0, 10, 1}, {0, 12, 1}, {0, 32, 2}, {0, -8, 0}, {0, -8, -1}}},
        {"pixels, large", 3, 16, {{0, -1000, -62}, {0, -8, -1}}},
        {"pixels, no height", 3, 0, {{0, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelSteps steps;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            const int64_t got = e.angle != 0 ? steps.AddAngle(e.angle, c.stepsPerNotch)
                                             : steps.AddPixels(e.pixels, c.pixelsPerStep);
            EXPECT_EQ(got, e.steps) << "event " << i;
        }
    }
}
