/*
 * Every edit goes through Replace, which records it in m_history; m_undoAt counts the entries that
 * are done, so undo steps it down and redo up. While m_run holds, an edit of the same kind that
 * continues the newest done entry merges into it; MoveCursor, SetText, Undo and Redo clear m_run,
 * so the next edit starts its own entry. Positions from callers are clamped to the text and moved
 * off the middle of a surrogate pair.
 */
#include "inputbox/LineBuffer.h"

namespace rowsmith {

qsizetype LineBuffer::BeforeLineBreak(QStringView Text) {
    const qsizetype lf = Text.indexOf(u'\n');
    // CR counts only before the first LF: in "ab\r\ncd" the answer is 2, in "a\nb\r" it is 1.
    const qsizetype cr = Text.left(lf < 0 ? Text.size() : lf).indexOf(u'\r');
    return cr >= 0 ? cr : lf >= 0 ? lf : Text.size();
}

qsizetype LineBuffer::OffPair(const QString& Text, qsizetype P) {
    // P between a high and a low surrogate is moved back one unit, to the start of the pair.
    if (P > 0 && P < Text.size() && Text[P].isLowSurrogate() && Text[P - 1].isHighSurrogate())
        return P - 1;
    return P;
}

qsizetype LineBuffer::clamped(qsizetype Position) const {
    return OffPair(m_text, std::clamp<qsizetype>(Position, 0, m_text.size()));
}

LineBuffer::Change LineBuffer::SetText(const QString& Text) {
    // The whole old text counts as removed at 0, so listeners see one full replacement.
    Change change{0, m_text, Text.left(BeforeLineBreak(Text))};
    m_text = change.Inserted;
    m_history.clear();
    m_undoAt = 0;
    m_run = false;
    m_cursor = m_anchor = m_text.size();
    return change;
}

void LineBuffer::MoveCursor(qsizetype Position, Selecting How) {
    m_cursor = clamped(Position);
    if (How == Selecting::Clear)
        m_anchor = m_cursor;
    m_run = false;
}

void LineBuffer::Select(qsizetype Anchor, qsizetype Cursor) {
    m_anchor = clamped(Anchor);
    m_cursor = clamped(Cursor);
}

// Never half a surrogate pair, even when the limit falls between its halves.
QString LineBuffer::Acceptable(const QString& Text, qsizetype Replaced) const {
    qsizetype keep = BeforeLineBreak(Text);
    if (m_maxLength > 0) {
        // The units kept outside the replaced span use up the limit: with limit 10, text of 8 and
        // 2 replaced, room is 4; a text already over the limit gives 0.
        const qsizetype room = std::max<qsizetype>(0, m_maxLength - (m_text.size() - Replaced));
        if (keep > room) {
            keep = room;
            // Text[keep] is in range here because keep has just dropped below its earlier value;
            // with room 3 and "ab" plus a pair, keep falls to 2.
            if (keep > 0 && Text[keep - 1].isHighSurrogate() && Text[keep].isLowSurrogate())
                --keep;
        }
    }
    return keep == Text.size() ? Text : Text.left(keep);
}

std::optional<LineBuffer::Change> LineBuffer::Replace(qsizetype From, qsizetype To, const QString& Text,
                                                      EditKind Kind) {
    // A no-op leaves the history and the run untouched.
    if (From == To && Text.isEmpty())
        return std::nullopt;
    const QString removed = m_text.mid(From, To - From);
    // Only the newest done entry can be extended; with redo entries pending or nothing done, no
    // edit joins.
    Edit* last = m_undoAt > 0 && m_undoAt == m_history.size() ? &m_history.back() : nullptr;
    // Backspace at 5 records At 4; a second one removes 3..4, To matches At, so At becomes 3 and
    // its unit is prepended.
    const bool join = m_run && last && Kind != EditKind::Other && last->Kind == Kind &&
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
        // A new entry discards any undone entries after m_undoAt.
        m_history.resize(m_undoAt);
        // The caret and anchor from before the edit are kept so that Undo can restore them.
        m_history.push_back({From, removed, Text, m_cursor, m_anchor, Kind});
        m_undoAt = m_history.size();
    }
    m_text.replace(From, To - From, Text);
    m_cursor = m_anchor = From + Text.size();
    m_run = true;
    return Change{From, removed, Text};
}

std::optional<LineBuffer::Change> LineBuffer::ReplaceSelection(const QString& Text, EditKind Kind) {
    const qsizetype from = SelectionFrom();
    const qsizetype to = SelectionTo();
    return Replace(from, to, Acceptable(Text, to - from), Kind);
}

std::optional<LineBuffer::Change> LineBuffer::Undo() {
    if (!IsUndoAvailable())
        return std::nullopt;
    // The inserted text is swapped back for the removed, and the returned Change describes that
    // reverse edit.
    const Edit& e = m_history[--m_undoAt];
    m_text.replace(e.At, e.Inserted.size(), e.Removed);
    m_cursor = std::min(e.CursorBefore, m_text.size());
    m_anchor = std::min(e.AnchorBefore, m_text.size());
    m_run = false;
    return Change{e.At, e.Inserted, e.Removed};
}

std::optional<LineBuffer::Change> LineBuffer::Redo() {
    if (!IsRedoAvailable())
        return std::nullopt;
    const Edit& e = m_history[m_undoAt++];
    m_text.replace(e.At, e.Removed.size(), e.Inserted);
    m_cursor = m_anchor = e.At + e.Inserted.size();
    m_run = false;
    return Change{e.At, e.Removed, e.Inserted};
}

} // namespace rowsmith
