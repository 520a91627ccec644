#include "inputbox/SingleLineEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace rowsmith {

namespace {

// Units laid out at first to fill the view, and the most a view lays out
// (a run of zero-width characters could otherwise take the whole text).
constexpr qsizetype kChunk = 256;
constexpr qsizetype kMaxChunk = 16384;
// Caret moves look at a window of the text around the caret; it grows until
// the answer no longer lies on its edge, up to this size.
constexpr qsizetype kMaxWindow = qsizetype(1) << 20;
// Units on each side of the caret that input methods are told about.
constexpr qsizetype kSurrounding = 512;
// As the toolkit's line edit: room between the frame and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// The length of Text up to its first CR or LF.
qsizetype beforeLineBreak(QStringView Text) {
    const qsizetype lf = Text.indexOf(u'\n');
    const qsizetype cr = Text.left(lf < 0 ? Text.size() : lf).indexOf(u'\r');
    return cr >= 0 ? cr : lf >= 0 ? lf : Text.size();
}

// Position P moved off the middle of a surrogate pair, to the pair's start.
qsizetype offPair(const QString& Text, qsizetype P) {
    if (P > 0 && P < Text.size() && Text[P].isLowSurrogate() && Text[P - 1].isHighSurrogate())
        return P - 1;
    return P;
}

} // namespace

