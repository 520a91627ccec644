// A one-line text box for a text of any length. Only the part in view is laid
// out, so a line of ten million characters opens, scrolls and takes keys as
// quickly as a short one. Caret, selection, the clipboard (and the X11
// selection), input methods, undo and redo and the context menu work as in
// the toolkit's own line edit. A line break never enters the text: a text
// that holds one, typed, pasted or given, is kept up to the first one.
//
// The text and its editing rules are a LineBuffer; what screen readers see is
// in SingleLineEditAccessible; where the view scrolls while an input method
// composes is decided by linescroll::ScrollToShow.
#pragma once

#include "inputbox/LineBuffer.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QStyleOptionFrame;

namespace rowsmith {

class CodeBox;
struct TextPiece;

class SingleLineEdit : public QWidget {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* Parent = nullptr);
    ~SingleLineEdit() override;

    // Named as in the toolkit's line edit, which this box stands in for.
    QString text() const { return m_buffer.Text(); }
    // Replaces the text (kept up to its first line break), puts the caret at
    // the end and forgets the undo history.
    void setText(const QString& Text);
    void clear() { setText(QString()); }

    // The most characters typing, pasting and input methods may bring the
    // text to; 0 (the default) for no limit. A longer text given by setText is kept whole.
    int maxLength() const { return m_buffer.MaxLength(); }
    void setMaxLength(int Length);

    qsizetype cursorPosition() const { return m_buffer.Cursor(); }
    void setCursorPosition(qsizetype Position);
    bool hasSelectedText() const { return m_buffer.HasSelection(); }
    QString selectedText() const { return m_buffer.SelectedText(); }
    qsizetype selectionStart() const { return hasSelectedText() ? m_buffer.SelectionFrom() : -1; }
    void setSelection(qsizetype Start, qsizetype Length);
    void selectAll();
    void deselect();

    // As if typed: replaces the selection, or goes in at the caret.
    void insert(const QString& Text);
    void undo();
    void redo();
    bool isUndoAvailable() const { return m_buffer.IsUndoAvailable(); }
    bool isRedoAvailable() const { return m_buffer.IsRedoAvailable(); }
    void cut();
    void copy() const;
    void paste();

    // The first unit in view (for tests of scrolling).
    qsizetype firstVisible() const { return m_viewStart; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    friend class SingleLineEditAccessible;

    using EditKind = LineBuffer::EditKind;
    using Selecting = LineBuffer::Selecting;
    enum class Direction { Back, Forward };
    enum class Unit { Character, Word };

    void initStyleOption(QStyleOptionFrame* Option) const;
    QRect textRect() const;
    int textTop(const QRect& Rect) const;

    std::unique_ptr<TextPiece> layOut(qsizetype Start, qsizetype Length) const;
    const CodeBox& boxes() const;
    const TextPiece& view() const;
    void invalidateView();
    void showFrom(qsizetype Start, int Shift = 0);
    int caretAt(const TextPiece& View) const;
    void ensureCaretVisible();
    void showPreedit(int Room);
    qsizetype startToShowUpTo(qsizetype End) const;
    qsizetype positionAt(int X) const;
    QRect characterRect(qsizetype Position) const;
    QRect caretRect() const;

    qsizetype step(qsizetype From, Direction Way, Unit By) const;
    void selectWordAt(qsizetype Position);

    void apply(const std::optional<LineBuffer::Change>& Change);
    void replaceSelection(const QString& Text, EditKind Kind);
    void deleteOrSelection(Direction Way, Unit By);
    void moveCursor(qsizetype Position, Selecting How);
    void select(qsizetype Anchor, qsizetype Cursor);
    void changed();
    void restartBlink();
    void publishSelection() const;
    qsizetype surroundingStart() const;

    LineBuffer m_buffer;

    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorVisible = true;
    QList<QInputMethodEvent::Attribute> m_preeditFormats;

    qsizetype m_viewStart = 0; // the first unit in view
    int m_viewShift = 0;       // pixels of the view hidden at the left (only while composing)
    mutable std::unique_ptr<TextPiece> m_view;
    mutable std::unique_ptr<CodeBox> m_boxes; // in the box's font; made when first needed

    QBasicTimer m_blink;
    bool m_caretShown = true;

    bool m_dragging = false;
    bool m_byWords = false;                   // a drag that began with a double-click
    qsizetype m_wordStart = 0, m_wordEnd = 0; // the word it began on
    QElapsedTimer m_sinceDoubleClick;         // a third click soon after selects all
    QPoint m_doubleClickAt;
};

} // namespace rowsmith
