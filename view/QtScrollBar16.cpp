/*
 * Forwards the adapter's reads and writes to the wrapped QScrollBar, clamping values read into
 * 0..32767 and negative maxima to 0.
 */
#include "view/QtScrollBar16.h"

#include <QScrollBar>

#include <algorithm>

namespace rowsmith {

namespace {
int16_t to16(int v) {
    // A bar value of 40000 reads as 32767, and -5 reads as 0.
    return static_cast<int16_t>(std::clamp(v, 0, 32767));
}
} // namespace

int16_t QtScrollBar16::GetMaximum() const {
    return to16(m_bar->maximum());
}

void QtScrollBar16::SetMaximum(int16_t NewValue) {
    m_bar->setMaximum(std::max<int16_t>(NewValue, 0));
}

int16_t QtScrollBar16::GetPosition() const {
    return to16(m_bar->value());
}

void QtScrollBar16::SetPosition(int16_t NewValue) {
    m_bar->setValue(NewValue);
}

} // namespace rowsmith
