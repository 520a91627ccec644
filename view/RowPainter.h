// Drawing one row's text: the row number as a run of its own, so that it
// reads as a number whatever script the line is in; then the line from the
// horizontal offset on until the row is full, each byte that did not decode
// and each control character as a small box holding its value in hex, in a
// colour of its own.
#pragma once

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
              const QColor& ByteColour, int Right);

private:
    // Draws the number with its baseline at Baseline from x = 0; returns its width.
    qreal drawNumber(std::u16string_view Number, qreal Baseline);
    // Draws the box of a byte or a control character's code from x = X on the row whose top is Top.
    void drawByte(unsigned Byte, qreal X, int Top, const QColor& Colour);

    QPainter& m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;
    QFont m_byteFont;
    // The window's font with the colour emoji font first, for runs of emoji.
    QFont m_emojiFont;
    qreal m_narrowest = 1;
    qreal m_ascent = 0;
    qreal m_height = 0;
    qreal m_byteWidth = 0;
    // The glyphs of "0123456789 :" in the window's own font.
    QRawFont m_numberFont;
    QList<quint32> m_numberGlyphs;
    QList<QPointF> m_numberAdvances;
    // The glyphs of the hex digits in the bytes' smaller font.
    QRawFont m_hexFont;
    QList<quint32> m_hexGlyphs;
    QList<QPointF> m_hexAdvances;
};

} // namespace rowsmith
