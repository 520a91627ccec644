#include "inputbox/LineScroll.h"

#include <algorithm>

namespace rowsmith::linescroll {

namespace {

// The least move from Scroll that shows Left..Right, when that fits in Room.
int bringIn(int Left, int Right, int Room, int Scroll) {
    if (Right - Left > Room)
        return Scroll;
    if (Right > Scroll + Room)
        Scroll = Right - Room;
    if (Left < Scroll)
        Scroll = Left;
    return Scroll;
}

} // namespace

int ScrollToShow(const Sight& Line, int Room, int Scroll) {
    Room = std::max(Room, 0);
    if (Line.End - Scroll < Room)
        Scroll = Line.End - Room;
    Scroll = std::max(Scroll, 0);
    // Each later rule wins over the ones before it.
    if (Line.PreeditRight > Line.PreeditLeft)
        Scroll = bringIn(Line.PreeditLeft, Line.PreeditRight, Room, Scroll);
    const bool focus = Line.FocusRight > Line.FocusLeft;
    if (focus && Line.FocusRight - Line.FocusLeft <= Room)
        Scroll = bringIn(Line.FocusLeft, Line.FocusRight, Room, Scroll);
    else if (focus) // nothing but the segment fills the box
        Scroll = std::clamp(Scroll, Line.FocusLeft, Line.FocusRight - Room);
    if (Line.CaretShown || !focus)
        Scroll = bringIn(Line.Caret, Line.Caret, Room, Scroll);
    return std::max(Scroll, 0);
}

} // namespace rowsmith::linescroll
