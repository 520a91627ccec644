#include "editor/FormMain.h"

#include <QDragEnterEvent>

// Placeholder until the file commands land.
void FormMain::OpenFile(const QString&) {}
void FormMain::SaveFile(const QString&) {}
void FormMain::mnuFileOpen_Click() {}
void FormMain::mnuFileSave_Click() {}
void FormMain::mnuFileSaveAs_Click() {}
void FormMain::dragEnterEvent(QDragEnterEvent* Event) { Event->ignore(); }
void FormMain::dragMoveEvent(QDragMoveEvent* Event) { Event->ignore(); }
void FormMain::dropEvent(QDropEvent* Event) { Event->ignore(); }
