// Message boxes of the editor: modal, OK only, no icon, caption "Rowsmith".
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace rowsmith {

namespace platform {

void MsgBox(QWidget* Owner, const QString& Text);

// How many messages MsgBox has given so far (long work asks whether the
// command that ran it ended with a message).
int MessageCount();

// Test seam: while set, MsgBox hands its text to the hook instead of showing a box.
using MsgBoxHook = std::function<void(const QString& Text)>;
void SetMsgBoxHook(MsgBoxHook Hook);

} // namespace platform

} // namespace rowsmith
