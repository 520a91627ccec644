#include "editor/FormMain.h"

// Placeholder until search lands.
void FormMain::mnuEditFind_Click() {}
void FormMain::mnuEditFindDown_Click() {}
void FormMain::mnuEditFindUp_Click() {}
