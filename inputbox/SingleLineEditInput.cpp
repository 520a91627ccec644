// How the one-line box takes input: keys, input methods, the pointer and the
// context menu.
#include "inputbox/SingleLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace rowsmith {

namespace {

// Units on each side of the caret that input methods are told about.
constexpr qsizetype kSurrounding = 512;

// Text a key press types, as the toolkit's own text boxes take it.
bool typesText(const QKeyEvent* Event) {
    // The checks run in order. No text means nothing is typed. A format character (category Cf)
    // types even when modifiers are held. Otherwise printable, private-use or surrogate-pair text
    // types unless the chord is refused below.
    const QString text = Event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() ==
        QChar::Other_Format) // joiners and direction marks, typed with Ctrl+Shift on some systems
        return true;
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // Only exactly Ctrl or Ctrl+Shift is refused, so a chord that adds Alt or Meta still types
    // when its text is printable.
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // A lone high surrogate types nothing; it counts only when its low half follows in the same
    // event.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Ctrl+Y redoes too, whatever the platform's own binding.
bool isCtrlY(const QKeyEvent* Event) {
    return Event->key() == Qt::Key_Y && Event->modifiers() == Qt::ControlModifier;
}

using K = QKeySequence;
// Every standard key that keyPressEvent acts on. event() claims these keys before shortcuts
// elsewhere in the window can take them, so a key handled below but missing here could be taken by
// a shortcut instead.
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

// Accepting a ShortcutOverride makes the toolkit deliver the key to keyPressEvent instead of
// firing a shortcut; unclaimed keys and every other event go to QWidget::event.
bool SingleLineEdit::event(QEvent* Event) {
    // Keys this box acts on are its own, whatever shortcut they might also be.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Backspace has no standard key in the list, so it is named here, as it is in
        // keyPressEvent.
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

// The branch order matters where bindings overlap. Standard editing keys are tested before
// typesText, so a key matching one of them acts instead of typing. DeleteCompleteLine selects
// everything and cuts, so the removed line also goes to the clipboard.
void SingleLineEdit::keyPressEvent(QKeyEvent* Event) {
    const qsizetype from = m_buffer.SelectionFrom();
    const qsizetype to = m_buffer.SelectionTo();
    const qsizetype end = m_buffer.Text().size();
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
        // This branch is reached only for Backspace with no modifier except Shift or keypad, so
        // Shift+Backspace deletes like Backspace, and other chords were either matched above or
        // are ignored.
        deleteOrSelection(Direction::Back, Unit::Character);
    } else if (is(K::MoveToNextChar)) {
        // With a selection, a plain arrow collapses it to the edge in its direction instead of
        // stepping: with 3..7 selected, Right leaves the caret at 7 and Left leaves it at 3.
        moveCursor(hasSelectedText() ? to : step(m_buffer.Cursor(), Direction::Forward, Unit::Character),
                   Selecting::Clear);
    } else if (is(K::MoveToPreviousChar)) {
        moveCursor(hasSelectedText() ? from : step(m_buffer.Cursor(), Direction::Back, Unit::Character),
                   Selecting::Clear);
    } else if (is(K::SelectNextChar)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Forward, Unit::Character), Selecting::Extend);
    } else if (is(K::SelectPreviousChar)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Back, Unit::Character), Selecting::Extend);
    } else if (is(K::MoveToNextWord)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Forward, Unit::Word), Selecting::Clear);
    } else if (is(K::MoveToPreviousWord)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Back, Unit::Word), Selecting::Clear);
    } else if (is(K::SelectNextWord)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Forward, Unit::Word), Selecting::Extend);
    } else if (is(K::SelectPreviousWord)) {
        moveCursor(step(m_buffer.Cursor(), Direction::Back, Unit::Word), Selecting::Extend);
    } else if (is(K::MoveToStartOfLine) || is(K::MoveToStartOfBlock) || is(K::MoveToStartOfDocument)) {
        // The starts of line, block and document are the same place in one line: 0.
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
    // A selection still standing after a handled key is published, as a mouse selection is on
    // release.
    if (hasSelectedText())
        publishSelection();
    Event->accept();
}

