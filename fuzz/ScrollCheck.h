// clsLongScroll over a fake 16-bit bar that behaves like the window's: it
// refuses (here: fails the check on) a position outside 0..maximum or a
// negative maximum, pulls its position down when the maximum drops below it,
// and raises its change notification synchronously, whose handler runs Update
// as the window does. Every operation gets arbitrary 32-bit arguments; the
// sanitizers catch any overflowing conversion on the way.
#pragma once

#include "fuzz/FuzzCheck.h"

#include "view/clsLongScroll.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace rowsmith {

namespace fuzzcheck {

class FakeBar16 : public ScrollBar16 {
public:
    std::function<void()> OnChange;
    int Notifications = 0;

    int16_t GetMaximum() const override { return m_max; }
    void SetMaximum(int16_t NewValue) override {
        FUZZ_CHECK(NewValue >= 0, "bar maximum " + std::to_string(NewValue));
        m_max = NewValue;
        if (m_pos > m_max) {
            m_pos = m_max;
            notify();
        }
    }
    int16_t GetPosition() const override { return m_pos; }
    void SetPosition(int16_t NewValue) override {
        FUZZ_CHECK(NewValue >= 0 && NewValue <= m_max,
                   "bar position " + std::to_string(NewValue) + " outside 0.." + std::to_string(m_max));
        if (NewValue != m_pos) {
            m_pos = NewValue;
            notify();
        }
    }

private:
    void notify() {
        ++Notifications;
        FUZZ_CHECK(++m_depth < 16, "change notifications do not settle");
        if (OnChange)
            OnChange();
        --m_depth;
    }

    int16_t m_max = 32767; // as the window's design sets it
    int16_t m_pos = 0;
    int m_depth = 0;
};

namespace scroll_detail {

inline int32_t PickValue(Input& In, int32_t Max) {
    const uint8_t kind = In.Byte();
    switch (kind % 6) {
    case 0: {
        static constexpr int32_t edges[] = {
            0,       -1,         1,         32766,     32767,         32768,
            65535,   65536,      INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1,
            1 << 30, -(1 << 30), 2,         100};
        return edges[In.Byte() & 15];
    }
    case 1:
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(Max) + static_cast<int8_t>(In.Byte()),
                                                        INT32_MIN,
                                                        INT32_MAX)); // near the end
    case 2:
        return Max < 1 ? 0 : static_cast<int32_t>(In.U32() % static_cast<uint32_t>(Max)); // inside the range
    default:
        return In.I32();
    }
}

} // namespace scroll_detail

inline void CheckLongScroll(const uint8_t* Data, size_t Size) {
    using namespace scroll_detail;
    Input in(Data, Size);
    FakeBar16 bar;
    clsLongScroll scroll;
    // While Max is written, the maximum a notification maps with.
    bool writingMax = false;
    int32_t newMax = 0;
    bar.OnChange = [&] {
        if (writingMax)
            FUZZ_CHECK(scroll.Max() == newMax, "a notification during Max(" + std::to_string(newMax) +
                                                   ") maps with the old maximum " +
                                                   std::to_string(scroll.Max()));
        scroll.Update();
        // The window's nested repaint reads the first visible line and the range.
        (void)scroll.Value();
        (void)scroll.Max();
    };
    scroll.ScrollBar(&bar);
    FUZZ_CHECK(scroll.ScrollBar() == &bar, "");

    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        switch (op % 8) {
        case 0:
        case 1: {
            // Value comes into 0..Max, and the bar shows it.
            const int32_t m = PickValue(in, scroll.Max());
            writingMax = true;
            newMax = m;
            scroll.Max(m);
            writingMax = false;
            FUZZ_CHECK(scroll.Max() == m, "Max stores the full value");
            const int32_t v = scroll.Value();
            FUZZ_CHECK(v >= 0 && v <= std::max(m, 0),
                       "Value " + std::to_string(v) + " outside 0..Max after Max(" + std::to_string(m) + ")");
            if (scroll.ScrollBar()) {
                FUZZ_CHECK(bar.GetMaximum() == std::clamp(m, 0, 32767), "bar maximum " +
                                                                            std::to_string(bar.GetMaximum()) +
                                                                            " for Max " + std::to_string(m));
                FUZZ_CHECK(bar.GetPosition() ==
                               std::clamp<int16_t>(scroll.ToIntValue(v), 0, bar.GetMaximum()),
                           "after Max the bar shows the mapping of Value");
            }
            break;
        }
        case 2:
        case 3: {
            // Value keeps the line asked for, also outside 0..Max; the bar
            // shows the nearest position it can hold.
            const int32_t v = PickValue(in, scroll.Max());
            scroll.Value(v);
            FUZZ_CHECK(scroll.Value() == v,
                       "Value(" + std::to_string(v) + ") stored " + std::to_string(scroll.Value()));
            if (scroll.ScrollBar()) {
                const int16_t shown = std::clamp<int16_t>(scroll.ToIntValue(v), 0, bar.GetMaximum());
                FUZZ_CHECK(bar.GetPosition() == shown, "the bar shows the mapping of Value");
            }
            break;
        }
        case 4: {
            // The user moves the bar.
            const int16_t p = static_cast<int16_t>(in.U16() % (static_cast<unsigned>(bar.GetMaximum()) + 1));
            bar.SetPosition(p);
            break;
        }
        case 5:
            scroll.Update();
            break;
        case 6:
            // Unbound and rebound: without a bar nothing may reach for one.
            scroll.ScrollBar(scroll.ScrollBar() ? nullptr : &bar);
            break;
        default: {
            const int32_t v = in.I32();
            const int16_t p = static_cast<int16_t>(in.U16());
            (void)scroll.ToIntValue(v);
            (void)scroll.ToLongValue(p);
            break;
        }
        }

        // Invariants after every step.
        FUZZ_CHECK(bar.GetMaximum() >= 0, "");
        FUZZ_CHECK(bar.GetPosition() >= 0 && bar.GetPosition() <= bar.GetMaximum(), "");
        const int32_t max = scroll.Max();
        if (scroll.ScrollBar() && max > 0) {
            const int32_t barMax = bar.GetMaximum();
            // Within 0..Max the mapping stays within the bar, and back.
            for (const int32_t v : {0, 1, max / 3, max / 2, max - 1, max}) {
                const int16_t p = scroll.ToIntValue(v);
                FUZZ_CHECK(p >= 0 && p <= barMax, "ToIntValue(" + std::to_string(v) +
                                                      ") = " + std::to_string(p) + ", bar maximum " +
                                                      std::to_string(barMax));
            }
            for (const int32_t p : {0, 1, barMax / 2, barMax - 1, barMax}) {
                if (p < 0)
                    continue;
                const int32_t v = scroll.ToLongValue(static_cast<int16_t>(p));
                FUZZ_CHECK(v >= 0 && v <= max, "ToLongValue(" + std::to_string(p) + ") = " +
                                                   std::to_string(v) + ", Max " + std::to_string(max));
            }
            // Up to 32767 lines the mapping is the identity.
            if (max <= 32767 && barMax == max) {
                const int32_t v = max / 2;
                FUZZ_CHECK(scroll.ToIntValue(v) == v && scroll.ToLongValue(static_cast<int16_t>(v)) == v,
                           "identity below 32768");
            }
        }
        if (max == 0) {
            for (const int32_t v : {INT32_MIN, -1, 0, 1, INT32_MAX})
                FUZZ_CHECK(scroll.ToIntValue(v) == 0, "ToIntValue with Max 0");
        }
    }
}

} // namespace fuzzcheck

} // namespace rowsmith
