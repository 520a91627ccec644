/*
 * Gives assistive technology an accessible interface for SingleLineEdit and reports the box's text
 * changes and caret moves as they happen. Install registers accessibleFor as a factory once; the
 * toolkit then asks it about each object and gets a SingleLineEditAccessible for a SingleLineEdit.
 * That interface reads the box's LineBuffer directly as a friend, and its text edits (replaceText,
 * plus deleteText, insertText and setting the value, which use it) go through the box's apply like
 * the box's own edits. TextChanged and CaretMoved do nothing unless a client is active, and
 * TextChanged always ends by reporting the caret.
 */
#include "inputbox/SingleLineEditAccessible.h"

#include "inputbox/SingleLineEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <climits>

namespace rowsmith {

namespace {

// Offsets are ints here; a text longer than that is told up to there.
int offset(qsizetype Position) {
    // Clamps rather than wraps, so a position above INT_MAX is reported as INT_MAX and never as a
    // negative offset.
    return int(std::min<qsizetype>(Position, INT_MAX));
}

} // namespace

class SingleLineEditAccessible : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit SingleLineEditAccessible(SingleLineEdit* Edit)
        : QAccessibleWidget(Edit, QAccessible::EditableText) {}

    // Returns the text and editable-text interfaces this object implements itself; every other
    // kind goes to the widget base.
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
        // Replaces 0..INT_MAX, which replaceText clamps to the whole text, so the value is
        // replaced in full.
        if (Kind == QAccessible::Value)
            replaceText(0, INT_MAX, Text);
        else
            QAccessibleWidget::setText(Kind, Text);
    }

    // QAccessibleTextInterface
    void selection(int Index, int* Start, int* End) const override {
        *Start = *End = 0;
        // There is at most one selection, at index 0; any other index, or no selection, reports
        // the empty range 0..0.
        if (Index == 0 && buffer().HasSelection()) {
            *Start = offset(buffer().SelectionFrom());
            *End = offset(buffer().SelectionTo());
        }
    }
    int selectionCount() const override { return buffer().HasSelection() ? 1 : 0; }
    // The interface gives a start and an end, the box takes a start and a length.
    void addSelection(int Start, int End) override { edit()->setSelection(Start, End - Start); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int Start, int End) override { edit()->setSelection(Start, End - Start); }
    int cursorPosition() const override { return offset(buffer().Cursor()); }
    void setCursorPosition(int Position) override { edit()->setCursorPosition(Position); }
    QString text(int Start, int End) const override { return buffer().Text().mid(Start, End - Start); }
    int characterCount() const override { return offset(buffer().Text().size()); }
    // Empty for a character outside the laid-out view; only a valid rectangle is moved to screen
    // coordinates.
    QRect characterRect(int Offset) const override {
        const QRect r = edit()->characterRect(Offset);
        return r.isValid() ? QRect(edit()->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    // The point comes in screen coordinates; only its x is used, as the box is a single line.
    int offsetAtPoint(const QPoint& Point) const override {
        return offset(edit()->positionAt(edit()->mapFromGlobal(Point).x()));
    }
    // Only Start is used: the caret goes there, and the end offset is ignored.
    void scrollToSubstring(int Start, int) override { edit()->setCursorPosition(Start); }
    // No text attributes are reported; the run is the empty range at Offset.
    QString attributes(int Offset, int* Start, int* End) const override {
        *Start = *End = Offset;
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int Start, int End) override { replaceText(Start, End, QString()); }
    void insertText(int Offset, const QString& Text) override { replaceText(Offset, Offset, Text); }
    // Both ends are clamped into the text, with End never before Start: in a 10-unit text, 5..2
    // becomes the insertion point 5..5, and 12..20 becomes 10..10. Acceptable gets Text together
    // with the replaced length (to - from), and apply then carries the change through as for the
    // box's own edits.
    void replaceText(int Start, int End, const QString& Text) override {
        LineBuffer& b = edit()->m_buffer;
        const qsizetype size = b.Text().size();
        const qsizetype from = std::clamp<qsizetype>(Start, 0, size);
        const qsizetype to = std::clamp<qsizetype>(End, from, size);
        edit()->apply(b.Replace(from, to, b.Acceptable(Text, to - from), LineBuffer::EditKind::Other));
    }

private:
    // The widget is the SingleLineEdit the constructor was given, and accessibleFor creates this
    // interface only for such objects.
    SingleLineEdit* edit() const { return static_cast<SingleLineEdit*>(widget()); }
    const LineBuffer& buffer() const { return edit()->m_buffer; }
};

namespace singlelineeditaccessible {

namespace {

// Matches the exact class name, so a subclass, which reports its own name, is not matched; nullptr
// lets the toolkit try other factories.
QAccessibleInterface* accessibleFor(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String(SingleLineEdit::staticMetaObject.className()) && Object &&
        Object->isWidgetType())
        return new SingleLineEditAccessible(static_cast<SingleLineEdit*>(Object));
    return nullptr;
}

} // namespace

void Install() {
    // The function-local static runs the lambda only once, with initialisation the language makes
    // thread-safe, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFor);
        return true;
    }();
    (void)installed;
}

void TextChanged(QObject* Edit, const LineBuffer::Change& Change, const LineBuffer& Buffer) {
    if (!QAccessible::isActive())
        return;
    const int at = offset(Change.At);
    // Removal plus insertion goes out as one update event, and a pure removal or a pure insertion
    // as its own event. A change that did neither sends no text event, but the caret is still
    // reported.
    if (!Change.Removed.isEmpty() && !Change.Inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(Edit, at, Change.Removed, Change.Inserted);
        QAccessible::updateAccessibility(&event);
    } else if (!Change.Removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(Edit, at, Change.Removed);
        QAccessible::updateAccessibility(&event);
    } else if (!Change.Inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(Edit, at, Change.Inserted);
        QAccessible::updateAccessibility(&event);
    }
    CaretMoved(Edit, Buffer);
}

void CaretMoved(QObject* Edit, const LineBuffer& Buffer) {
    if (!QAccessible::isActive())
        return;
    // With a selection, the event carries both of its ends and the caret; otherwise only the caret
    // is sent.
    if (Buffer.HasSelection()) {
        QAccessibleTextSelectionEvent event(Edit, offset(Buffer.SelectionFrom()),
                                            offset(Buffer.SelectionTo()));
        event.setCursorPosition(offset(Buffer.Cursor()));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(Edit, offset(Buffer.Cursor()));
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace singlelineeditaccessible

} // namespace rowsmith
