#include "editor/FormMain.h"

// Placeholder until the view lands.
void FormMain::DrawLines() {}
void FormMain::Focus() {}
void FormMain::Form_Paint(QPainter&) {}
void FormMain::Form_Resize() {}
void FormMain::vscData_Change() {}
void FormMain::hscData_Change() {}
int FormMain::ToolBarHeight() const { return 0; }
int FormMain::RowHeight() const { return 1; }
int FormMain::ListWidth() const { return 0; }
int FormMain::ListHeight() const { return 0; }
int FormMain::VisibleRows() const { return 0; }
int FormMain::TwipsToPixelsX(double Twips) const { return static_cast<int>(Twips / 15); }
int FormMain::TwipsToPixelsY(double Twips) const { return static_cast<int>(Twips / 15); }
