// Find, Find down and Find up: step from line to line that holds FindText.
#include "editor/FormMain.h"

#include "editor/TextSearch.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"
#include "platform/WaitCursor.h"

// Asks for the search text. False when the answer is empty (also Cancel):
// the command then ends and FindText keeps its value.
static bool askFindText(FormMain& Form) {
    const QString answer = modInputBoxEx::InputBoxEx(QStringLiteral("検索文字列？"), QString(), QString());
    if (answer.isEmpty())
        return false;
    Form.FindText = answer.toStdU16String();
    return true;
}

// A scan without a match reads the whole document: from a few million code
// units on that takes a noticeable moment.
constexpr int64_t kWaitUnits = 4 << 20;

// Selects the next line below (or above) the selection that holds FindText
// and scrolls it into view; says so when there is none.
static void findNext(FormMain& Form, bool Downward) {
    int32_t found;
    {
        platform::WaitCursor wait(static_cast<int64_t>(Form.Lines.LiveUnits()), kWaitUnits);
        found = Downward ? TextSearch::FindDown(Form.Lines, Form.SelectedIndex, Form.FindText)
                         : TextSearch::FindUp(Form.Lines, Form.SelectedIndex, Form.FindText);
    }
    if (found < 0) {
        platform::MsgBox(&Form, QString::fromStdU16String(Form.FindText) +
                                    (Downward ? QStringLiteral("が下方向に見つかりませんでした。")
                                              : QStringLiteral("が上方向に見つかりませんでした。")));
        return;
    }
    Form.SelectedIndex = found;
    Form.Focus();
    Form.DrawLines();
}

void FormMain::mnuEditFind_Click() {
    if (!askFindText(*this))
        return;
    findNext(*this, true);
}

void FormMain::mnuEditFindDown_Click() {
    if (FindText.empty() && !askFindText(*this))
        return;
    findNext(*this, true);
}

void FormMain::mnuEditFindUp_Click() {
    if (FindText.empty() && !askFindText(*this))
        return;
    findNext(*this, false);
}
