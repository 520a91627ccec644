// Open..., Save, Save As..., OpenFile, SaveFile and file drop: the window's
// side; the dialogs, the reading and the writing are in files/FileCommands.
#include "editor/FormMain.h"

#include "files/FileCommands.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void FormMain::OpenFile(const QString& Name) {
    linefile::Codec readIn;
    if (const linefile::FileError error = filecommands::ReadDocument(Name, Lines, readIn)) {
        // The document, its name, its character set and the view stay as they were.
        filecommands::ShowFileError(this, error, Name, linefile::FileAccess::Reading, m_charset);
        return;
    }
    FileName = Name;
    m_charset = readIn;
    DrawLines();
}

void FormMain::SaveFile(const QString& Name) {
    if (Name.isEmpty())
        return;
    if (const linefile::FileError error = filecommands::WriteDocument(Name, Lines, m_charset))
        filecommands::ShowFileError(this, error, Name, linefile::FileAccess::Writing, m_charset);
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
