#include "editor/FormMain.h"

#include "view/clsListSurface.h"

#include <QCloseEvent>

// Placeholder window until the real one lands.
FormMain::FormMain(QWidget* parent) : QMainWindow(parent) {
    surface = new clsListSurface(this);
    setCentralWidget(surface);
    setWindowTitle(QStringLiteral("Rowsmith"));
}

FormMain::~FormMain() = default;

void FormMain::StartUp(const QString&) { mnuFileNew_Click(); }

void FormMain::mnuFileNew_Click() {
    Lines.InitSize(0);
    SelectedIndex = -1;
    FileName.clear();
    DrawLines();
}
void FormMain::mnuFileExit_Click() { close(); }
void FormMain::mnuHelpHowTo_Click() {}
void FormMain::mnuHelpAbout_Click() {}
void FormMain::closeEvent(QCloseEvent* Event) { Event->accept(); }
