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
    std::u16string Text; // "0000000 : " + the visible part of the line; empty for Workspace
};

// "0000000 : ": the index with at least seven digits, then " : ".
std::u16string RowNumber(int64_t Index);

// The part of Line from code unit Offset on, at most MaxUnits long: only what
// can show in the list width. A cut that would split a surrogate pair keeps
// the pair whole. Empty when Offset is at or past the end.
LineView VisibleText(const LineView& Line, int32_t Offset, std::size_t MaxUnits);

// The rows of a repaint: RowCount rows (n + 1; none when negative) starting
// with line First. Only the lines on those rows are looked at, and of each
// only MaxUnits code units, so the cost depends neither on the number of
// lines nor on their length.
std::vector<Row> VisibleRows(const clsStringArray& Lines, int64_t First, int32_t RowCount,
                             int32_t SelectedIndex, int32_t Offset, std::size_t MaxUnits);

} // namespace rowmodel
