// The one-line box's operations, the glue between its text buffer and what
// it shows, its size, focus and caret blink. What is in view and painting
// are in SingleLineEditView.cpp; keys, input methods and the pointer in
// SingleLineEditInput.cpp.
#include "inputbox/SingleLineEdit.h"

#include "inputbox/SingleLineEditAccessible.h"
#include "inputbox/TextPiece.h"
#include "view/CodeBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace rowsmith {

namespace {

// Caret moves look at a window of the text around the caret; it grows until
// the answer no longer lies on its edge, up to this size.
constexpr qsizetype kMaxWindow = qsizetype(1) << 20;
// As the toolkit's line edit: room between the frame and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

qsizetype offPair(const QString& Text, qsizetype P) {
    return LineBuffer::OffPair(Text, P);
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget* Parent) : QWidget(Parent) {
    singlelineeditaccessible::Install();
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
    const LineBuffer::Change change = m_buffer.SetText(Text);
    m_preedit.clear();
    m_viewStart = 0;
    m_viewShift = 0;
    changed();
    singlelineeditaccessible::TextChanged(this, change, m_buffer);
}

void SingleLineEdit::setMaxLength(int Length) {
    m_buffer.SetMaxLength(Length);
}

void SingleLineEdit::setCursorPosition(qsizetype Position) {
    moveCursor(Position, Selecting::Clear);
}

void SingleLineEdit::setSelection(qsizetype Start, qsizetype Length) {
    select(Start, Start + Length);
}

void SingleLineEdit::selectAll() {
    select(0, m_buffer.Text().size());
}

void SingleLineEdit::deselect() {
    moveCursor(m_buffer.Cursor(), Selecting::Clear);
}

void SingleLineEdit::moveCursor(qsizetype Position, Selecting How) {
    m_buffer.MoveCursor(Position, How);
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
    singlelineeditaccessible::CaretMoved(this, m_buffer);
}

// A selection made by the user: from Anchor to a caret at Cursor.
void SingleLineEdit::select(qsizetype Anchor, qsizetype Cursor) {
    m_buffer.Select(Anchor, Cursor);
    moveCursor(m_buffer.Cursor(), Selecting::Extend);
}

// The next or previous caret position by characters (a whole cluster, such
// as a letter with its accents or an emoji sequence) or by words, worked out
// on a window of the text around From.
qsizetype SingleLineEdit::step(qsizetype From, Direction Way, Unit By) const {
    const QString& text = m_buffer.Text();
    const qsizetype size = text.size();
    const auto mode = By == Unit::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    for (qsizetype reach = 64;; reach *= 4) {
        const qsizetype a = offPair(text, std::max<qsizetype>(0, From - reach));
        qsizetype b = std::min(size, From + reach);
        if (b < size && text[b].isLowSurrogate())
            ++b;
        QTextLayout layout(text.mid(a, b - a));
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
    const QString& text = m_buffer.Text();
    const qsizetype start = step(std::min(Position + 1, text.size()), Direction::Back, Unit::Word);
    qsizetype end = step(start, Direction::Forward, Unit::Word);
    while (end > Position && end > start && text[end - 1].isSpace())
        --end;
    select(start, end);
}

// ---------------------------------------------------------------------------
// Editing

// After an edit: the view follows and screen readers hear of it.
void SingleLineEdit::apply(const std::optional<LineBuffer::Change>& Change) {
    if (!Change)
        return;
    changed();
    singlelineeditaccessible::TextChanged(this, *Change, m_buffer);
}

void SingleLineEdit::replaceSelection(const QString& Text, EditKind Kind) {
    apply(m_buffer.ReplaceSelection(Text, Kind));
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
    const qsizetype cursor = m_buffer.Cursor();
    if (Way == Direction::Back) {
        qsizetype from = cursor;
        if (By == Unit::Word)
            from = step(cursor, Direction::Back, Unit::Word);
        else if (from > 0)
            from = offPair(m_buffer.Text(), from - 1);
        apply(m_buffer.Replace(from, cursor, QString(),
                               By == Unit::Word ? EditKind::Other : EditKind::DeletingBack));
    } else {
        apply(m_buffer.Replace(cursor, step(cursor, Direction::Forward, By), QString(),
                               By == Unit::Word ? EditKind::Other : EditKind::DeletingForward));
    }
}

void SingleLineEdit::undo() {
    apply(m_buffer.Undo());
}

void SingleLineEdit::redo() {
    apply(m_buffer.Redo());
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

void SingleLineEdit::changed() {
    invalidateView();
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
}

// ---------------------------------------------------------------------------
// Frame and text area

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

// ---------------------------------------------------------------------------
// Size, focus and the caret's blink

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

void SingleLineEdit::resizeEvent(QResizeEvent*) {
    invalidateView();
    ensureCaretVisible();
}

void SingleLineEdit::changeEvent(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::FontChange:
        m_boxes.reset();
        [[fallthrough]];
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

} // namespace rowsmith
