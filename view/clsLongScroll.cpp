#include "view/clsLongScroll.h"

#include <algorithm>
#include <cmath>

namespace rowsmith {

namespace {
constexpr int32_t kBarLimit = 32767;

int32_t barMaximum(const ScrollBar16* bar) {
    return bar ? bar->GetMaximum() : 0;
}
} // namespace

// The quotient first, then the product, then the floor, all in double
// precision. The result is held within the 16-bit range so that no argument,
// however far outside 0..Max, can overflow.
int16_t clsLongScroll::ToIntValue(int32_t LongValue) const {
    if (m_max == 0)
        return 0;
    const double q = static_cast<double>(barMaximum(m_bar)) / static_cast<double>(m_max);
    const double p = std::floor(q * static_cast<double>(LongValue));
    return static_cast<int16_t>(std::clamp(p, -32768.0, 32767.0));
}

int32_t clsLongScroll::ToLongValue(int16_t IntValue) const {
    const int32_t barMax = barMaximum(m_bar);
    if (barMax == 0)
        return 0;
    const double q = static_cast<double>(m_max) / static_cast<double>(barMax);
    const double v = std::floor(q * static_cast<double>(IntValue));
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The new maximum is stored before the bar is given it: a bar pulled down
// into a smaller range raises its change notification at once, and the
// Update it runs must map the new position with the new range, not the old
// one (which read a bar at the end of a short list as a line far past it).
// Then Value is held within 0..Max, and the bar shows it: a first line past
// the end of a shorter list, or one kept while the list was emptied, would
// leave the list showing no row, and a range that grows past the bar's
// limit changes what each position of the bar stands for.
void clsLongScroll::Max(int32_t NewValue) {
    m_max = NewValue;
    if (m_bar)
        m_bar->SetMaximum(static_cast<int16_t>(std::clamp(NewValue, 0, kBarLimit)));
    Value(std::clamp(m_value, 0, std::max(m_max, 0)));
}

// Focus can ask for a first line beyond Max (a selection past the end of the
// list, a line added while Max still describes the shorter list, or a window
// too low for two whole rows). The bar is then given the nearest end of its
// range, never a position it cannot hold, while Value keeps the line asked
// for; the range that the repaint then sets (Max) brings it back into 0..Max.
void clsLongScroll::Value(int32_t NewValue) {
    if (m_bar) {
        const int16_t barMax = std::max<int16_t>(m_bar->GetMaximum(), 0);
        const int16_t p = std::clamp<int16_t>(ToIntValue(NewValue), 0, barMax);
        if (m_bar->GetPosition() != p)
            m_bar->SetPosition(p);
    }
    m_value = NewValue;
}

clsLongScroll::ScrollResult clsLongScroll::Scroll(int64_t Lines) {
    // A first line beyond Max (see Value) is brought back into range by any turn.
    const int64_t top = std::max<int64_t>(m_max, 0);
    const int32_t target = static_cast<int32_t>(std::clamp<int64_t>(int64_t(m_value) + Lines, 0, top));
    if (target == m_value)
        return ScrollResult::Unchanged;
    m_value = target;
    if (!m_bar)
        return ScrollResult::ValueOnly;
    const int16_t barMax = std::max<int16_t>(m_bar->GetMaximum(), 0);
    const int16_t p = std::clamp<int16_t>(ToIntValue(target), 0, barMax);
    if (m_bar->GetPosition() == p)
        return ScrollResult::ValueOnly;
    m_bar->SetPosition(p);
    return ScrollResult::BarMoved;
}

namespace {
// Whole steps in Total units of Per each, rounded toward zero; Total keeps the rest.
int64_t takeWhole(int64_t& Total, int64_t Per) {
    const int64_t steps = Total / Per;
    Total -= steps * Per;
    return steps;
}

// A turn in the other direction starts afresh.
void dropIfTurned(int64_t& Rest, int64_t Delta) {
    if ((Rest < 0 && Delta > 0) || (Rest > 0 && Delta < 0))
        Rest = 0;
}
} // namespace

int64_t WheelSteps::AddAngle(int32_t Angle, int32_t StepsPerNotch) {
    if (StepsPerNotch <= 0)
        return 0;
    dropIfTurned(m_angle, Angle);
    // Kept in units of angle times steps, so that a notch of 120 gives
    // exactly StepsPerNotch and a fraction of a notch adds up.
    m_angle += int64_t(Angle) * StepsPerNotch;
    return takeWhole(m_angle, kUnitsPerNotch);
}

int64_t WheelSteps::AddPixels(int32_t Pixels, int32_t PixelsPerStep) {
    if (PixelsPerStep <= 0)
        return 0;
    dropIfTurned(m_pixels, Pixels);
    m_pixels += Pixels;
    return takeWhole(m_pixels, PixelsPerStep);
}

void clsLongScroll::Update() {
    if (!m_bar)
        return;
    const int16_t position = m_bar->GetPosition();
    if (position != ToIntValue(m_value))
        m_value = ToLongValue(position);
}

} // namespace rowsmith
