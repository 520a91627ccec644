// What the list area shows, as plain data: which line each screen row holds,
// the colour role of its band and the text drawn on it. The window paints
// exactly these rows; nothing here knows about the toolkit.
#pragma once

#include "lines/clsStringArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rowsmith {

namespace rowmodel {

// The colour of a row band (and of its text).
enum class RowRole {
    Workspace, // no line with that index: workspace fill, no text
    Normal,    // window background, window text
    Selected,  // highlight, highlight text
};

struct Row {
    int64_t Index = 0; // the line index shown on the row (f + i)
    RowRole Role = RowRole::Workspace;
    // "0000000 : ", drawn as a run of its own so that it reads as a number
    // whatever script the line is in; empty for Workspace.
    std::u16string Number;
    // The line from the horizontal offset on, at most MaxUnits of it (a view
    // into the list in the line's own form, valid until the list changes);
    // empty for Workspace.
    LineView Text;
};

// "0000000 : ": the index with at least seven digits, then " : ".
std::u16string RowNumber(int64_t Index);

// The part of Line from code unit Offset on, at most MaxUnits long: only what
// can show in the list width. A cut at the end that would split a surrogate
// pair keeps the pair whole; an Offset on the low half of a pair leaves the
// half out. Empty when Offset is at or past the end.
LineView VisibleText(const LineView& Line, int32_t Offset, std::size_t MaxUnits);

// The rows of a repaint: RowCount rows (n + 1; none when negative) starting
// with line First. Only the lines on those rows are looked at, and of each
// at most MaxUnits code units are offered for drawing, so the cost depends
// neither on the number of lines nor on their length.
std::vector<Row> VisibleRows(const clsStringArray& Lines, int64_t First, int32_t RowCount,
                             int32_t SelectedIndex, int32_t Offset, std::size_t MaxUnits);

// What a stretch of a row's text is drawn as: characters, or one unit shown
// as a box with its code (showntext::BoxedCode): a byte that did not decode,
// a control character, a line or paragraph separator.
enum class RunKind { Characters, Byte, Control, Separator };
struct TextRun {
    RunKind Kind = RunKind::Characters;
    std::size_t Start = 0;
    std::size_t Length = 0;
};
std::vector<TextRun> SplitRuns(std::u16string_view Text);

} // namespace rowmodel

} // namespace rowsmith
