// Gives a scroll bar with a signed 16-bit position and maximum a signed 32-bit
// range: Value in 0..Max maps onto the bar's 0..32767 by proportion (the
// identity while Max <= 32767).
#pragma once

#include <cstdint>

// The four operations the adapter needs from its bar. Writing the position,
// or a maximum below the position, may raise the bar's change notification
// before the write returns.
class IScrollBar16 {
public:
    virtual ~IScrollBar16() = default;
    virtual int16_t GetMaximum() const = 0;
    virtual void SetMaximum(int16_t NewValue) = 0;
    virtual int16_t GetPosition() const = 0;
    virtual void SetPosition(int16_t NewValue) = 0;
};

class clsLongScroll {
public:
    IScrollBar16* ScrollBar() const { return bar_; }
    void ScrollBar(IScrollBar16* Bar) { bar_ = Bar; }

    int32_t Max() const { return max_; }
    void Max(int32_t NewValue);

    int32_t Value() const { return value_; }
    void Value(int32_t NewValue);

    void Update();

    int32_t ToLongValue(int16_t IntValue) const;
    int16_t ToIntValue(int32_t LongValue) const;

private:
    IScrollBar16* bar_ = nullptr;
    int32_t value_ = 0;
    int32_t max_ = 0;
};
