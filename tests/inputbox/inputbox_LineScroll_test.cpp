// Where the one-line box scrolls while an input method composes: the caret,
// the focused segment and the preedit text in view, moving as little as it can.
#include "inputbox/LineScroll.h"

#include <gtest/gtest.h>

using namespace rowsmith::linescroll;

namespace {

constexpr int kRoom = 100;

struct Case {
    const char* Name;
    Sight Line;
    int Scroll;
    int Expected;
    int Room = kRoom;
};

// Sight{Caret, CaretShown, PreeditLeft, PreeditRight, FocusLeft, FocusRight, End}
const Case kCases[] = {
    {"caret in view stays", {50, true, 0, 0, 0, 0, kUnbounded}, 0, 0},
    {"caret right of the view comes to the right edge", {250, true, 0, 0, 0, 0, kUnbounded}, 0, 150},
    {"caret left of the view comes to the left edge", {20, true, 0, 0, 0, 0, kUnbounded}, 100, 20},
    {"a caret at the right edge is seen", {100, true, 0, 0, 0, 0, kUnbounded}, 0, 0},
    // About 26 kana typed and not converted: wider than the box.
    {"preedit wider than the box shows its end and the caret", {300, true, 0, 300, 0, 0, 300}, 0, 200},
    {"preedit wider than the box, caret inside it", {150, true, 0, 300, 0, 0, 300}, 0, 50},
    // End of a long line, then a converted word: the caret at its start.
    {"converted segment at the right edge comes in", {500, true, 500, 540, 500, 540, 540}, 400, 440},
    {"converted segment seen stays", {500, true, 500, 540, 500, 540, 540}, 440, 440},
    {"whole preedit comes in when it fits", {80, true, 80, 160, 0, 0, kUnbounded}, 0, 60},
    {"second clause focused, all of it fits", {0, true, 0, 95, 40, 95, 95}, 0, 0},
    {"second clause focused beyond the box, caret at the start",
     {0, false, 0, 240, 150, 240, kUnbounded},
     0,
     140},
    {"a shown caret wins over the segment", {0, true, 0, 240, 150, 240, kUnbounded}, 0, 0},
    {"segment wider than the box fills it", {120, false, 0, 400, 120, 350, kUnbounded}, 0, 120},
    {"segment wider than the box, already filling it", {120, false, 0, 400, 120, 350, kUnbounded}, 200, 200},
    {"preedit shrank: no empty room at the right", {150, true, 100, 150, 0, 0, 150}, 100, 50},
    {"text narrower than the box scrolls back to 0", {60, true, 40, 60, 0, 0, 60}, 30, 0},
    {"a box with no room shows the caret at its edge", {50, true, 0, 0, 0, 0, kUnbounded}, 0, 50, 0},
};

} // namespace

TEST(LineScroll, ShowsCaretFocusedSegmentAndPreedit) {
    for (const Case& c : kCases) {
        EXPECT_EQ(ScrollToShow(c.Line, c.Room, c.Scroll), c.Expected) << c.Name;
    }
}

// Whatever the rules weigh, a shown caret ends in view and the scroll never
// goes below 0.
TEST(LineScroll, ShownCaretAlwaysEndsInView) {
    for (int caret = 0; caret <= 400; caret += 37)
        for (int scroll = 0; scroll <= 400; scroll += 41)
            for (int focus = 0; focus <= 300; focus += 60) {
                const Sight line{caret, true, 0, 400, focus, focus + 150, 400};
                const int s = ScrollToShow(line, kRoom, scroll);
                EXPECT_GE(s, 0);
                EXPECT_LE(s, caret);
                EXPECT_GE(s + kRoom, caret);
            }
}
