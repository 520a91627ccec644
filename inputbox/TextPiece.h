// A laid-out part of the one-line box's text: the units from Start, Length
// of them, with the input method's preedit text in place when the caret is
// among them.
#pragma once

#include <QTextLayout>

#include <algorithm>

namespace rowsmith {

struct TextPiece {
    qsizetype Start = 0;
    qsizetype Length = 0;
    int PreeditAt = -1; // where the preedit text stands in the layout, or -1
    int PreeditLength = 0;
    QTextLayout Layout;
    QTextLine Line;

    // Text position P (within the piece) as a layout position: a position at
    // the caret stands before the preedit text, a later one after it.
    int toLayout(qsizetype P) const {
        int at = int(std::clamp<qsizetype>(P - Start, 0, Length));
        if (PreeditAt >= 0 && at > PreeditAt)
            at += PreeditLength;
        return at;
    }
    qsizetype fromLayout(int At) const {
        if (PreeditAt >= 0 && At > PreeditAt)
            At = std::max(PreeditAt, At - PreeditLength);
        return Start + At;
    }
};

} // namespace rowsmith
