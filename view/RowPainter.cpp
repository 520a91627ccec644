#include "view/RowPainter.h"

#include "view/RowModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// One stretch of a row as laid out: characters, or a byte that did not decode.
struct Piece {
    std::unique_ptr<QTextLayout> Layout; // null for a byte
    unsigned Byte = 0;
    qreal Width = 0;
};

// Lays out Text as one line, left to right, never wrapped.
std::unique_ptr<QTextLayout> layOut(std::u16string_view Text, const QFont& Font, qreal& Width) {
    auto layout = std::make_unique<QTextLayout>(
        QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())), Font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    Width = line.isValid() ? line.horizontalAdvance() : 0;
    return layout;
}

// The first Count units of Text, a surrogate pair at the cut kept whole.
std::u16string_view cut(std::u16string_view Text, std::size_t Count) {
    if (Count >= Text.size())
        return Text;
    if (Count > 0 && Text[Count - 1] >= 0xD800 && Text[Count - 1] <= 0xDBFF && Text[Count] >= 0xDC00 &&
        Text[Count] <= 0xDFFF)
        ++Count;
    return Text.substr(0, Count);
}

} // namespace

RowPainter::RowPainter(QPainter& Painter, const QFont& Font, qreal NarrowestAdvance)
    : m_painter(Painter), m_font(Font), m_byteFont(Font), m_narrowest(std::max<qreal>(NarrowestAdvance, 1)) {
    const QFontMetricsF metrics(m_font);
    m_ascent = metrics.ascent();
    m_height = metrics.height();
    // The byte's value in small hex digits, in a tinted box a little apart
    // from its neighbours.
    if (m_byteFont.pointSizeF() > 0)
        m_byteFont.setPointSizeF(m_byteFont.pointSizeF() * 0.75);
    else
        m_byteFont.setPixelSize(std::max(1, static_cast<int>(m_byteFont.pixelSize() * 0.75)));
    m_byteWidth = QFontMetricsF(m_byteFont).horizontalAdvance(QStringLiteral("FF")) + 8;
}

void RowPainter::Draw(int Top, std::u16string_view Number, std::u16string_view Text, const QColor& TextColour,
                      const QColor& ByteColour, int Right) {
    const qreal baseline = Top + m_ascent;
    // Text is placed on the primary font's baseline, whatever the fonts a
    // line falls back on.
    const auto drawLayout = [&](QTextLayout& Layout, qreal X) {
        const QTextLine line = Layout.lineAt(0);
        Layout.draw(&m_painter, QPointF(X, baseline - line.ascent()));
    };

    m_painter.setPen(TextColour);
    qreal x = 0;
    {
        qreal width = 0;
        const auto number = layOut(Number, m_font, width);
        drawLayout(*number, 0);
        x = width;
    }
    Text = Text.substr(0, std::min(Text.size(), kMaxUnits));
    if (Text.empty())
        return;

    // Lay out a guess of what fills the row, and twice as much while it does
    // not: characters can take no room at all, and a byte takes a box. The
    // part past the right edge, some of which is laid out, lies under the
    // vertical scroll bar; a little room to spare there keeps a character
    // cut off by the guess out of sight.
    const qreal wanted = std::max<qreal>(Right - x, 0) + 2 * m_height;
    std::size_t count = static_cast<std::size_t>(std::ceil(wanted / m_narrowest)) + 16;
    std::vector<Piece> pieces;
    for (;;) {
        const std::u16string_view part = cut(Text, count);
        pieces.clear();
        qreal width = 0;
        for (const rowmodel::TextRun& run : rowmodel::SplitRuns(part)) {
            Piece piece;
            if (run.Kind == rowmodel::RunKind::Byte) {
                piece.Byte = static_cast<unsigned>(part[run.Start] - 0xDC00);
                piece.Width = m_byteWidth;
            } else {
                piece.Layout = layOut(part.substr(run.Start, run.Length), m_font, piece.Width);
            }
            width += piece.Width;
            pieces.push_back(std::move(piece));
        }
        if (width >= wanted || part.size() == Text.size())
            break;
        count *= 2;
    }

    const qreal end = Right + 2 * m_height;
    for (Piece& piece : pieces) {
        if (x >= end)
            break;
        if (piece.Layout) {
            drawLayout(*piece.Layout, x);
        } else {
            const QRectF box(x + 1, Top + 1, m_byteWidth - 2, m_height - 2);
            QColor tint = ByteColour;
            tint.setAlpha(40);
            m_painter.save();
            m_painter.setPen(ByteColour);
            m_painter.setBrush(tint);
            m_painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            m_painter.setFont(m_byteFont);
            m_painter.drawText(box, Qt::AlignCenter,
                               QStringLiteral("%1").arg(piece.Byte, 2, 16, QLatin1Char('0')).toUpper());
            m_painter.restore();
        }
        x += piece.Width;
    }
}
