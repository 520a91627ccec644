#include "editor/FormMain.h"

// Placeholder until pointer and key selection land.
void FormMain::Form_MouseDown(int, int, double, const QPoint&) {}
void FormMain::Form_MouseMove(int, double) {}
void FormMain::Form_MouseUp(int) {}
void FormMain::Form_KeyDown(int) {}
