// Find, Find down and Find up: step from line to line that holds FindText.
// The prompt and the message here, the rules in LineCommands.
#include "editor/FormMain.h"

#include "editor/LineCommands.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"
#include "platform/WaitCursor.h"

using rowsmith::SearchDirection;
using rowsmith::ViewUpdate;
namespace LineCommands = rowsmith::LineCommands;

namespace {
// A scan without a match reads the whole document: from a few million code
// units on that takes a noticeable moment.
constexpr int64_t kWaitUnits = 4 << 20;
} // namespace

// Asks for the search text. False when the answer is empty (also Cancel):
// the command then ends and FindText keeps its value.
bool FormMain::askFindText() {
    const QString answer = modInputBoxEx::InputBoxEx(QStringLiteral("検索文字列？"), QString(), QString());
    if (answer.isEmpty())
        return false;
    FindText = answer.toStdU16String();
    return true;
}

// Selects the next line below (or above) the selection that holds FindText
// and scrolls it into view; says so when there is none.
void FormMain::findNext(SearchDirection Direction) {
    ViewUpdate update;
    {
        platform::WaitCursor wait(static_cast<int64_t>(Lines.LiveUnits()), kWaitUnits);
        update = LineCommands::FindNext(Lines, SelectedIndex, FindText, Direction);
    }
    if (update == ViewUpdate::None) {
        platform::MsgBox(this, QString::fromStdU16String(LineCommands::NotFoundMessage(FindText, Direction)));
        return;
    }
    updateView(update);
}

void FormMain::mnuEditFind_Click() {
    if (!askFindText())
        return;
    findNext(SearchDirection::Down);
}

void FormMain::mnuEditFindDown_Click() {
    if (LineCommands::SearchAsks(FindText) && !askFindText())
        return;
    findNext(SearchDirection::Down);
}

void FormMain::mnuEditFindUp_Click() {
    if (LineCommands::SearchAsks(FindText) && !askFindText())
        return;
    findNext(SearchDirection::Up);
}
