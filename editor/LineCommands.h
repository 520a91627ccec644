// The rules of the line and search commands: what each does to the lines and
// the selection, and what the window has to do afterwards. Prompts, messages
// and painting stay with the window, which asks first and then calls these.
// Indexes that do not fit are left to the list's own guards, as the commands
// rely on them.
#pragma once

#include "lines/clsStringArray.h"

#include <cstdint>
#include <string>
#include <string_view>

class clsRandom;

namespace rowsmith {

// What the window does once a command has changed the document.
enum class ViewUpdate {
    None,            // nothing: not even a repaint
    Repaint,         // DrawLines
    FocusAndRepaint, // Focus, then DrawLines
};

enum class SearchDirection { Down, Up };
enum class SortOrder { Ascending, Descending };

namespace LineCommands {

// Edit asks for a text only when a line is selected.
bool CanEdit(const clsStringArray& Lines, int32_t SelectedIndex);
ViewUpdate Edit(clsStringArray& Lines, int32_t SelectedIndex, std::u16string_view NewValue);

// The four additions take the text the add prompt returned, whatever it is.
ViewUpdate AddBefore(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue);
ViewUpdate AddAfter(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue);
ViewUpdate AddFirst(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue);
ViewUpdate AddLast(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue);

ViewUpdate Delete(clsStringArray& Lines, int32_t SelectedIndex);
ViewUpdate MoveUp(clsStringArray& Lines, int32_t& SelectedIndex);
ViewUpdate MoveDown(clsStringArray& Lines, int32_t& SelectedIndex);
ViewUpdate MoveToTop(clsStringArray& Lines, int32_t& SelectedIndex);
ViewUpdate MoveToBottom(clsStringArray& Lines, int32_t& SelectedIndex);

// Compare mode 0; the selection keeps its index and the view does not move.
ViewUpdate Sort(clsStringArray& Lines, SortOrder Order);
ViewUpdate Shuffle(clsStringArray& Lines, clsRandom& Generator);

// How many lines Move to top or Move to bottom carries another line past:
// the amount of work, for the wait cursor.
int64_t MoveToTopDistance(const clsStringArray& Lines, int32_t SelectedIndex);
int64_t MoveToBottomDistance(const clsStringArray& Lines, int32_t SelectedIndex);

// Whether Find down or Find up must ask for the text first (Find always asks).
bool SearchAsks(std::u16string_view FindText);
// The next line below or above the selection that holds FindText: selects it
// and returns FocusAndRepaint; or None, selection unchanged, when there is none.
ViewUpdate FindNext(const clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view FindText,
                    SearchDirection Direction);
// The message when nothing was found.
std::u16string NotFoundMessage(std::u16string_view FindText, SearchDirection Direction);

} // namespace LineCommands

} // namespace rowsmith
