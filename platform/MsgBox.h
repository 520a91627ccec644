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

// A question in the same box, with the buttons はい(&Y) and いいえ(&N) (Alt
// and the letter, or the letter alone); いいえ is the default, and Escape or
// the close box answer it.
enum class Answer { Yes, No };
Answer AskYesNo(QWidget* Owner, const QString& Text);

// Test seam: while set, AskYesNo hands its text to the hook and gives its answer.
using AskHook = std::function<Answer(const QString& Text)>;
void SetAskHook(AskHook Hook);

} // namespace platform

} // namespace rowsmith