struct SingleLineEdit::Piece {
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

// What assistive technology sees: an editable text with its caret,
// selection and characters, read only when asked for.
class SingleLineEditAccessible : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit SingleLineEditAccessible(SingleLineEdit* Edit)
        : QAccessibleWidget(Edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (Type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text Kind) const override {
        return Kind == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(Kind);
    }
    void setText(QAccessible::Text Kind, const QString& Text) override {
        if (Kind == QAccessible::Value)
            edit()->replace(0, edit()->m_text.size(), edit()->acceptable(Text, edit()->m_text.size()),
                            SingleLineEdit::EditKind::Other);
        else
            QAccessibleWidget::setText(Kind, Text);
    }

    // QAccessibleTextInterface
    void selection(int Index, int* Start, int* End) const override {
        *Start = *End = 0;
        if (Index == 0 && edit()->hasSelectedText()) {
            *Start = offset(std::min(edit()->m_cursor, edit()->m_anchor));
            *End = offset(std::max(edit()->m_cursor, edit()->m_anchor));
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int Start, int End) override { edit()->setSelection(Start, End - Start); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int Start, int End) override { edit()->setSelection(Start, End - Start); }
    int cursorPosition() const override { return offset(edit()->m_cursor); }
    void setCursorPosition(int Position) override { edit()->setCursorPosition(Position); }
    QString text(int Start, int End) const override { return edit()->m_text.mid(Start, End - Start); }
    int characterCount() const override { return offset(edit()->m_text.size()); }
    QRect characterRect(int Offset) const override {
        const QRect r = edit()->characterRect(Offset);
        return r.isValid() ? QRect(edit()->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    int offsetAtPoint(const QPoint& Point) const override {
        return offset(edit()->positionAt(edit()->mapFromGlobal(Point).x()));
    }
    void scrollToSubstring(int Start, int) override { edit()->setCursorPosition(Start); }
    QString attributes(int Offset, int* Start, int* End) const override {
        *Start = *End = Offset;
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int Start, int End) override { replaceText(Start, End, QString()); }
    void insertText(int Offset, const QString& Text) override { replaceText(Offset, Offset, Text); }
    void replaceText(int Start, int End, const QString& Text) override {
        const qsizetype size = edit()->m_text.size();
        const qsizetype from = std::clamp<qsizetype>(Start, 0, size);
        const qsizetype to = std::clamp<qsizetype>(End, from, size);
        edit()->replace(from, to, edit()->acceptable(Text, to - from), SingleLineEdit::EditKind::Other);
    }

private:
    SingleLineEdit* edit() const { return static_cast<SingleLineEdit*>(widget()); }
    // Offsets are ints here; a text longer than that is told up to there.
    static int offset(qsizetype Position) { return int(std::min<qsizetype>(Position, INT_MAX)); }
};

namespace {

QAccessibleInterface* accessibleFor(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String(SingleLineEdit::staticMetaObject.className()) && Object &&
        Object->isWidgetType())
        return new SingleLineEditAccessible(static_cast<SingleLineEdit*>(Object));
    return nullptr;
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget* Parent) : QWidget(Parent) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&accessibleFor);
        return true;
    }();
    (void)accessibleInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

SingleLineEdit::~SingleLineEdit() = default;

// ---------------------------------------------------------------------------
// Text, caret and selection

void SingleLineEdit::setText(const QString& Text) {
    const QString old = m_text;
    m_text = Text.left(beforeLineBreak(Text));
    m_history.clear();
    m_undoAt = 0;
    m_merge = false;
    m_preedit.clear();
    m_cursor = m_anchor = m_text.size();
    m_viewStart = 0;
    changed();
    tellAssistiveTechnology(0, old, m_text);
}

void SingleLineEdit::setMaxLength(int Length) {
    m_maxLength = std::max(Length, 0);
}

void SingleLineEdit::setCursorPosition(qsizetype Position) {
    moveCursor(Position, Selecting::Clear);
}

QString SingleLineEdit::selectedText() const {
    const qsizetype from = std::min(m_cursor, m_anchor);
    return m_text.mid(from, std::max(m_cursor, m_anchor) - from);
}

void SingleLineEdit::setSelection(qsizetype Start, qsizetype Length) {
    const qsizetype size = m_text.size();
    m_anchor = offPair(m_text, std::clamp<qsizetype>(Start, 0, size));
    moveCursor(std::clamp<qsizetype>(Start + Length, 0, size), Selecting::Extend);
}

void SingleLineEdit::selectAll() {
    m_anchor = 0;
    moveCursor(m_text.size(), Selecting::Extend);
}

void SingleLineEdit::deselect() {
    moveCursor(m_cursor, Selecting::Clear);
}

void SingleLineEdit::moveCursor(qsizetype Position, Selecting How) {
    m_cursor = offPair(m_text, std::clamp<qsizetype>(Position, 0, m_text.size()));
    if (How == Selecting::Clear)
        m_anchor = m_cursor;
    m_merge = false;
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
    tellCaretMoved();
}

// The next or previous caret position by characters (a whole cluster, such
// as a letter with its accents or an emoji sequence) or by words, worked out
// on a window of the text around From.
qsizetype SingleLineEdit::step(qsizetype From, Direction Way, Unit By) const {
    const qsizetype size = m_text.size();
    const auto mode = By == Unit::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    for (qsizetype reach = 64;; reach *= 4) {
        const qsizetype a = offPair(m_text, std::max<qsizetype>(0, From - reach));
        qsizetype b = std::min(size, From + reach);
        if (b < size && m_text[b].isLowSurrogate())
            ++b;
        QTextLayout layout(m_text.mid(a, b - a));
        const int at = int(From - a);
        const qsizetype to = a + (Way == Direction::Forward ? layout.nextCursorPosition(at, mode)
                                                            : layout.previousCursorPosition(at, mode));
        // An answer on the window's edge may only be the edge.
        const bool onEdge = Way == Direction::Forward ? to == b && b < size : to == a && a > 0;
        if (!onEdge || reach >= kMaxWindow)
            return to;
    }
}

void SingleLineEdit::selectWordAt(qsizetype Position) {
    const qsizetype start = step(std::min(Position + 1, m_text.size()), Direction::Back, Unit::Word);
    qsizetype end = step(start, Direction::Forward, Unit::Word);
    while (end > Position && end > start && m_text[end - 1].isSpace())
        --end;
    m_anchor = start;
    moveCursor(end, Selecting::Extend);
}

// ---------------------------------------------------------------------------
// Editing

// What of Text may go in for Replaced units: up to its first line break, and
// no more than the length limit leaves room for (never half a surrogate pair).
QString SingleLineEdit::acceptable(const QString& Text, qsizetype Replaced) const {
    qsizetype keep = beforeLineBreak(Text);
    if (m_maxLength > 0) {
        const qsizetype room = std::max<qsizetype>(0, m_maxLength - (m_text.size() - Replaced));
        if (keep > room) {
            keep = room;
            if (keep > 0 && Text[keep - 1].isHighSurrogate() && Text[keep].isLowSurrogate())
                --keep;
        }
    }
    return keep == Text.size() ? Text : Text.left(keep);
}

void SingleLineEdit::replace(qsizetype From, qsizetype To, const QString& Text, EditKind Kind) {
    if (From == To && Text.isEmpty())
        return;
    const QString removed = m_text.mid(From, To - From);
    Edit* last = m_undoAt > 0 && m_undoAt == m_history.size() ? &m_history.back() : nullptr;
    const bool join = m_merge && last && Kind != EditKind::Other && last->Kind == Kind &&
                      ((Kind == EditKind::Typing && From == To && last->At + last->Inserted.size() == From) ||
                       (Kind == EditKind::DeletingBack && Text.isEmpty() && To == last->At) ||
                       (Kind == EditKind::DeletingForward && Text.isEmpty() && From == last->At));
    if (join && Kind == EditKind::Typing) {
        last->Inserted += Text;
    } else if (join && Kind == EditKind::DeletingBack) {
        last->At = From;
        last->Removed.prepend(removed);
    } else if (join) {
        last->Removed += removed;
    } else {
        m_history.resize(m_undoAt);
        m_history.push_back({From, removed, Text, m_cursor, m_anchor, Kind});
        m_undoAt = m_history.size();
    }
    m_text.replace(From, To - From, Text);
    m_cursor = m_anchor = From + Text.size();
    changed();
    tellAssistiveTechnology(From, removed, Text);
    m_merge = true;
}

void SingleLineEdit::replaceSelection(const QString& Text, EditKind Kind) {
    const qsizetype from = std::min(m_cursor, m_anchor);
    const qsizetype to = std::max(m_cursor, m_anchor);
    replace(from, to, acceptable(Text, to - from), Kind);
}

void SingleLineEdit::insert(const QString& Text) {
    replaceSelection(Text, EditKind::Other);
}

// Backspace takes one character (both halves of a pair); Delete a whole
// cluster; with a word unit, up to the next or previous word boundary.
void SingleLineEdit::deleteOrSelection(Direction Way, Unit By) {
    if (hasSelectedText()) {
        replaceSelection(QString(), EditKind::Other);
        return;
    }
    if (Way == Direction::Back) {
        qsizetype from = m_cursor;
        if (By == Unit::Word)
            from = step(m_cursor, Direction::Back, Unit::Word);
        else if (from > 0)
            from = offPair(m_text, from - 1);
        replace(from, m_cursor, QString(), By == Unit::Word ? EditKind::Other : EditKind::DeletingBack);
    } else {
        replace(m_cursor, step(m_cursor, Direction::Forward, By), QString(),
                By == Unit::Word ? EditKind::Other : EditKind::DeletingForward);
    }
}

void SingleLineEdit::undo() {
    if (!isUndoAvailable())
        return;
    const Edit& e = m_history[--m_undoAt];
    m_text.replace(e.At, e.Inserted.size(), e.Removed);
    m_cursor = std::min(e.CursorBefore, m_text.size());
    m_anchor = std::min(e.AnchorBefore, m_text.size());
    m_merge = false;
    changed();
    tellAssistiveTechnology(e.At, e.Inserted, e.Removed);
}

void SingleLineEdit::redo() {
    if (!isRedoAvailable())
        return;
    const Edit& e = m_history[m_undoAt++];
    m_text.replace(e.At, e.Removed.size(), e.Inserted);
    m_cursor = m_anchor = e.At + e.Inserted.size();
    m_merge = false;
    changed();
    tellAssistiveTechnology(e.At, e.Removed, e.Inserted);
}

void SingleLineEdit::cut() {
    if (!hasSelectedText())
        return;
    copy();
    replaceSelection(QString(), EditKind::Other);
}

void SingleLineEdit::copy() const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void SingleLineEdit::paste() {
    insert(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

// X11 offers the selected text to middle-button pastes elsewhere.
void SingleLineEdit::publishSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Screen readers hear of every change and caret move; without one connected
// this costs one test.
void SingleLineEdit::tellAssistiveTechnology(qsizetype At, const QString& Removed, const QString& Inserted) {
    if (!QAccessible::isActive())
        return;
    const int at = int(std::min<qsizetype>(At, INT_MAX));
    if (!Removed.isEmpty() && !Inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(this, at, Removed, Inserted);
        QAccessible::updateAccessibility(&event);
    } else if (!Removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, at, Removed);
        QAccessible::updateAccessibility(&event);
    } else if (!Inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, at, Inserted);
        QAccessible::updateAccessibility(&event);
    }
    tellCaretMoved();
}

void SingleLineEdit::tellCaretMoved() {
    if (!QAccessible::isActive())
        return;
    const auto offset = [](qsizetype P) { return int(std::min<qsizetype>(P, INT_MAX)); };
    if (hasSelectedText()) {
        QAccessibleTextSelectionEvent event(this, offset(std::min(m_cursor, m_anchor)),
                                            offset(std::max(m_cursor, m_anchor)));
        event.setCursorPosition(offset(m_cursor));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, offset(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
}

void SingleLineEdit::changed() {
    invalidateView();
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
}

// ---------------------------------------------------------------------------
// What is in view

void SingleLineEdit::initStyleOption(QStyleOptionFrame* Option) const {
    Option->initFrom(this);
    Option->rect = contentsRect();
    Option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, Option, this);
    Option->midLineWidth = 0;
    Option->state |= QStyle::State_Sunken;
    Option->features = QStyleOptionFrame::None;
}

QRect SingleLineEdit::textRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return r.adjusted(kHorizontalMargin, 0, -kHorizontalMargin, 0);
}

int SingleLineEdit::textTop(const QRect& Rect) const {
    return Rect.y() + (Rect.height() - fontMetrics().height() + 1) / 2;
}

std::unique_ptr<SingleLineEdit::Piece> SingleLineEdit::layOut(qsizetype Start, qsizetype Length) const {
    auto piece = std::make_unique<Piece>();
    piece->Start = Start;
    piece->Length = Length;
    piece->Layout.setText(m_text.mid(Start, Length));
    piece->Layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    piece->Layout.setTextOption(option);
    piece->Layout.setCacheEnabled(true);
    if (!m_preedit.isEmpty() && m_cursor >= Start && m_cursor <= Start + Length) {
        piece->PreeditAt = int(m_cursor - Start);
        piece->PreeditLength = int(m_preedit.size());
        piece->Layout.setPreeditArea(piece->PreeditAt, m_preedit);
        QList<QTextLayout::FormatRange> formats;
        for (const QInputMethodEvent::Attribute& a : m_preeditFormats) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                formats.append({piece->PreeditAt + a.start, a.length, format});
        }
        piece->Layout.setFormats(formats);
    }
    piece->Layout.beginLayout();
    piece->Line = piece->Layout.createLine();
    piece->Layout.endLayout();
    return piece;
}

// The piece from the first visible unit on that fills the view, and a little
// more, so that no cluster at the right edge is cut short.
const SingleLineEdit::Piece& SingleLineEdit::view() const {
    if (m_view)
        return *m_view;
    const qreal wanted = textRect().width() + 4 * fontMetrics().height();
    const qsizetype left = m_text.size() - m_viewStart;
    for (qsizetype length = std::min(kChunk, left);; length = std::min(length * 4, left)) {
        qsizetype end = m_viewStart + length;
        if (end < m_text.size() && m_text[end].isLowSurrogate())
            ++end;
        m_view = layOut(m_viewStart, end - m_viewStart);
        if (end >= m_text.size() || m_view->Line.naturalTextWidth() > wanted || length >= kMaxChunk)
            return *m_view;
    }
}

void SingleLineEdit::invalidateView() {
    m_view.reset();
}

// The first unit of the view that shows the text up to End (and the preedit
// text, when the caret stands at End) with End at the right edge.
qsizetype SingleLineEdit::startToShowUpTo(qsizetype End) const {
    const int width = textRect().width() - 1;
    for (qsizetype back = kChunk;; back *= 4) {
        const qsizetype from = offPair(m_text, std::max<qsizetype>(0, End - back));
        const std::unique_ptr<Piece> piece = layOut(from, End - from);
        int endAt = piece->toLayout(End);
        if (piece->PreeditAt >= 0 && End == m_cursor)
            endAt = piece->PreeditAt + m_preeditCursor;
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
    const auto showFrom = [this](qsizetype Start) {
        if (Start != m_viewStart) {
            m_viewStart = Start;
            m_view.reset();
        }
    };
    if (!m_preedit.isEmpty())
        m_view.reset(); // the preedit text moves with the caret
    showFrom(std::min(m_viewStart, m_text.size()));
    if (room <= 0)
        return;
    if (m_cursor < m_viewStart) {
        showFrom(m_cursor);
    } else {
        const Piece& v = view();
        bool seen = false;
        if (m_cursor <= v.Start + v.Length) {
            const int at = v.toLayout(m_cursor) + (m_preedit.isEmpty() ? 0 : m_preeditCursor);
            seen = v.Line.cursorToX(at) <= room;
        }
        if (!seen)
            showFrom(startToShowUpTo(m_cursor));
    }
    // No empty room at the right while text is hidden at the left.
    if (m_viewStart > 0) {
        const Piece& v = view();
        if (v.Start + v.Length >= m_text.size() && v.Line.naturalTextWidth() < room)
            showFrom(std::min(m_viewStart, startToShowUpTo(m_text.size())));
    }
}

// The text position nearest to X (widget coordinates). Left of the view it
// lies in the hidden text before the view, as far in as X is out.
qsizetype SingleLineEdit::positionAt(int X) const {
    const QRect r = textRect();
    if (X < r.left() && m_viewStart > 0) {
        const qsizetype from = offPair(m_text, std::max<qsizetype>(0, m_viewStart - kChunk));
        const std::unique_ptr<Piece> piece = layOut(from, m_viewStart - from);
        const qreal right = piece->Line.cursorToX(piece->toLayout(m_viewStart));
        return piece->fromLayout(
            piece->Line.xToCursor(right - (r.left() - X), QTextLine::CursorBetweenCharacters));
    }
    const Piece& v = view();
    return v.fromLayout(v.Line.xToCursor(X - r.left(), QTextLine::CursorBetweenCharacters));
}

// The box of the character at Position, when it is in view (widget coordinates).
QRect SingleLineEdit::characterRect(qsizetype Position) const {
    const Piece& v = view();
    if (Position < v.Start || Position >= v.Start + v.Length)
        return QRect();
    const QRect r = textRect();
    const qreal left = v.Line.cursorToX(v.toLayout(Position));
    const qreal right = v.Line.cursorToX(v.toLayout(step(Position, Direction::Forward, Unit::Character)));
    return QRect(r.x() + int(std::min(left, right)), textTop(r), std::max(1, int(std::abs(right - left))),
                 fontMetrics().height());
}

// ---------------------------------------------------------------------------
// Painting and size

QSize SingleLineEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    const int h = std::max(fm.height(), 14) + 2 * kVerticalMargin;
    const int w = fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize SingleLineEdit::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    const int h = fm.height() + 2 * kVerticalMargin;
    const int w = fm.maxWidth() + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

void SingleLineEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect r = textRect();
    painter.setClipRect(r);
    const Piece& v = view();
    const QPointF origin(r.x(), textTop(r));
    QList<QTextLayout::FormatRange> selections;
    const qsizetype from = std::max(std::min(m_cursor, m_anchor), v.Start);
    const qsizetype to = std::min(std::max(m_cursor, m_anchor), v.Start + v.Length);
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
    const bool caretInView = m_cursor >= v.Start && m_cursor <= v.Start + v.Length;
    if (hasFocus() && m_caretShown && caretInView && (m_preedit.isEmpty() || m_preeditCursorVisible))
        v.Layout.drawCursor(&painter, origin,
                            v.toLayout(m_cursor) + (m_preedit.isEmpty() ? 0 : m_preeditCursor),
                            style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

void SingleLineEdit::resizeEvent(QResizeEvent*) {
    invalidateView();
    ensureCaretVisible();
}

void SingleLineEdit::changeEvent(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        invalidateView();
        ensureCaretVisible();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(Event);
}

void SingleLineEdit::restartBlink() {
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void SingleLineEdit::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(Event);
        return;
    }
    m_caretShown = !m_caretShown;
    update();
}

void SingleLineEdit::focusInEvent(QFocusEvent* Event) {
    const Qt::FocusReason reason = Event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelectedText())
        selectAll();
    restartBlink();
    update();
    QWidget::focusInEvent(Event);
}

void SingleLineEdit::focusOutEvent(QFocusEvent* Event) {
    const Qt::FocusReason reason = Event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blink.stop();
    update();
    QWidget::focusOutEvent(Event);
}

// ---------------------------------------------------------------------------
// Keys

namespace {

// Text a key press types, as the toolkit's own text boxes take it.
bool typesText(const QKeyEvent* Event) {
    const QString text = Event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() ==
        QChar::Other_Format) // joiners and direction marks, typed with Ctrl+Shift on some systems
        return true;
    const Qt::KeyboardModifiers mods = Event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Ctrl+Y redoes too, whatever the platform's own binding.
bool isCtrlY(const QKeyEvent* Event) {
    return Event->key() == Qt::Key_Y && Event->modifiers() == Qt::ControlModifier;
}

using K = QKeySequence;
constexpr K::StandardKey kEditingKeys[] = {
    K::Undo,
    K::Redo,
    K::SelectAll,
    K::Copy,
    K::Paste,
    K::Cut,
    K::Delete,
    K::DeleteStartOfWord,
    K::DeleteEndOfWord,
    K::DeleteCompleteLine,
    K::MoveToNextChar,
    K::MoveToPreviousChar,
    K::SelectNextChar,
    K::SelectPreviousChar,
    K::MoveToNextWord,
    K::MoveToPreviousWord,
    K::SelectNextWord,
    K::SelectPreviousWord,
    K::MoveToStartOfLine,
    K::MoveToEndOfLine,
    K::MoveToStartOfBlock,
    K::MoveToEndOfBlock,
    K::MoveToStartOfDocument,
    K::MoveToEndOfDocument,
    K::SelectStartOfLine,
    K::SelectEndOfLine,
    K::SelectStartOfBlock,
    K::SelectEndOfBlock,
    K::SelectStartOfDocument,
    K::SelectEndOfDocument,
};

} // namespace

bool SingleLineEdit::event(QEvent* Event) {
    // Keys this box acts on are its own, whatever shortcut they might also be.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        bool mine = typesText(key) || isCtrlY(key) || key->key() == Qt::Key_Backspace;
        for (const K::StandardKey k : kEditingKeys)
            mine = mine || key->matches(k);
        if (mine) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(Event);
}

void SingleLineEdit::keyPressEvent(QKeyEvent* Event) {
    const qsizetype from = std::min(m_cursor, m_anchor);
    const qsizetype to = std::max(m_cursor, m_anchor);
    const qsizetype end = m_text.size();
    const auto is = [Event](K::StandardKey Key) { return Event->matches(Key); };
    if (is(K::Undo)) {
        undo();
    } else if (is(K::Redo) || isCtrlY(Event)) {
        redo();
    } else if (is(K::SelectAll)) {
        selectAll();
    } else if (is(K::Copy)) {
        copy();
    } else if (is(K::Paste)) {
        paste();
    } else if (is(K::Cut)) {
        cut();
    } else if (is(K::DeleteCompleteLine)) {
        selectAll();
        cut();
    } else if (is(K::DeleteStartOfWord)) {
        deleteOrSelection(Direction::Back, Unit::Word);
    } else if (is(K::DeleteEndOfWord)) {
        deleteOrSelection(Direction::Forward, Unit::Word);
    } else if (is(K::Delete)) {
        deleteOrSelection(Direction::Forward, Unit::Character);
    } else if (Event->key() == Qt::Key_Backspace &&
               !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        deleteOrSelection(Direction::Back, Unit::Character);
    } else if (is(K::MoveToNextChar)) {
        moveCursor(hasSelectedText() ? to : step(m_cursor, Direction::Forward, Unit::Character),
                   Selecting::Clear);
    } else if (is(K::MoveToPreviousChar)) {
        moveCursor(hasSelectedText() ? from : step(m_cursor, Direction::Back, Unit::Character),
                   Selecting::Clear);
    } else if (is(K::SelectNextChar)) {
        moveCursor(step(m_cursor, Direction::Forward, Unit::Character), Selecting::Extend);
    } else if (is(K::SelectPreviousChar)) {
        moveCursor(step(m_cursor, Direction::Back, Unit::Character), Selecting::Extend);
    } else if (is(K::MoveToNextWord)) {
        moveCursor(step(m_cursor, Direction::Forward, Unit::Word), Selecting::Clear);
    } else if (is(K::MoveToPreviousWord)) {
        moveCursor(step(m_cursor, Direction::Back, Unit::Word), Selecting::Clear);
    } else if (is(K::SelectNextWord)) {
        moveCursor(step(m_cursor, Direction::Forward, Unit::Word), Selecting::Extend);
    } else if (is(K::SelectPreviousWord)) {
        moveCursor(step(m_cursor, Direction::Back, Unit::Word), Selecting::Extend);
    } else if (is(K::MoveToStartOfLine) || is(K::MoveToStartOfBlock) || is(K::MoveToStartOfDocument)) {
        moveCursor(0, Selecting::Clear);
    } else if (is(K::MoveToEndOfLine) || is(K::MoveToEndOfBlock) || is(K::MoveToEndOfDocument)) {
        moveCursor(end, Selecting::Clear);
    } else if (is(K::SelectStartOfLine) || is(K::SelectStartOfBlock) || is(K::SelectStartOfDocument)) {
        moveCursor(0, Selecting::Extend);
    } else if (is(K::SelectEndOfLine) || is(K::SelectEndOfBlock) || is(K::SelectEndOfDocument)) {
        moveCursor(end, Selecting::Extend);
    } else if (typesText(Event)) {
        replaceSelection(Event->text(), EditKind::Typing);
    } else {
        // Enter, Esc and the rest belong to the dialog.
        Event->ignore();
        return;
    }
    if (hasSelectedText())
        publishSelection();
    Event->accept();
}

// ---------------------------------------------------------------------------
// Input methods

qsizetype SingleLineEdit::surroundingStart() const {
    return offPair(m_text, std::max<qsizetype>(0, m_cursor - kSurrounding));
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    const qsizetype base = surroundingStart();
    const bool commits = !Event->commitString().isEmpty() || Event->replacementLength() > 0;
    if ((commits || !Event->preeditString().isEmpty()) && hasSelectedText())
        replaceSelection(QString(), EditKind::Other);
    if (commits) {
        const qsizetype from = std::clamp<qsizetype>(m_cursor + Event->replacementStart(), 0, m_text.size());
        const qsizetype to = std::clamp<qsizetype>(from + Event->replacementLength(), from, m_text.size());
        replace(from, to, acceptable(Event->commitString(), to - from), EditKind::Typing);
    }
    const QString preedit = Event->preeditString();
    m_preedit = preedit.left(beforeLineBreak(preedit));
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorVisible = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& a : Event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
            m_preeditCursorVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            m_preeditFormats.append(a);
        } else if (a.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            // Positions in the surrounding text the input method was told about.
            m_anchor = offPair(m_text, std::clamp<qsizetype>(base + a.start, 0, m_text.size()));
            m_cursor = offPair(m_text, std::clamp<qsizetype>(base + a.start + a.length, 0, m_text.size()));
        }
    }
    m_merge = m_merge && commits;
    invalidateView();
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
    Event->accept();
}

