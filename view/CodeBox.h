// A unit shown as a small box holding its code in hex (which units, and with
// how many digits, is in ShownText.h), drawn the same on the rows and in the
// input box: the digits in a smaller font, centred in a tinted, rounded box
// a little apart from its neighbours.
#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>

class QColor;
class QPainter;

namespace rowsmith {

class CodeBox {
public:
    // Font: the font of the text the boxes stand in.
    explicit CodeBox(const QFont& Font);

    // The room the box of Code takes.
    qreal Width(int Code) const;
    // Draws the box of Code from x = X, on a line of text whose top is Top
    // and that is Height high.
    void Draw(QPainter& Painter, int Code, qreal X, qreal Top, qreal Height, const QColor& Colour) const;

private:
    qreal m_twoDigits = 0;
    qreal m_fourDigits = 0;
    // The glyphs of the hex digits in the smaller font.
    QRawFont m_hexFont;
    QList<quint32> m_hexGlyphs;
    QList<QPointF> m_hexAdvances;
};

} // namespace rowsmith
