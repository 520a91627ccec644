/*
 * Shows a QScrollBar's range and position as 16-bit values: reads are clamped into 0..32767, and a
 * negative maximum is raised to 0.
 */
#include "platform/ScrollBar16.h"

#include <QScrollBar>

#include <algorithm>

namespace {
int16_t to16(int v) {
    return static_cast<int16_t>(std::clamp(v, 0, 32767));
}
} // namespace

int16_t ScrollBar16::GetMaximum() const {
    return to16(bar_->maximum());
}

void ScrollBar16::SetMaximum(int16_t NewValue) {
    bar_->setMaximum(std::max<int16_t>(NewValue, 0));
}

int16_t ScrollBar16::GetPosition() const {
    return to16(bar_->value());
}

void ScrollBar16::SetPosition(int16_t NewValue) {
    bar_->setValue(NewValue);
}
