// Where a one-line box scrolls to while an input method composes. The box
// lays out its line from some point, x = 0 there, and shows the pixels from
// Scroll to Scroll + Room (a caret at Scroll + Room is still seen).
#pragma once

#include <climits>

namespace rowsmith::linescroll {

// No end in sight: more text follows what was laid out.
constexpr int kUnbounded = INT_MAX / 2;

// What ought to be in view, in pixels from where the line is laid out.
struct Sight {
    int Caret = 0;
    // Input methods hide the caret while they convert; a hidden caret counts
    // only when there is no focused segment.
    bool CaretShown = true;
    // The preedit text, where the input method composes; equal when there is none.
    int PreeditLeft = 0, PreeditRight = 0;
    // Its focused segment (the clause being converted); equal when there is none.
    int FocusLeft = 0, FocusRight = 0;
    // Where the laid-out text ends, preedit included.
    int End = kUnbounded;
};

// The scroll nearest to Scroll that shows, first to last in importance: the
// caret, the focused segment (as much of it as the box holds), and the whole
// preedit when it fits; and that leaves no empty room at the right while text
// is hidden at the left.
int ScrollToShow(const Sight& Line, int Room, int Scroll);

} // namespace rowsmith::linescroll
