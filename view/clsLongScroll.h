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
    void Max(int32_t NewValue);

    int32_t Value() const { return m_value; }
    void Value(int32_t NewValue);

    void Update();

    int32_t ToLongValue(int16_t IntValue) const;
    int16_t ToIntValue(int32_t LongValue) const;

private:
    ScrollBar16* m_bar = nullptr;
    int32_t m_value = 0;
    int32_t m_max = 0;
};

} // namespace rowsmith
