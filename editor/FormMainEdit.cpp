// The line commands of the Edit menu, the toolbar and the double-click: the
// prompts here, the rules in LineCommands.
#include "editor/FormMain.h"

#include "editor/LineCommands.h"
#include "inputbox/modInputBoxEx.h"
#include "lines/Random.h"
#include "platform/AppInfo.h"
#include "platform/MsgBox.h"

#include <optional>
#include <utility>

namespace rowsmith {

namespace {
// Sort, Shuffle and the moves to either end run beside the window from this
// many lines on; below, they take no noticeable time.
constexpr int64_t kWorkLines = int64_t(1) << 16;

const QString kSorting = QStringLiteral("並べ替えています…");
const QString kShuffling = QStringLiteral("シャッフルしています…");
const QString kMoving = QStringLiteral("行を移動しています…");
// What the message says when one of them fails, before its reason.
const QString kSortFailed = QStringLiteral("並べ替えできませんでした。");
const QString kShuffleFailed = QStringLiteral("シャッフルできませんでした。");
const QString kMoveFailed = QStringLiteral("行を移動できませんでした。");
const QString kEditFailed = QStringLiteral("行を変更できませんでした。");
} // namespace

void FormMain::updateView(ViewUpdate Update) {
    if (Update == ViewUpdate::FocusAndRepaint)
        Focus();
    if (Update != ViewUpdate::None)
        DrawLines();
}

std::u16string FormMain::GetAddValue() {
    return modInputBoxEx::InputBoxEx(QStringLiteral("追加する行のデータを入力してください。"),
                                     platform::AppTitle)
        .toStdU16String();
}

void FormMain::EditByDoubleClick() {
    EditorRandom().ReseedFromClock();
    mnuEditEdit_Click();
}

void FormMain::mnuEditEdit_Click() {
    if (!linecommands::CanEdit(Lines, SelectedIndex))
        return;
    const LineView line = Lines.View(SelectedIndex);
    const auto length = static_cast<qsizetype>(line.size());
    const QString current = line.IsWide()
                                ? QString::fromUtf16(line.Wide(), length)
                                : QString::fromLatin1(reinterpret_cast<const char*>(line.Narrow()), length);
    const QString answer = modInputBoxEx::InputBoxEx(QStringLiteral("新しい値は？"), QString(), current);
    guarded(kEditFailed,
            [&] { updateView(linecommands::Edit(Lines, SelectedIndex, answer.toStdU16String())); });
}

void FormMain::mnuEditAddBefore_Click() {
    const std::u16string v = GetAddValue();
    guarded(kEditFailed, [&] { updateView(linecommands::AddBefore(Lines, SelectedIndex, v)); });
}

void FormMain::mnuEditAddAfter_Click() {
    const std::u16string v = GetAddValue();
    guarded(kEditFailed, [&] { updateView(linecommands::AddAfter(Lines, SelectedIndex, v)); });
}

void FormMain::mnuEditAddFirst_Click() {
    const std::u16string v = GetAddValue();
    guarded(kEditFailed, [&] { updateView(linecommands::AddFirst(Lines, SelectedIndex, v)); });
}

void FormMain::mnuEditAddLast_Click() {
    const std::u16string v = GetAddValue();
    guarded(kEditFailed, [&] { updateView(linecommands::AddLast(Lines, SelectedIndex, v)); });
}

void FormMain::mnuEditDelete_Click() {
    guarded(kEditFailed, [&] { updateView(linecommands::Delete(Lines, SelectedIndex)); });
}

void FormMain::mnuEditMoveUp_Click() {
    updateView(linecommands::MoveUp(Lines, SelectedIndex));
}

void FormMain::mnuEditMoveDown_Click() {
    updateView(linecommands::MoveDown(Lines, SelectedIndex));
}

// The long commands work out their outcome first, reading the document
// only (beside the window on large documents), then put it in place here. A
// cancelled one leaves the document, the selection and the generator as they
// were, and repaints nothing.

void FormMain::moveLine(std::optional<linecommands::MovePlan> (*Plan)(const clsStringArray&, int32_t,
                                                                      Progress*)) {
    Progress progress;
    std::optional<linecommands::MovePlan> plan;
    if (!runWork(progress, kMoving, kMoveFailed, Lines.GetSize(), kWorkLines,
                 [&] { plan = Plan(Lines, SelectedIndex, &progress); }) ||
        !plan)
        return;
    guarded(kMoveFailed,
            [&] { updateView(linecommands::CommitMove(Lines, SelectedIndex, std::move(*plan))); });
}

void FormMain::mnuEditMoveFirst_Click() {
    moveLine(&linecommands::PlanMoveToTop);
}

void FormMain::mnuEditMoveLast_Click() {
    moveLine(&linecommands::PlanMoveToBottom);
}

void FormMain::sortLines(SortOrder Order) {
    Progress progress;
    std::optional<linecommands::LineOrder> sorted;
    if (!runWork(progress, kSorting, kSortFailed, Lines.GetSize(), kWorkLines,
                 [&] { sorted = linecommands::PlanSort(Lines, Order, &progress); }) ||
        !sorted)
        return;
    guarded(kSortFailed, [&] { updateView(linecommands::CommitSort(Lines, std::move(*sorted))); });
}

void FormMain::mnuEditSort_Click() {
    sortLines(SortOrder::Ascending);
}

void FormMain::mnuEditSortReverse_Click() {
    sortLines(SortOrder::Descending);
}

void FormMain::mnuSortShuffle_Click() {
    Progress progress;
    std::optional<linecommands::ShufflePlan> plan;
    if (!runWork(progress, kShuffling, kShuffleFailed, Lines.GetSize(), kWorkLines,
                 [&] { plan = linecommands::PlanShuffle(Lines, EditorRandom(), &progress); }) ||
        !plan)
        return;
    guarded(kShuffleFailed,
            [&] { updateView(linecommands::CommitShuffle(Lines, EditorRandom(), std::move(*plan))); });
}

} // namespace rowsmith
