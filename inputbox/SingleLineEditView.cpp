// What the one-line box shows: the part of the text in view, laid out with
// the input method's preedit text in place, where it scrolls to, and how it
// is painted. Only the part in view is laid out, so a line of ten million
// characters scrolls and paints as quickly as a short one.
#include "inputbox/SingleLineEdit.h"

#include "inputbox/LineScroll.h"
#include "inputbox/TextPiece.h"
#include "view/CodeBox.h"
#include "view/ShownText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace rowsmith {

namespace {

// Units laid out at first to fill the view, and the most a view lays out
// (a run of zero-width characters could otherwise take the whole text).
constexpr qsizetype kChunk = 256;
constexpr qsizetype kMaxChunk = 16384;

// What a unit shown as a box stands in the layout as: a blank, which joins
// nothing and has room in every font.
constexpr QChar kBoxStandIn = QLatin1Char(' ');

qsizetype offPair(const QString& Text, qsizetype P) {
    return LineBuffer::OffPair(Text, P);
}

} // namespace

const CodeBox& SingleLineEdit::boxes() const {
    if (!m_boxes)
        m_boxes = std::make_unique<CodeBox>(font());
    return *m_boxes;
}

// The units that show as boxes with their code are what a layout would act
// on or hide (a line separator would end the line there, and nothing after
// it would show): each is laid out as a blank spaced out to the box's width,
// and the box is drawn over it.
std::unique_ptr<TextPiece> SingleLineEdit::layOut(qsizetype Start, qsizetype Length) const {
    auto piece = std::make_unique<TextPiece>();
    piece->Start = Start;
    piece->Length = Length;
    const QString& all = m_buffer.Text();
    const std::u16string_view units(reinterpret_cast<const char16_t*>(all.constData()), size_t(all.size()));
    QString text = all.mid(Start, Length);
    for (qsizetype i = 0; i < Length; ++i) {
        if (const int code = showntext::BoxedCode(units, size_t(Start + i)); code >= 0) {
            text[i] = kBoxStandIn;
            piece->Boxes.append({Start + i, code});
        }
    }
    piece->Layout.setText(text);
    piece->Layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    piece->Layout.setTextOption(option);
    piece->Layout.setCacheEnabled(true);
    const qsizetype cursor = m_buffer.Cursor();
    QList<QTextLayout::FormatRange> formats;
    if (!m_preedit.isEmpty() && cursor >= Start && cursor <= Start + Length) {
        piece->PreeditAt = int(cursor - Start);
        piece->PreeditLength = int(m_preedit.size());
        piece->Layout.setPreeditArea(piece->PreeditAt, m_preedit);
        for (const QInputMethodEvent::Attribute& a : m_preeditFormats) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                formats.append({piece->PreeditAt + a.start, a.length, format});
        }
    }
    if (!piece->Boxes.isEmpty()) {
        const qreal standIn = QFontMetricsF(font()).horizontalAdvance(kBoxStandIn);
        for (const TextPiece::Box& box : piece->Boxes) {
            QTextCharFormat wide;
            wide.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            wide.setFontLetterSpacing(boxes().Width(box.Code) - standIn);
            formats.append({piece->unitInLayout(box.At), 1, wide});
        }
    }
    if (!formats.isEmpty())
        piece->Layout.setFormats(formats);
    piece->Layout.beginLayout();
    piece->Line = piece->Layout.createLine();
    piece->Layout.endLayout();
    return piece;
}

// The piece from the first visible unit on that fills the view, and a little
// more, so that no cluster at the right edge is cut short.
const TextPiece& SingleLineEdit::view() const {
    if (m_view)
        return *m_view;
    const QString& text = m_buffer.Text();
    const qreal wanted = textRect().width() + m_viewShift + 4 * fontMetrics().height();
    const qsizetype left = text.size() - m_viewStart;
    for (qsizetype length = std::min(kChunk, left);; length = std::min(length * 4, left)) {
        qsizetype end = m_viewStart + length;
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        m_view = layOut(m_viewStart, end - m_viewStart);
        if (end >= text.size() || m_view->Line.naturalTextWidth() > wanted || length >= kMaxChunk)
            return *m_view;
    }
}

void SingleLineEdit::invalidateView() {
    m_view.reset();
}

void SingleLineEdit::showFrom(qsizetype Start, int Shift) {
    if (Start != m_viewStart || Shift != m_viewShift) {
        m_viewStart = Start;
        m_viewShift = Shift;
        m_view.reset();
    }
}