QVariant SingleLineEdit::inputMethodQuery(Qt::InputMethodQuery Query) const {
    const qsizetype start = surroundingStart();
    qsizetype end = std::min(m_text.size(), m_cursor + kSurrounding);
    if (end < m_text.size() && m_text[end].isLowSurrogate())
        ++end;
    switch (Query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        const QRect r = textRect();
        const Piece& v = view();
        const int at = v.toLayout(m_cursor) + (m_preedit.isEmpty() ? 0 : m_preeditCursor);
        const int x = r.x() + int(v.Line.cursorToX(at));
        return QRect(x, textTop(r), 1, fontMetrics().height());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(m_cursor - start);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, start, end) - start);
    case Qt::ImSurroundingText:
        return m_text.mid(start, end - start);
    case Qt::ImTextBeforeCursor:
        return m_text.mid(start, m_cursor - start);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_cursor, end - m_cursor);
    case Qt::ImCurrentSelection: {
        const qsizetype from = std::clamp(std::min(m_cursor, m_anchor), start, end);
        return m_text.mid(from, std::clamp(std::max(m_cursor, m_anchor), start, end) - from);
    }
    case Qt::ImMaximumTextLength:
        return m_maxLength > 0 ? QVariant(m_maxLength) : QVariant();
    case Qt::ImAbsolutePosition:
        return QVariant(qlonglong(m_cursor));
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(Query);
    }
}

