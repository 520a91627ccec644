// Reading and writing the document, the file commands and file drop.
#include "editor/FormMain.h"

#include "files/LineFile.h"
#include "files/PathText.h"
#include "files/modCommonDialog.h"
#include "platform/MsgBox.h"
#include "platform/WaitCursor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string>

namespace {

// 4 << 20 is 4,194,304 bytes.
constexpr int64_t kWaitBytes = 4 << 20; // show the wait cursor from 4 MB on

const QString kFilter = QStringLiteral("全てのファイル") + QChar(0) + QStringLiteral("*.*");

// The path's own bytes (files/PathText.h).
std::string pathBytes(const QString& Name) {
    return linefile::TextToPath(Name.toStdU16String());
}

void showError(FormMain* Form, const linefile::FileError& Error, const QString& Name, bool Writing) {
    platform::MsgBox(Form, QString::fromStdString(linefile::DescribeError(Error, pathBytes(Name), Writing)));
}

} // namespace

void FormMain::OpenFile(const QString& Name) {
    linefile::FileError error;
    {
        // The inner block ends the wait cursor before any message box appears.
        const std::string path = pathBytes(Name);
        std::error_code ignored;
        // With an error_code, file_size does not throw; on failure it returns the all-ones value,
        // which becomes -1 here.
        platform::WaitCursor wait(int64_t(std::filesystem::file_size(path, ignored)), kWaitBytes);
        error = linefile::ReadLineFile(path, linefile::LocaleCodec(), Lines);
    }
    if (error) {
        // The document, its name and the view stay as they were.
        showError(this, error, Name, false);
        return;
    }
    // The name and the view change only after a successful read, so Save keeps writing the earlier
    // file when an open fails.
    FileName = Name;
    DrawLines();
}

void FormMain::SaveFile(const QString& Name) {
    // An empty name writes nothing and shows nothing.
    if (Name.isEmpty())
        return;
    linefile::FileError error;
    {
        // Here the threshold is counted in lines, 200000, not in bytes.
        platform::WaitCursor wait(Lines.GetSize(), 200000);
        error = linefile::WriteLineFile(pathBytes(Name), Lines, linefile::LocaleCodec());
    }
    if (error)
        showError(this, error, Name, true);
}

// The dialog requires an existing file and path, and hides the read-only box. Cancelling it leaves
// everything as it was.
void FormMain::mnuFileOpen_Click() {
    modCommonDialog::OPENFILENAME record;
    modCommonDialog::InitOpenFileName(
        record, this, kFilter, 250, 250, QString(), QStringLiteral("ファイルを開く"),
        modCommonDialog::OFN_FILEMUSTEXIST | modCommonDialog::OFN_PATHMUSTEXIST |
            modCommonDialog::OFN_HIDEREADONLY,
        QString());
    QString chosen;
    if (modCommonDialog::GetOpenFileName(record, chosen))
        OpenFile(chosen);
}

void FormMain::mnuFileSaveAs_Click() {
    modCommonDialog::OPENFILENAME record;
    modCommonDialog::InitOpenFileName(
        record, this, kFilter, 250, 250, QString(), QStringLiteral("ファイルを保存"),
        modCommonDialog::OFN_OVERWRITEPROMPT | modCommonDialog::OFN_HIDEREADONLY, QString());
    QString chosen;
    if (modCommonDialog::GetSaveFileName(record, chosen))
        SaveFile(chosen);
}

// A document that has no name yet goes through Save As.
void FormMain::mnuFileSave_Click() {
    if (FileName.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    SaveFile(FileName);
}

// Every drag is accepted as a copy. Only dropEvent looks at what is carried.
void FormMain::dragEnterEvent(QDragEnterEvent* Event) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void FormMain::dragMoveEvent(QDragMoveEvent* Event) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

// Only the first URL counts, and only when it is a local file. Any other drop returns without
// being accepted.
void FormMain::dropEvent(QDropEvent* Event) {
    const QMimeData* data = Event->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return;
    const QUrl first = data->urls().first();
    if (!first.isLocalFile())
        return;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    OpenFile(first.toLocalFile());
}
