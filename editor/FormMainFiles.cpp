// Open..., Save, Save As..., OpenFile, SaveFile and file drop: the window's
// side; the dialogs, the reading and the writing are in files/FileCommands.
#include "editor/FormMain.h"

#include "files/FileCommands.h"

#include <QDragEnterEvent>
#include <QDropEvent>

#include <optional>

namespace rowsmith {

namespace {
const QString kOpening = QStringLiteral("ファイルを読み込んでいます…");
const QString kSaving = QStringLiteral("ファイルを保存しています…");
} // namespace

// The file is read into a list of its own beside the window, which keeps
// painting the document it has; the new lines take the document's place
// only once all of them are there. Reading and writing always run beside
// the window: a disk or a network can make any file slow.
void FormMain::OpenFile(const QString& Name) {
    Progress progress;
    clsStringArray read;
    linefile::Codec readIn;
    linefile::FileError error;
    linefile::FileStamp stamp;
    const bool done = m_longWork.Run(progress, kOpening, [&] {
        error = filecommands::ReadDocument(Name, read, readIn, &progress, &stamp);
    });
    if (progress.IsCancelled())
        return; // the document, its name, its character set and the view stay as they were
    if (!done && !error)
        error = {linefile::ErrorKind::Io, 0}; // the work failed without a word of its own
    if (error) {
        // The document, its name, its character set and the view stay as they were.
        filecommands::ShowFileError(this, error, Name, linefile::FileAccess::Reading, m_charset);
        return;
    }
    Lines = std::move(read);
    FileName = Name;
    m_charset = readIn;
    m_stamp = stamp;
    DrawLines();
}

// The lines are only read while they are written; the window takes no
// input meanwhile, so nothing changes them. A cancelled save leaves the file
// as it was and says nothing. What the window does next follows the save's
// own outcome: a cancel that came once the new content was going into place
// came too late, and the save is done.
void FormMain::SaveFile(const QString& Name) {
    if (Name.isEmpty())
        return;
    const bool ownFile = Name == FileName;
    if (ownFile && !filecommands::MayOverwrite(this, Name, m_stamp))
        return;
    Progress progress;
    std::optional<linefile::FileError> outcome;
    linefile::FileStamp saved;
    // Closing the window meanwhile lets the save end first: only its own Cancel stops it.
    m_longWork.Run(
        progress, kSaving,
        [&] { outcome = filecommands::WriteDocument(Name, Lines, m_charset, &progress, &saved); },
        platform::WhenClosed::FinishWork);
    if (!outcome) {
        if (progress.IsCancelled())
            return; // not begun: other work was under way
        // The work failed without a word of its own.
        outcome = linefile::FileError{linefile::ErrorKind::Io, 0};
    }
    if (ownFile && saved.Known())
        m_stamp = saved;
    filecommands::ShowSaveOutcome(this, *outcome, Name, m_charset);
    // The line the message names is selected and shown, to be mended.
    if (outcome->Kind == linefile::ErrorKind::Unencodable && outcome->Line >= 0 &&
        outcome->Line < Lines.GetSize()) {
        SelectedIndex = outcome->Line;
        Focus();
        DrawLines();
    }
}

void FormMain::mnuFileOpen_Click() {
    if (const auto chosen = filecommands::AskFileToOpen(this))
        OpenFile(*chosen);
}

void FormMain::mnuFileSaveAs_Click() {
    if (const auto chosen = filecommands::AskFileToSave(this))
        SaveFile(*chosen);
}

void FormMain::mnuFileSave_Click() {
    if (FileName.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    SaveFile(FileName);
}

void FormMain::dragEnterEvent(QDragEnterEvent* Event) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void FormMain::dragMoveEvent(QDragMoveEvent* Event) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void FormMain::dropEvent(QDropEvent* Event) {
    if (const auto dropped = filecommands::TakeDroppedFile(Event))
        OpenFile(*dropped);
}

} // namespace rowsmith
