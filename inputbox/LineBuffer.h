// The text of a one-line box and what editing does to it: the caret, the
// selection, undo and redo, and what may go in. A line break never enters: a
// text that holds one is kept up to the first one. No position ever falls
// between the halves of a surrogate pair. There is no widget here: the box
// lays the text out, paints it, turns keys into these calls and tells screen
// readers of the changes they return.
#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <vector>

namespace rowsmith {

class LineBuffer {
public:
    // A run of edits of one kind (typing on, Backspace after Backspace,
    // Delete after Delete) undoes as one; Other always goes alone.
    enum class EditKind { Typing, DeletingBack, DeletingForward, Other };
    enum class Selecting { Clear, Extend };

    // One change of the text: at At, Removed gave way to Inserted.
    struct Change {
        qsizetype At = 0;
        QString Removed;
        QString Inserted;
    };

    const QString& Text() const { return m_text; }
    qsizetype Cursor() const { return m_cursor; }
    qsizetype Anchor() const { return m_anchor; }
    bool HasSelection() const { return m_cursor != m_anchor; }
    qsizetype SelectionFrom() const { return std::min(m_cursor, m_anchor); }
    qsizetype SelectionTo() const { return std::max(m_cursor, m_anchor); }
    QString SelectedText() const { return m_text.mid(SelectionFrom(), SelectionTo() - SelectionFrom()); }

    // The most characters typing, pasting and input methods may bring the
    // text to; 0 for no limit. A longer text given by SetText is kept whole.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int Length) { m_maxLength = std::max(Length, 0); }

    // Replaces the text (kept up to its first line break), puts the caret at
    // the end and forgets the undo history.
    Change SetText(const QString& Text);

    // A caret move: it ends the run of edits, so the next edit undoes alone.
    void MoveCursor(qsizetype Position, Selecting How);
    // Places the anchor and the caret, as a selection the text already has.
    void Select(qsizetype Anchor, qsizetype Cursor);
    // Ends the run of edits without moving the caret.
    void EndRun() { m_run = false; }

    // What of Text may go in for Replaced units: up to its first line break,
    // and no more than the length limit leaves room for.
    QString Acceptable(const QString& Text, qsizetype Replaced) const;
    // Replaces the units From..To by Text as it stands, and puts the caret
    // after it. Nothing when nothing changes.
    std::optional<Change> Replace(qsizetype From, qsizetype To, const QString& Text, EditKind Kind);
    // Replaces the selection, or goes in at the caret, with what of Text is acceptable.
    std::optional<Change> ReplaceSelection(const QString& Text, EditKind Kind);

    bool IsUndoAvailable() const { return m_undoAt > 0; }
    bool IsRedoAvailable() const { return m_undoAt < m_history.size(); }
    // Undo puts back the caret and selection from before the edit; redo
    // puts the caret after it.
    std::optional<Change> Undo();
    std::optional<Change> Redo();

    // The length of Text up to its first CR or LF.
    static qsizetype BeforeLineBreak(QStringView Text);
    // Position P moved off the middle of a surrogate pair, to the pair's start.
    static qsizetype OffPair(const QString& Text, qsizetype P);

private:
    // One change, as undo and redo replay it.
    struct Edit {
        qsizetype At = 0;
        QString Removed;
        QString Inserted;
        qsizetype CursorBefore = 0, AnchorBefore = 0;
        EditKind Kind = EditKind::Other;
    };

    qsizetype clamped(qsizetype Position) const;

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    int m_maxLength = 0;

    std::vector<Edit> m_history;
    size_t m_undoAt = 0; // edits before this index are done, the rest undone
    bool m_run = false;  // the next edit of the same kind joins the last one
};

} // namespace rowsmith
