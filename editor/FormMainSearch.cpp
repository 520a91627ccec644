// Find, Find down and Find up: step from line to line that holds FindText.
// The prompt and the message here, the rules in LineCommands.
#include "editor/FormMain.h"

#include "editor/LineCommands.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"

#include <optional>

namespace rowsmith {

namespace {
// A scan without a match reads the whole document: from a million code units
// (or lines) on it runs beside the window.
constexpr int64_t kWorkUnits = int64_t(1) << 20;

const QString kSearching = QStringLiteral("検索しています…");
const QString kSearchFailed = QStringLiteral("検索できませんでした。");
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
// A cancelled scan leaves the selection as it was and says nothing.
void FormMain::findNext(SearchDirection Direction) {
    Progress progress;
    std::optional<int32_t> found;
    if (!runWork(
            progress, kSearching, kSearchFailed, static_cast<int64_t>(Lines.LiveUnits()) + Lines.GetSize(),
            kWorkUnits,
            [&] { found = linecommands::PlanFind(Lines, SelectedIndex, FindText, Direction, &progress); }) ||
        !found)
        return;
    const ViewUpdate update = linecommands::CommitFind(SelectedIndex, *found);
    if (update == ViewUpdate::None) {
        platform::MsgBox(this, QString::fromStdU16String(linecommands::NotFoundMessage(FindText, Direction)));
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
    if (linecommands::SearchAsks(FindText) && !askFindText())
        return;
    findNext(SearchDirection::Down);
}

void FormMain::mnuEditFindUp_Click() {
    if (linecommands::SearchAsks(FindText) && !askFindText())
        return;
    findNext(SearchDirection::Up);
}

} // namespace rowsmith