// ---------------------------------------------------------------------------
// Input methods

qsizetype SingleLineEdit::surroundingStart() const {
    // Starts at most 512 units before the caret, adjusted by OffPair: a caret at 1000 gives 488
    // before adjustment, and a caret at 100 gives 0.
    return LineBuffer::OffPair(m_buffer.Text(), std::max<qsizetype>(0, m_buffer.Cursor() - kSurrounding));
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    // Taken before any edit, because the Selection attribute's offsets below refer to the
    // surrounding text the input method was last told about, which began here.
    const qsizetype base = surroundingStart();
    // A commit brings committed text or replaces existing text. A non-empty preedit on its own is
    // not a commit, but it still removes the selection first, since composing takes its place.
    const bool commits = !Event->commitString().isEmpty() || Event->replacementLength() > 0;
    if ((commits || !Event->preeditString().isEmpty()) && hasSelectedText())
        replaceSelection(QString(), EditKind::Other);
    if (commits) {
        const qsizetype size = m_buffer.Text().size();
        // replacementStart is relative to the caret and may be negative. With the caret at 10,
        // start -3, length 3 and a 20-unit text, the range is 7..10, the three units before the
        // caret; clamping keeps both ends inside the text.
        const qsizetype from = std::clamp<qsizetype>(m_buffer.Cursor() + Event->replacementStart(), 0, size);
        const qsizetype to = std::clamp<qsizetype>(from + Event->replacementLength(), from, size);
        apply(m_buffer.Replace(from, to, m_buffer.Acceptable(Event->commitString(), to - from),
                               EditKind::Typing));
    }
    const QString preedit = Event->preeditString();
    m_preedit = preedit.left(LineBuffer::BeforeLineBreak(preedit));
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorVisible = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& a : Event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            // Clamped because the preedit may have been cut at a line break; a length of 0 asks
            // for the caret to be hidden.
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
            m_preeditCursorVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            m_preeditFormats.append(a);
        } else if (a.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            // Positions in the surrounding text the input method was told about.
            m_buffer.Select(base + a.start, base + a.start + a.length);
        }
    }
    if (!commits)
        m_buffer.EndRun();
    // The view is rebuilt because the preedit is laid out inside it; updateMicroFocus then makes
    // the input method query the new caret rectangle.
    invalidateView();
    ensureCaretVisible();
    restartBlink();
    update();
    updateMicroFocus();
    Event->accept();
}

QVariant SingleLineEdit::inputMethodQuery(Qt::InputMethodQuery Query) const {
    const QString& text = m_buffer.Text();
    const qsizetype cursor = m_buffer.Cursor();
    const qsizetype start = surroundingStart();
    qsizetype end = std::min(text.size(), cursor + kSurrounding);
    // The window runs to at most 512 units after the caret and is pushed one unit further when it
    // would end between the halves of a surrogate pair. Every position below is relative to start,
    // the same base inputMethodEvent uses.
    if (end < text.size() && text[end].isLowSurrogate())
        ++end;
    switch (Query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(cursor - start);
    case Qt::ImAnchorPosition:
        // The anchor may lie outside the window, so it is reported at the window's edge: with the
        // anchor at 0 and the caret at 2000, start is 1488 and the anchor is reported as 0.
        return int(std::clamp(m_buffer.Anchor(), start, end) - start);
    case Qt::ImSurroundingText:
        return text.mid(start, end - start);
    case Qt::ImTextBeforeCursor:
        return text.mid(start, cursor - start);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor, end - cursor);
    case Qt::ImCurrentSelection: {
        const qsizetype from = std::clamp(m_buffer.SelectionFrom(), start, end);
        return text.mid(from, std::clamp(m_buffer.SelectionTo(), start, end) - from);
    }
    case Qt::ImMaximumTextLength:
        // No limit (0) is reported as an invalid variant, not as 0.
        return m_buffer.MaxLength() > 0 ? QVariant(m_buffer.MaxLength()) : QVariant();
    case Qt::ImAbsolutePosition:
        // Reported as a 64-bit value, so it is exact at any text length.
        return QVariant(qlonglong(cursor));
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
    // A press while composing commits the preedit first, so the click acts on finished text.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (Event->button() == Qt::RightButton)
        return; // the context menu follows
    // A triple click is a left press within the double-click interval of the last double-click and
    // within the drag distance of where it happened. The timer is invalidated on every press, so a
    // fourth click starts over.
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
    // Shift+click extends from the anchor. A middle press also moves the caret, which
    // mouseReleaseEvent inserts at, but only a left press starts a drag.
    moveCursor(at, Event->modifiers() & Qt::ShiftModifier ? Selecting::Extend : Selecting::Clear);
    m_dragging = Event->button() == Qt::LeftButton;
}

