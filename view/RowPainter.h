// Drawing one row's text: the row number as a run of its own, so that it
// reads as a number whatever script the line is in; then the line from the
// horizontal offset on until the row is full, each unit that ShownText.h
// shows as a box (a byte that did not decode, a control character, a line
// or paragraph separator) as a small box holding its code in hex, in a
// colour of its own.
#pragma once

#include "view/CodeBox.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringList>

#include <cstddef>
#include <string_view>

class QPainter;

namespace rowsmith {

class RowPainter {
public:
    // At most this many units of a line are laid out for one row. A row of
    // characters that take no room (zero-width characters, long stacks of
    // combining marks) may never fill; this bounds what drawing it costs,
    // whatever the length of the line.
    static constexpr std::size_t kMaxUnits = 4096;

    // NarrowestAdvance: the narrowest advance of a printable character in
    // Font, which gives the first guess of how many units fill a row.
    RowPainter(QPainter& Painter, const QFont& Font, qreal NarrowestAdvance);

    // Draws Number from x = 0 and Text after it on the row whose top is Top,
    // until the text ends or lies well past Right. Text may be longer than
    // what shows; at most kMaxUnits of it are looked at.
    void Draw(int Top, std::u16string_view Number, std::u16string_view Text, const QColor& TextColour,
              const QColor& BoxColour, int Right);

private:
    // Draws the number with its baseline at Baseline from x = 0; returns its width.
    qreal drawNumber(std::u16string_view Number, qreal Baseline);

    QPainter& m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;
    // The window's font with the colour emoji font first, for runs of emoji.
    QFont m_emojiFont;
    CodeBox m_boxes;
    qreal m_narrowest = 1;
    qreal m_ascent = 0;
    qreal m_height = 0;
    // The glyphs of "0123456789 :" in the window's own font.
    QRawFont m_numberFont;
    QList<quint32> m_numberGlyphs;
    QList<QPointF> m_numberAdvances;
};

} // namespace rowsmith