// Where the caret stands in a piece's layout: within the preedit text while
// there is one.
int SingleLineEdit::caretAt(const TextPiece& View) const {
    return View.toLayout(m_buffer.Cursor()) + (m_preedit.isEmpty() ? 0 : m_preeditCursor);
}

// The first unit of the view that shows the text up to End (and the whole
// preedit text, when the caret stands at End) with End at the right edge.
qsizetype SingleLineEdit::startToShowUpTo(qsizetype End) const {
    const int width = textRect().width() - 1;
    for (qsizetype back = kChunk;; back *= 4) {
        const qsizetype from = offPair(m_buffer.Text(), std::max<qsizetype>(0, End - back));
        const std::unique_ptr<TextPiece> piece = layOut(from, End - from);
        int endAt = piece->toLayout(End);
        if (piece->PreeditAt >= 0 && End == m_buffer.Cursor())
            endAt = piece->PreeditAt + piece->PreeditLength;
        const qreal right = piece->Line.cursorToX(endAt);
        if (right <= width) {
            if (from == 0 || back >= kMaxChunk)
                return from;
            continue;
        }
        int at = piece->Line.xToCursor(right - width, QTextLine::CursorOnCharacter);
        while (at < endAt && right - piece->Line.cursorToX(at) > width)
            at = piece->Layout.nextCursorPosition(at);
        return std::min(piece->fromLayout(at), End);
    }
}

void SingleLineEdit::ensureCaretVisible() {
    // The caret is drawn one pixel wide: its x must lie left of the width.
    const int room = textRect().width() - 1;
    const QString& text = m_buffer.Text();
    const qsizetype cursor = m_buffer.Cursor();
    if (!m_preedit.isEmpty())
        m_view.reset(); // the preedit text moves with the caret
    else
        showFrom(m_viewStart); // the view starts at a whole unit again
    if (m_viewStart > text.size())
        showFrom(text.size());
    if (room <= 0)
        return;
    if (!m_preedit.isEmpty()) {
        showPreedit(room);
    } else if (cursor < m_viewStart) {
        showFrom(cursor);
    } else {
        const TextPiece& v = view();
        const bool seen = cursor <= v.Start + v.Length && v.Line.cursorToX(caretAt(v)) <= room;
        if (!seen)
            showFrom(startToShowUpTo(cursor));
    }
    // No empty room at the right while text is hidden at the left.
    if (m_viewStart > 0 && m_viewShift == 0) {
        const TextPiece& v = view();
        if (v.Start + v.Length >= text.size() && v.Line.naturalTextWidth() < room)
            showFrom(std::min(m_viewStart, startToShowUpTo(text.size())));
    }
}

// While an input method composes, the view keeps the caret, the focused
// segment and the preedit text in sight as the scroll rules say, to the
// pixel: the preedit may be wider than the box, and the caret may stand at
// its start while the segment being converted lies to the right.
void SingleLineEdit::showPreedit(int Room) {
    const qsizetype cursor = m_buffer.Cursor();
    if (cursor < m_viewStart)
        showFrom(cursor);
    else if (cursor > view().Start + view().Length)
        showFrom(startToShowUpTo(cursor));
    const TextPiece& v = view();
    if (v.PreeditAt < 0)
        return;
    const auto leftOf = [&v](int At) { return int(std::floor(v.Line.cursorToX(At))); };
    const auto rightOf = [&v](int At) { return int(std::ceil(v.Line.cursorToX(At))); };
    linescroll::Sight sight;
    sight.Caret = rightOf(caretAt(v));
    sight.CaretShown = m_preeditCursorVisible;
    sight.PreeditLeft = leftOf(v.PreeditAt);
    sight.PreeditRight = rightOf(v.PreeditAt + v.PreeditLength);
    // The focused segment is the part the input method gives a background.
    int focusFrom = v.PreeditLength, focusTo = 0;
    for (const QInputMethodEvent::Attribute& a : m_preeditFormats) {
        const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        if (a.type == QInputMethodEvent::TextFormat && a.length > 0 &&
            format.background().style() != Qt::NoBrush) {
            focusFrom = std::min(focusFrom, std::max(a.start, 0));
            focusTo = std::max(focusTo, std::min(a.start + a.length, v.PreeditLength));
        }
    }
    if (focusFrom < focusTo) {
        sight.FocusLeft = leftOf(v.PreeditAt + focusFrom);
        sight.FocusRight = rightOf(v.PreeditAt + focusTo);
    }
    if (v.Start + v.Length >= m_buffer.Text().size())
        sight.End = int(std::ceil(v.Line.naturalTextWidth()));
    const int scroll = linescroll::ScrollToShow(sight, Room, m_viewShift);
    // The view starts at the last whole unit left of the new scroll, and never
    // after the caret, so that the preedit text stays in it.
    int at = std::min(v.Line.xToCursor(scroll, QTextLine::CursorOnCharacter), v.PreeditAt);
    int left = leftOf(at);
    if (at < 0 || left > scroll)
        at = left = 0;
    showFrom(v.fromLayout(at), scroll - left);
}

