/*
 * Sizes and draws a code box. The constructor scales the given font to three quarters, measures
 * the two- and four-digit widths in it, and caches the raw glyphs and advances of the sixteen hex
 * digits. Draw paints the tinted rounded box, then places those glyphs itself.
 */
#include "view/CodeBox.h"

#include "view/ShownText.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

namespace rowsmith {

CodeBox::CodeBox(const QFont& Font) {
    QFont small = Font;
    // A font set in pixels reports no point size, so its pixel size is scaled instead, kept at
    // least 1.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.75);
    else
        small.setPixelSize(std::max(1, static_cast<int>(small.pixelSize() * 0.75)));
    const QFontMetricsF metrics(small);
    m_twoDigits = metrics.horizontalAdvance(QStringLiteral("FF")) + 8;
    m_fourDigits = metrics.horizontalAdvance(QStringLiteral("FFFF")) + 8;
    m_hexFont = QRawFont::fromFont(small);
    if (m_hexFont.isValid()) {
        m_hexGlyphs = m_hexFont.glyphIndexesForString(QStringLiteral("0123456789ABCDEF"));
        m_hexAdvances = m_hexFont.advancesForGlyphIndexes(m_hexGlyphs);
        // A glyph index of 0 marks a digit the font lacks; the raw font is cleared so Draw paints
        // only the box.
        if (m_hexGlyphs.size() != 16 || m_hexGlyphs.contains(0))
            m_hexFont = QRawFont();
    }
}

qreal CodeBox::Width(int Code) const {
    return showntext::BoxDigits(Code) == 2 ? m_twoDigits : m_fourDigits;
}

void CodeBox::Draw(QPainter& Painter, int Code, qreal X, qreal Top, qreal Height,
                   const QColor& Colour) const {
    const QRectF box(X + 1, Top + 1, Width(Code) - 2, Height - 2);
    QColor tint = Colour;
    tint.setAlpha(40);
    Painter.setPen(Colour);
    Painter.setBrush(tint);
    Painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (!m_hexFont.isValid())
        return;
    // The digits straight from the font's glyphs: no shaping.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal width = 0;
    // For Code 0x1A with two digits, shift 4 gives digit 1 and shift 0 gives A, each placed at the
    // running width.
    for (int shift = (showntext::BoxDigits(Code) - 1) * 4; shift >= 0; shift -= 4) {
        const int digit = (Code >> shift) & 15;
        glyphs.append(m_hexGlyphs[digit]);
        positions.append(QPointF(width, 0));
        width += m_hexAdvances[digit].x();
    }
    // Puts the baseline half of (ascent minus descent) below the box centre, so the digits sit
    // vertically centred.
    const QPointF origin(box.center().x() - width / 2,
                         box.center().y() + (m_hexFont.ascent() - m_hexFont.descent()) / 2);
    QGlyphRun run;
    run.setRawFont(m_hexFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    Painter.drawGlyphRun(origin, run);
}

} // namespace rowsmith