void SingleLineEdit::mouseMoveEvent(QMouseEvent* Event) {
    // Moves are ignored when the left button is no longer held, even if the release was never
    // seen.
    if (!m_dragging || !(Event->buttons() & Qt::LeftButton))
        return;
    const qsizetype at = positionAt(int(Event->position().x()));
    if (!m_byWords) {
        moveCursor(at, Selecting::Extend);
        return;
    }
    // After a double-click the selection grows by whole words.
    if (at >= m_wordEnd) {
        // Past the word, the end moves forward a word from at - 1, so a pointer already on a
        // boundary is not pushed on to the next word. Exactly at m_wordEnd, only the original word
        // stays selected.
        select(m_wordStart, at > m_wordEnd ? step(at - 1, Direction::Forward, Unit::Word) : m_wordEnd);
    } else if (at < m_wordStart) {
        // Before the word, the anchor becomes the word's end and the caret moves back a word from
        // at + 1, so the original word stays selected as the selection grows to the left.
        select(m_wordEnd, step(at + 1, Direction::Back, Unit::Word));
    } else {
        select(m_wordStart, m_wordEnd);
    }
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        m_dragging = false;
        // A finished drag publishes the selection once, instead of at every move.
        publishSelection();
    } else if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // The press has already put the caret under the pointer; deselect keeps insert from
        // replacing a selection, so the X11 selection is pasted at that point.
        deselect();
        insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void SingleLineEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        // A double-click with another button counts as a press, so a middle double-click still
        // moves the caret.
        mousePressEvent(Event);
        return;
    }
    selectWordAt(positionAt(int(Event->position().x())));
    // The double-clicked word is kept so a drag grows from it, and the timer and point that follow
    // arm the triple click.
    m_wordStart = m_buffer.SelectionFrom();
    m_wordEnd = m_buffer.SelectionTo();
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
        // A key with no binding here, such as UnknownKey for Delete, gives an empty string, so no
        // tab and shortcut are added.
        const QString keys = QKeySequence(Key).toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            label += QLatin1Char('\t') + keys;
        QAction* action = menu.addAction(label);
        action->setEnabled(Enabled);
        // With this as the context, the connection ends if the box is destroyed; exec below runs
        // the menu modally.
        connect(action, &QAction::triggered, this, Act);
    };
    const bool selected = hasSelectedText();
    add("&Undo", K::Undo, isUndoAvailable(), [this] { undo(); });
    add("&Redo", K::Redo, isRedoAvailable(), [this] { redo(); });
    menu.addSeparator();
    add("Cu&t", K::Cut, selected, [this] { cut(); });
    add("&Copy", K::Copy, selected, [this] { copy(); });
    // Paste is enabled from the clipboard's text, not from the X11 selection.
    add("&Paste", K::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add("Delete", K::UnknownKey, selected, [this] { replaceSelection(QString(), EditKind::Other); });
    menu.addSeparator();
    // Disabled only when the selection already spans the whole text, so for an empty text (0 - 0
    // == 0) Select All is disabled.
    add("Select All", K::SelectAll,
        m_buffer.SelectionTo() - m_buffer.SelectionFrom() != m_buffer.Text().size(), [this] { selectAll(); });
    menu.exec(Event->globalPos());
}

} // namespace rowsmith
