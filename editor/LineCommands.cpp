#include "editor/LineCommands.h"

#include "lines/LineSearch.h"
#include "lines/Random.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace rowsmith {

namespace linecommands {

bool CanEdit(const clsStringArray& Lines, int32_t SelectedIndex) {
    return Lines.IsExist(SelectedIndex);
}

ViewUpdate Edit(clsStringArray& Lines, int32_t SelectedIndex, std::u16string_view NewValue) {
    if (!CanEdit(Lines, SelectedIndex))
        return ViewUpdate::None;
    Lines.Element(SelectedIndex, NewValue);
    return ViewUpdate::Repaint;
}

ViewUpdate AddBefore(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue) {
    // The new line takes the selected line's place and is selected.
    Lines.Insert(SelectedIndex, NewValue);
    return ViewUpdate::FocusAndRepaint;
}

ViewUpdate AddAfter(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue) {
    // The selection moves on whether or not a line went in; a selection
    // pushed to the top of the range by repeated adds must not wrap around.
    const int32_t at = SelectedIndex < INT32_MAX ? SelectedIndex + 1 : SelectedIndex;
    Lines.Insert(at, NewValue);
    SelectedIndex = at;
    return ViewUpdate::FocusAndRepaint;
}

ViewUpdate AddFirst(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue) {
    Lines.Unshift(NewValue);
    SelectedIndex = 0;
    return ViewUpdate::FocusAndRepaint;
}

ViewUpdate AddLast(clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view NewValue) {
    Lines.Push(NewValue);
    SelectedIndex = Lines.GetSize() - 1;
    return ViewUpdate::FocusAndRepaint;
}

ViewUpdate Delete(clsStringArray& Lines, int32_t SelectedIndex) {
    // The line that followed takes the index and is selected.
    Lines.Delete(SelectedIndex);
    return ViewUpdate::Repaint;
}

ViewUpdate MoveUp(clsStringArray& Lines, int32_t& SelectedIndex) {
    if (SelectedIndex <= 0)
        return ViewUpdate::None;
    Lines.Swap(SelectedIndex, SelectedIndex - 1);
    --SelectedIndex;
    return ViewUpdate::FocusAndRepaint;
}

ViewUpdate MoveDown(clsStringArray& Lines, int32_t& SelectedIndex) {
    if (SelectedIndex >= Lines.GetSize() - 1)
        return ViewUpdate::None;
    Lines.Swap(SelectedIndex, SelectedIndex + 1);
    ++SelectedIndex;
    return ViewUpdate::FocusAndRepaint;
}

// The one-step commands are their two steps run together.
ViewUpdate MoveToTop(clsStringArray& Lines, int32_t& SelectedIndex) {
    return CommitMove(Lines, SelectedIndex, *PlanMoveToTop(Lines, SelectedIndex));
}

ViewUpdate MoveToBottom(clsStringArray& Lines, int32_t& SelectedIndex) {
    return CommitMove(Lines, SelectedIndex, *PlanMoveToBottom(Lines, SelectedIndex));
}

ViewUpdate Sort(clsStringArray& Lines, SortOrder Order) {
    return CommitSort(Lines, *PlanSort(Lines, Order));
}

ViewUpdate Shuffle(clsStringArray& Lines, Random& Generator) {
    return CommitShuffle(Lines, Generator, *PlanShuffle(Lines, Generator));
}

bool SearchAsks(std::u16string_view FindText) {
    return FindText.empty();
}

ViewUpdate FindNext(const clsStringArray& Lines, int32_t& SelectedIndex, std::u16string_view FindText,
                    SearchDirection Direction) {
    return CommitFind(SelectedIndex, *PlanFind(Lines, SelectedIndex, FindText, Direction));
}

std::optional<LineOrder> PlanSort(const clsStringArray& Lines, SortOrder Order, Progress* P) {
    return Lines.SortedOrder(0, Order, P);
}

ViewUpdate CommitSort(clsStringArray& Lines, LineOrder&& Sorted) {
    Lines.Reorder(std::move(Sorted));
    return ViewUpdate::Repaint;
}

std::optional<ShufflePlan> PlanShuffle(const clsStringArray& Lines, const Random& Generator, Progress* P) {
    Random drawn = Generator;
    std::optional<LineOrder> order = Lines.ShuffledOrder(drawn, P);
    if (!order)
        return std::nullopt;
    return ShufflePlan{std::move(*order), drawn};
}

ViewUpdate CommitShuffle(clsStringArray& Lines, Random& Generator, ShufflePlan&& Plan) {
    Lines.Reorder(std::move(Plan.Order));
    Generator = Plan.Generator;
    return ViewUpdate::Repaint;
}

// Move to top and Move to bottom exchange the selected line with its
// neighbour one step at a time; the result equals taking the line out and
// putting it in at the other end, which is what the plan does in one move.
// Steps that a selection outside the list makes are refused exchanges that
// only move the selection, so the line that travels is the one nearest to it.
std::optional<MovePlan> PlanMoveToTop(const clsStringArray& Lines, int32_t SelectedIndex, Progress* P) {
    MovePlan plan{std::nullopt, SelectedIndex};
    if (SelectedIndex > 0) {
        const int32_t from = std::min(SelectedIndex, Lines.GetSize() - 1);
        if (from > 0 && !(plan.Order = Lines.MovedOrder(from, 0, P)))
            return std::nullopt;
        plan.SelectedIndex = 0;
    }
    return plan;
}

std::optional<MovePlan> PlanMoveToBottom(const clsStringArray& Lines, int32_t SelectedIndex, Progress* P) {
    MovePlan plan{std::nullopt, SelectedIndex};
    const int32_t last = Lines.GetSize() - 1;
    if (SelectedIndex < last) {
        const int32_t from = std::max(SelectedIndex, 0);
        if (from < last && !(plan.Order = Lines.MovedOrder(from, last, P)))
            return std::nullopt;
        plan.SelectedIndex = last;
    }
    return plan;
}

ViewUpdate CommitMove(clsStringArray& Lines, int32_t& SelectedIndex, MovePlan&& Plan) {
    if (Plan.Order)
        Lines.Reorder(std::move(*Plan.Order));
    SelectedIndex = Plan.SelectedIndex;
    return ViewUpdate::FocusAndRepaint;
}

std::optional<int32_t> PlanFind(const clsStringArray& Lines, int32_t SelectedIndex,
                                std::u16string_view FindText, SearchDirection Direction, Progress* P) {
    const int32_t found = Direction == SearchDirection::Down
                              ? linesearch::FindDown(Lines, SelectedIndex, FindText, P)
                              : linesearch::FindUp(Lines, SelectedIndex, FindText, P);
    if (IsCancelled(P))
        return std::nullopt;
    return found;
}

ViewUpdate CommitFind(int32_t& SelectedIndex, int32_t Found) {
    if (Found < 0)
        return ViewUpdate::None;
    SelectedIndex = Found;
    return ViewUpdate::FocusAndRepaint;
}

std::u16string NotFoundMessage(std::u16string_view FindText, SearchDirection Direction) {
    return std::u16string(FindText) + (Direction == SearchDirection::Down
                                           ? u"が下方向に見つかりませんでした。"
                                           : u"が上方向に見つかりませんでした。");
}

} // namespace linecommands

} // namespace rowsmith
