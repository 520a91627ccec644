// A QScrollBar seen through the four operations of the scroll adapter, held to
// signed 16-bit values with minimum 0.
#pragma once

#include "view/clsLongScroll.h"

class QScrollBar;

namespace rowsmith {

class QtScrollBar16 : public ScrollBar16 {
public:
    explicit QtScrollBar16(QScrollBar* Bar) : m_bar(Bar) {}

    int16_t GetMaximum() const override;
    void SetMaximum(int16_t NewValue) override;
    int16_t GetPosition() const override;
    // QScrollBar emits valueChanged before setValue returns, so a connected
    // handler runs inside this call, as the adapter expects.
    void SetPosition(int16_t NewValue) override;

private:
    QScrollBar* m_bar;
};

} // namespace rowsmith
