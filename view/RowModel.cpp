/*
 * Builds the plain data of a repaint. VisibleRows walks the screen rows from line First, looking
 * only at the lines shown, and fills each existing row with its number from RowNumber and its text
 * from VisibleText. SplitRuns then cuts a row's text into stretches of characters and single boxed
 * units for the painter.
 */
#include "view/RowModel.h"

#include "lines/Utf16.h"
#include "view/ShownText.h"

#include <algorithm>
#include <limits>

namespace rowsmith {

namespace rowmodel {

std::u16string RowNumber(int64_t Index) {
    std::u16string digits;
    // Negative indices print as 0000000.
    uint64_t v = Index < 0 ? 0 : static_cast<uint64_t>(Index);
    do {
        digits.push_back(static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    // Digits are collected lowest first, so padding zeros are appended before the reversal: 42
    // gives "24", then "2400000", then "0000042 : ". Longer indices keep all their digits.
    while (digits.size() < 7)
        digits.push_back(u'0');
    std::reverse(digits.begin(), digits.end());
    digits += u" : ";
    return digits;
}

LineView VisibleText(const LineView& Line, int32_t Offset, std::size_t MaxUnits) {
    if (Offset < 0)
        Offset = 0;
    auto start = static_cast<std::size_t>(Offset);
    // An offset on the low half of a pair leaves the half out: alone it is
    // no character, and it is no byte that did not decode either, although
    // it may hold the same unit as one.
    if (start > 0 && start < Line.size() && utf16::IsLowSurrogate(Line[start]) &&
        utf16::IsHighSurrogate(Line[start - 1]))
        ++start;
    if (start >= Line.size())
        return {};
    // A 10-unit line at offset 4 with MaxUnits 100 gives 6 units.
    std::size_t count = std::min(MaxUnits, Line.size() - start);
    // A high surrogate at the cut takes its low half along.
    const std::size_t end = start + count;
    // The check on end makes sure the low half exists; the view may then hold one unit more than
    // MaxUnits.
    if (count > 0 && end < Line.size() && utf16::IsHighSurrogate(Line[end - 1]) &&
        utf16::IsLowSurrogate(Line[end]))
        ++count;
    return Line.substr(start, count);
}

std::vector<Row> VisibleRows(const clsStringArray& Lines, int64_t First, int32_t RowCount,
                             int32_t SelectedIndex, int32_t Offset, std::size_t MaxUnits) {
    std::vector<Row> rows;
    if (RowCount <= 0)
        return rows;
    rows.reserve(static_cast<std::size_t>(RowCount));
    for (int32_t i = 0; i < RowCount; ++i) {
        Row row;
        row.Index = First + i;
        // Rows before the list, past its end or beyond int32 keep the default Workspace role, with
        // an empty number and text.
        const bool exists = row.Index >= 0 && row.Index <= std::numeric_limits<int32_t>::max() &&
                            Lines.IsExist(static_cast<int32_t>(row.Index));
        if (exists) {
            const auto k = static_cast<int32_t>(row.Index);
            row.Role = k == SelectedIndex ? RowRole::Selected : RowRole::Normal;
            row.Number = RowNumber(k);
            row.Text = VisibleText(Lines.View(k), Offset, MaxUnits);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TextRun> SplitRuns(std::u16string_view Text) {
    std::vector<TextRun> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // Units with no boxed code lengthen the pending Characters run.
        if (showntext::BoxedCode(Text, i) < 0)
            continue;
        if (i > start)
            runs.push_back({RunKind::Characters, start, i - start});
        // If units 2 and 5 of an 8-unit text are boxed, the runs are (0,2), (2,1), (3,2), (5,1),
        // (6,2); the byte test is made before the separator test.
        const RunKind kind = showntext::IsByteUnit(Text, i)        ? RunKind::Byte
                             : showntext::IsSeparatorUnit(Text[i]) ? RunKind::Separator
                                                                   : RunKind::Control;
        runs.push_back({kind, i, 1});
        start = i + 1;
    }
    if (start < Text.size())
        runs.push_back({RunKind::Characters, start, Text.size() - start});
    return runs;
}

} // namespace rowmodel

} // namespace rowsmith