// The text position nearest to X (widget coordinates). Left of the view it
// lies in the hidden text before the view, as far in as X is out.
qsizetype SingleLineEdit::positionAt(int X) const {
    const int x = X - textRect().left() + m_viewShift;
    if (x < 0 && m_viewStart > 0) {
        const qsizetype from = offPair(m_buffer.Text(), std::max<qsizetype>(0, m_viewStart - kChunk));
        const std::unique_ptr<TextPiece> piece = layOut(from, m_viewStart - from);
        const qreal right = piece->Line.cursorToX(piece->toLayout(m_viewStart));
        return piece->fromLayout(piece->Line.xToCursor(right + x, QTextLine::CursorBetweenCharacters));
    }
    const TextPiece& v = view();
    return v.fromLayout(v.Line.xToCursor(x, QTextLine::CursorBetweenCharacters));
}

// The box of the character at Position, when it is in view (widget coordinates).
QRect SingleLineEdit::characterRect(qsizetype Position) const {
    const TextPiece& v = view();
    if (Position < v.Start || Position >= v.Start + v.Length)
        return QRect();
    const QRect r = textRect();
    const qreal left = v.Line.cursorToX(v.toLayout(Position));
    const qreal right = v.Line.cursorToX(v.toLayout(step(Position, Direction::Forward, Unit::Character)));
    return QRect(r.x() - m_viewShift + int(std::min(left, right)), textTop(r),
                 std::max(1, int(std::abs(right - left))), fontMetrics().height());
}

// The caret's box (widget coordinates), as input methods are told it.
QRect SingleLineEdit::caretRect() const {
    const QRect r = textRect();
    const TextPiece& v = view();
    const int x = r.x() - m_viewShift + int(v.Line.cursorToX(caretAt(v)));
    return QRect(x, textTop(r), 1, fontMetrics().height());
}

void SingleLineEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect r = textRect();
    painter.setClipRect(r);
    const TextPiece& v = view();
    const QPointF origin(r.x() - m_viewShift, textTop(r));
    QList<QTextLayout::FormatRange> selections;
    const qsizetype from = std::max(m_buffer.SelectionFrom(), v.Start);
    const qsizetype to = std::min(m_buffer.SelectionTo(), v.Start + v.Length);
    if (from < to) {
        QTextLayout::FormatRange selected;
        selected.start = v.toLayout(from);
        selected.length = v.toLayout(to) - selected.start;
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(selected);
    }
    painter.setPen(palette().color(QPalette::Text));
    v.Layout.draw(&painter, origin, selections, r);
    painter.save(); // the caret is drawn in the text's colour
    for (const TextPiece::Box& box : v.Boxes) {
        int at = v.unitInLayout(box.At);
        const qreal leading = v.Line.cursorToX(&at, QTextLine::Leading);
        at = v.unitInLayout(box.At);
        const qreal trailing = v.Line.cursorToX(&at, QTextLine::Trailing);
        const bool selected = box.At >= m_buffer.SelectionFrom() && box.At < m_buffer.SelectionTo();
        boxes().Draw(painter, box.Code, origin.x() + std::min(leading, trailing), origin.y(),
                     fontMetrics().height(),
                     palette().color(selected ? QPalette::HighlightedText : QPalette::Link));
    }
    painter.restore();
    const qsizetype cursor = m_buffer.Cursor();
    const bool caretInView = cursor >= v.Start && cursor <= v.Start + v.Length;
    if (hasFocus() && m_caretShown && caretInView && (m_preedit.isEmpty() || m_preeditCursorVisible))
        v.Layout.drawCursor(&painter, origin, caretAt(v),
                            style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

} // namespace rowsmith
