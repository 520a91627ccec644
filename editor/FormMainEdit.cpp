// The line commands of the Edit menu, the toolbar and the double-click: the
// prompts here, the rules in LineCommands.
#include "editor/FormMain.h"

#include "editor/LineCommands.h"
#include "inputbox/modInputBoxEx.h"
#include "lines/clsRandom.h"
#include "platform/MsgBox.h"
#include "platform/WaitCursor.h"

using rowsmith::SortOrder;
using rowsmith::ViewUpdate;
namespace LineCommands = rowsmith::LineCommands;

namespace {
// Moving a line to the top or the bottom shifts the line records in between;
// from a few million of them on that takes a noticeable moment.
constexpr int64_t kWaitMoveLines = 2'000'000;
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
    if (!LineCommands::CanEdit(Lines, SelectedIndex))
        return;
    const LineView line = Lines.View(SelectedIndex);
    const auto length = static_cast<qsizetype>(line.size());
    const QString current = line.IsWide()
                                ? QString::fromUtf16(line.Wide(), length)
                                : QString::fromLatin1(reinterpret_cast<const char*>(line.Narrow()), length);
    const QString answer = modInputBoxEx::InputBoxEx(QStringLiteral("新しい値は？"), QString(), current);
    updateView(LineCommands::Edit(Lines, SelectedIndex, answer.toStdU16String()));
}

void FormMain::mnuEditAddBefore_Click() {
    const std::u16string v = GetAddValue();
    updateView(LineCommands::AddBefore(Lines, SelectedIndex, v));
}

void FormMain::mnuEditAddAfter_Click() {
    const std::u16string v = GetAddValue();
    updateView(LineCommands::AddAfter(Lines, SelectedIndex, v));
}

void FormMain::mnuEditAddFirst_Click() {
    const std::u16string v = GetAddValue();
    updateView(LineCommands::AddFirst(Lines, SelectedIndex, v));
}

void FormMain::mnuEditAddLast_Click() {
    const std::u16string v = GetAddValue();
    updateView(LineCommands::AddLast(Lines, SelectedIndex, v));
}

void FormMain::mnuEditDelete_Click() {
    updateView(LineCommands::Delete(Lines, SelectedIndex));
}

void FormMain::mnuEditMoveUp_Click() {
    updateView(LineCommands::MoveUp(Lines, SelectedIndex));
}

void FormMain::mnuEditMoveDown_Click() {
    updateView(LineCommands::MoveDown(Lines, SelectedIndex));
}

void FormMain::mnuEditMoveFirst_Click() {
    ViewUpdate update;
    {
        platform::WaitCursor wait(LineCommands::MoveToTopDistance(Lines, SelectedIndex), kWaitMoveLines);
        update = LineCommands::MoveToTop(Lines, SelectedIndex);
    }
    updateView(update);
}

void FormMain::mnuEditMoveLast_Click() {
    ViewUpdate update;
    {
        platform::WaitCursor wait(LineCommands::MoveToBottomDistance(Lines, SelectedIndex), kWaitMoveLines);
        update = LineCommands::MoveToBottom(Lines, SelectedIndex);
    }
    updateView(update);
}

void FormMain::mnuEditSort_Click() {
    ViewUpdate update;
    {
        platform::WaitCursor wait(Lines.GetSize());
        update = LineCommands::Sort(Lines, SortOrder::Ascending);
    }
    updateView(update);
}

void FormMain::mnuEditSortReverse_Click() {
    ViewUpdate update;
    {
        platform::WaitCursor wait(Lines.GetSize());
        update = LineCommands::Sort(Lines, SortOrder::Descending);
    }
    updateView(update);
}

void FormMain::mnuSortShuffle_Click() {
    ViewUpdate update;
    {
        platform::WaitCursor wait(Lines.GetSize());
        update = LineCommands::Shuffle(Lines, EditorRandom());
    }
    updateView(update);
}
