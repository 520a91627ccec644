// The line commands of the Edit menu, the toolbar and the double-click.
#include "editor/FormMain.h"

#include "inputbox/modInputBoxEx.h"
#include "lines/clsRandom.h"
#include "platform/MsgBox.h"
#include "platform/WaitCursor.h"

#include <algorithm>
#include <climits>

std::u16string FormMain::GetAddValue() {
    return modInputBoxEx::InputBoxEx(QStringLiteral("追加する行のデータを入力してください。"),
                                     platform::AppTitle)
        .toStdU16String();
}

void FormMain::Form_DblClick() {
    EditorRandom().ReseedFromClock();
    mnuEditEdit_Click();
}

void FormMain::mnuEditEdit_Click() {
    if (!Lines.IsExist(SelectedIndex))
        return;
    const std::u16string_view line = Lines.View(SelectedIndex);
    const QString current = QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
    const QString answer = modInputBoxEx::InputBoxEx(QStringLiteral("新しい値は？"), QString(), current);
    Lines.Element(SelectedIndex, answer.toStdU16String());
    DrawLines();
}

void FormMain::mnuEditAddBefore_Click() {
    const std::u16string v = GetAddValue();
    Lines.Insert(SelectedIndex, v);
    Focus();
    DrawLines();
}

void FormMain::mnuEditAddAfter_Click() {
    const std::u16string v = GetAddValue();
    // SelectedIndex + 1 cannot overflow in practice, but a selection pushed
    // to the top of the range by repeated adds must not wrap around.
    const int32_t at = SelectedIndex < INT32_MAX ? SelectedIndex + 1 : SelectedIndex;
    Lines.Insert(at, v);
    SelectedIndex = at;
    Focus();
    DrawLines();
}

void FormMain::mnuEditAddFirst_Click() {
    const std::u16string v = GetAddValue();
    Lines.Unshift(v);
    SelectedIndex = 0;
    Focus();
    DrawLines();
}

void FormMain::mnuEditAddLast_Click() {
    const std::u16string v = GetAddValue();
    Lines.Push(v);
    SelectedIndex = Lines.GetSize() - 1;
    Focus();
    DrawLines();
}

void FormMain::mnuEditDelete_Click() {
    Lines.Delete(SelectedIndex);
    DrawLines();
}

void FormMain::mnuEditMoveUp_Click() {
    if (SelectedIndex <= 0)
        return;
    Lines.Swap(SelectedIndex, SelectedIndex - 1);
    --SelectedIndex;
    Focus();
    DrawLines();
}

void FormMain::mnuEditMoveDown_Click() {
    if (SelectedIndex >= Lines.GetSize() - 1)
        return;
    Lines.Swap(SelectedIndex, SelectedIndex + 1);
    ++SelectedIndex;
    Focus();
    DrawLines();
}

// Moving a line to the top or the bottom shifts the line records in between;
// from a few million of them on that takes a noticeable moment.
constexpr int64_t kWaitMoveLines = 2'000'000;

// Move to top and Move to bottom exchange the selected line with its
// neighbour one step at a time; the result equals taking the line out and
// putting it in at the other end, which is what is done here in one move.
// Steps that a selection outside the list makes refused exchanges of only
// move the selection, so the line that travels is the one nearest to it.
void FormMain::mnuEditMoveFirst_Click() {
    if (SelectedIndex > 0) {
        const int32_t from = std::min(SelectedIndex, Lines.GetSize() - 1);
        if (from > 0) {
            platform::WaitCursor wait(from, kWaitMoveLines);
            Lines.Insert(0, Lines.Delete(from).value_or(std::u16string()));
        }
        SelectedIndex = 0;
    }
    Focus();
    DrawLines();
}

void FormMain::mnuEditMoveLast_Click() {
    const int32_t last = Lines.GetSize() - 1;
    if (SelectedIndex < last) {
        const int32_t from = std::max(SelectedIndex, 0);
        if (from < last) {
            platform::WaitCursor wait(last - from, kWaitMoveLines);
            Lines.Insert(last, Lines.Delete(from).value_or(std::u16string()));
        }
        SelectedIndex = last;
    }
    Focus();
    DrawLines();
}

void FormMain::mnuEditSort_Click() {
    {
        platform::WaitCursor wait(Lines.GetSize());
        Lines.Sort(0);
    }
    DrawLines();
}

void FormMain::mnuEditSortReverse_Click() {
    {
        platform::WaitCursor wait(Lines.GetSize());
        Lines.ReverseSort(0);
    }
    DrawLines();
}

void FormMain::mnuSortShuffle_Click() {
    {
        platform::WaitCursor wait(Lines.GetSize());
        Lines.Shuffle();
    }
    DrawLines();
}
