// A laid-out part of the one-line box's text: the units from Start, Length
// of them, with the input method's preedit text in place when the caret is
// among them. A unit shown as a box with its code stands in the layout as a
// blank as wide as the box, which is drawn over it.
#pragma once

#include <QList>
#include <QTextLayout>

#include <algorithm>

namespace rowsmith {

struct TextPiece {
    // A unit shown as a box: its text position, and the code the box holds.
    struct Box {
        qsizetype At = 0;
        int Code = 0;
    };

    qsizetype Start = 0;
    qsizetype Length = 0;
    int PreeditAt = -1; // where the preedit text stands in the layout, or -1
    int PreeditLength = 0;
    QTextLayout Layout;
    QTextLine Line;
    QList<Box> Boxes;

    // Text position P (within the piece) as a layout position: a position at
    // the caret stands before the preedit text, a later one after it.
    int toLayout(qsizetype P) const {
        int at = int(std::clamp<qsizetype>(P - Start, 0, Length));
        if (PreeditAt >= 0 && at > PreeditAt)
            at += PreeditLength;
        return at;
    }
    // Where the unit at text position P stands in the layout: after the
    // preedit text when the preedit stands before it.
    int unitInLayout(qsizetype P) const {
        const int at = int(P - Start);
        return PreeditAt >= 0 && at >= PreeditAt ? at + PreeditLength : at;
    }
    qsizetype fromLayout(int At) const {
        if (PreeditAt >= 0 && At > PreeditAt)
            At = std::max(PreeditAt, At - PreeditLength);
        return Start + At;
    }
};

} // namespace rowsmith
