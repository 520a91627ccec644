// What assistive technology sees of the one-line box: an editable text with
// its caret, selection and characters, read only when asked for; and every
// change and caret move, told as it happens.
#pragma once

#include "inputbox/LineBuffer.h"

class QObject;

namespace rowsmith::singlelineeditaccessible {

// Makes the toolkit ask us for the box's accessible interface. Once per
// process; later calls do nothing.
void Install();

// Tells a connected screen reader of a change of Edit's text, then of where
// its caret is. Without one connected each costs one test.
void TextChanged(QObject* Edit, const LineBuffer::Change& Change, const LineBuffer& Buffer);
void CaretMoved(QObject* Edit, const LineBuffer& Buffer);

} // namespace rowsmith::singlelineeditaccessible
