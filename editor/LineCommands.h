// The rules of the line and search commands: what each does to the lines and
// the selection, and what the window has to do afterwards. Prompts, messages
// and painting stay with the window, which asks first and then calls these.
// Indexes that do not fit are left to the list's own guards, as the commands
// rely on them.
#pragma once

#include "lines/Progress.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowsmith {

// What the window does once a command has changed the document.
enum class ViewUpdate {
    None,            // nothing: not even a repaint
    Repaint,         // DrawLines
    FocusAndRepaint, // Focus, then DrawLines
};

enum class SearchDirection { Down, Up };
// Sort (Ascending) or Reverse sort (Descending).
using SortOrder = clsStringArray::SortDirection;

namespace linecommands {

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
ViewUpdate Shuffle(clsStringArray& Lines, Random& Generator);

// Whether Find down or Find up must ask for the text first (Find always asks).
bool SearchAsks(std::u16string_view FindText);
// The next line below or above the selection that holds FindText: selects it
// and returns FocusAndRepaint; or None, selection unchanged, when there is none.
ViewUpdate FindNext(const clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view FindText,
                    SearchDirection Direction);
// The message when nothing was found.
std::u16string NotFoundMessage(std::u16string_view FindText, SearchDirection Direction);

// ---- The long commands in two steps --------------------------------------
// Sort, Shuffle, Move to top, Move to bottom and the searches can take long
// on a large document, so they can run beside the window: the first step
// only reads the document (the window may paint from it meanwhile, and the
// step may run on another thread), counts its work on P and gives nothing
// when P is cancelled; the second step, on the window's thread, puts the
// outcome in place. Both together do exactly what the command above does.

using LineOrder = clsStringArray::LineOrder;

std::optional<LineOrder> PlanSort(const clsStringArray& Lines, SortOrder Order, Progress* P = nullptr);
ViewUpdate CommitSort(clsStringArray& Lines, LineOrder&& Sorted);

// The new order and the generator as it is after drawing it: committed
// together, or dropped together, so that a shuffle that is not done leaves
// the next Shuffle as it would have been.
struct ShufflePlan {
    LineOrder Order;
    Random Generator;
};
std::optional<ShufflePlan> PlanShuffle(const clsStringArray& Lines, const Random& Generator,
                                       Progress* P = nullptr);
ViewUpdate CommitShuffle(clsStringArray& Lines, Random& Generator, ShufflePlan&& Plan);

// The new order (none when no line moves) and the new selection.
struct MovePlan {
    std::optional<LineOrder> Order;
    int32_t SelectedIndex;
};
std::optional<MovePlan> PlanMoveToTop(const clsStringArray& Lines, int32_t SelectedIndex,
                                      Progress* P = nullptr);
std::optional<MovePlan> PlanMoveToBottom(const clsStringArray& Lines, int32_t SelectedIndex,
                                         Progress* P = nullptr);
ViewUpdate CommitMove(clsStringArray& Lines, int32_t& SelectedIndex, MovePlan&& Plan);

// The line FindNext would select; none when no line matches; nothing when P
// was cancelled.
std::optional<int32_t> PlanFind(const clsStringArray& Lines, int32_t SelectedIndex,
                                std::u16string_view FindText, SearchDirection Direction,
                                Progress* P = nullptr);
// Selects the line found (FocusAndRepaint), or changes nothing (None) when there was none.
ViewUpdate CommitFind(int32_t& SelectedIndex, int32_t Found);

} // namespace linecommands

} // namespace rowsmith
