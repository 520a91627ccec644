// Gives a scroll bar with a signed 16-bit position and maximum a signed 32-bit
// range: Value in 0..Max maps onto the bar's 0..32767 by proportion (the
// identity while Max <= 32767).
#pragma once

#include <cstdint>

namespace rowsmith {

// The four operations the adapter needs from its bar. Writing the position,
// or a maximum below the position, may raise the bar's change notification
// before the write returns.
class ScrollBar16 {
public:
    virtual ~ScrollBar16() = default;
    virtual int16_t GetMaximum() const = 0;
    virtual void SetMaximum(int16_t NewValue) = 0;
    virtual int16_t GetPosition() const = 0;
    virtual void SetPosition(int16_t NewValue) = 0;
};

class clsLongScroll {
public:
    ScrollBar16* ScrollBar() const { return m_bar; }
    void ScrollBar(ScrollBar16* Bar) { m_bar = Bar; }

    int32_t Max() const { return m_max; }
    // Stores NewValue, gives the bar its part of it, then holds Value within
    // 0..Max with the bar showing it.
    void Max(int32_t NewValue);

    int32_t Value() const { return m_value; }
    void Value(int32_t NewValue);

    void Update();

    int32_t ToLongValue(int16_t IntValue) const;
    int16_t ToIntValue(int32_t LongValue) const;

    // Moves the first visible line by Lines (the wheel), held to 0..Max, in
    // lines of the document whatever the bar's step. Value is stored before
    // the bar is written, so the change notification that the write raises
    // finds the bar showing Value and keeps it exactly. Returns how the bar
    // took it: moved (its notification has run), or not written because the
    // new line maps onto the position it already has, or not moved at all
    // because Value stays where it is.
    enum class ScrollResult { Unchanged, ValueOnly, BarMoved };
    ScrollResult Scroll(int64_t Lines);

private:
    ScrollBar16* m_bar = nullptr;
    int32_t m_value = 0;
    int32_t m_max = 0;
};

// Adds up wheel turns and touchpad movement into whole steps. A notch of a
// wheel is 120 units of angle; a step is StepsPerNotch of a notch, or
// PixelsPerStep pixels of movement. What is left over waits for the next
// event in the same direction and is dropped when the direction turns.
class WheelSteps {
public:
    static constexpr int kUnitsPerNotch = 120;

    // The whole steps that Angle units (positive: away from the user, that is
    // up or left) make together with what was left over, StepsPerNotch a
    // notch; positive steps go up or left.
    int64_t AddAngle(int32_t Angle, int32_t StepsPerNotch);
    // The same for Pixels of movement, PixelsPerStep a step.
    int64_t AddPixels(int32_t Pixels, int32_t PixelsPerStep);
    void Reset() { m_angle = 0, m_pixels = 0; }

private:
    // What is left over: angle units times steps (below one notch), and pixels (below one step).
    int64_t m_angle = 0;
    int64_t m_pixels = 0;
};

} // namespace rowsmith
