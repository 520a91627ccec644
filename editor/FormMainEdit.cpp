#include "editor/FormMain.h"

// Placeholder until the line commands land.
std::u16string FormMain::GetAddValue() { return {}; }
void FormMain::Form_DblClick() {}
void FormMain::mnuEditEdit_Click() {}
void FormMain::mnuEditAddBefore_Click() {}
void FormMain::mnuEditAddAfter_Click() {}
void FormMain::mnuEditAddFirst_Click() {}
void FormMain::mnuEditAddLast_Click() {}
void FormMain::mnuEditDelete_Click() {}
void FormMain::mnuEditMoveUp_Click() {}
void FormMain::mnuEditMoveDown_Click() {}
void FormMain::mnuEditMoveFirst_Click() {}
void FormMain::mnuEditMoveLast_Click() {}
void FormMain::mnuEditSort_Click() {}
void FormMain::mnuEditSortReverse_Click() {}
void FormMain::mnuSortShuffle_Click() {}