// ---------------------------------------------------------------------------
// Pointer and context menu

void SingleLineEdit::mousePressEvent(QMouseEvent* Event) {
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (Event->button() == Qt::RightButton)
        return; // the context menu follows
    const bool third =
        Event->button() == Qt::LeftButton && m_sinceDoubleClick.isValid() &&
        m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (Event->position().toPoint() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    m_sinceDoubleClick.invalidate();
    m_byWords = false;
    if (third) {
        selectAll();
        m_dragging = false;
        publishSelection();
        return;
    }
    const qsizetype at = positionAt(int(Event->position().x()));
    moveCursor(at, Event->modifiers() & Qt::ShiftModifier ? Selecting::Extend : Selecting::Clear);
    m_dragging = Event->button() == Qt::LeftButton;
}

void SingleLineEdit::mouseMoveEvent(QMouseEvent* Event) {
    if (!m_dragging || !(Event->buttons() & Qt::LeftButton))
        return;
    const qsizetype at = positionAt(int(Event->position().x()));
    if (!m_byWords) {
        moveCursor(at, Selecting::Extend);
        return;
    }
    // After a double-click the selection grows by whole words.
    if (at >= m_wordEnd) {
        m_anchor = m_wordStart;
        moveCursor(at > m_wordEnd ? step(at - 1, Direction::Forward, Unit::Word) : m_wordEnd,
                   Selecting::Extend);
    } else if (at < m_wordStart) {
        m_anchor = m_wordEnd;
        moveCursor(step(at + 1, Direction::Back, Unit::Word), Selecting::Extend);
    } else {
        m_anchor = m_wordStart;
        moveCursor(m_wordEnd, Selecting::Extend);
    }
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        m_dragging = false;
        publishSelection();
    } else if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void SingleLineEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        mousePressEvent(Event);
        return;
    }
    selectWordAt(positionAt(int(Event->position().x())));
    m_wordStart = std::min(m_cursor, m_anchor);
    m_wordEnd = std::max(m_cursor, m_anchor);
    m_byWords = true;
    m_dragging = true;
    m_sinceDoubleClick.start();
    m_doubleClickAt = Event->position().toPoint();
    publishSelection();
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent* Event) {
    // The toolkit's own line edit's entries, so they come in the toolkit's translation.
    QMenu menu(this);
    const auto add = [&](const char* Text, K::StandardKey Key, bool Enabled, auto Act) {
        QString label = QCoreApplication::translate("QLineEdit", Text);
        const QString keys = QKeySequence(Key).toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            label += QLatin1Char('\t') + keys;
        QAction* action = menu.addAction(label);
        action->setEnabled(Enabled);
        connect(action, &QAction::triggered, this, Act);
    };
    const bool selected = hasSelectedText();
    add("&Undo", K::Undo, isUndoAvailable(), [this] { undo(); });
    add("&Redo", K::Redo, isRedoAvailable(), [this] { redo(); });
    menu.addSeparator();
    add("Cu&t", K::Cut, selected, [this] { cut(); });
    add("&Copy", K::Copy, selected, [this] { copy(); });
    add("&Paste", K::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add("Delete", K::UnknownKey, selected, [this] { replaceSelection(QString(), EditKind::Other); });
    menu.addSeparator();
    add("Select All", K::SelectAll,
        std::max(m_cursor, m_anchor) - std::min(m_cursor, m_anchor) != m_text.size(),
        [this] { selectAll(); });
    menu.exec(Event->globalPos());
}

} // namespace rowsmith
