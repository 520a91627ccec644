/*
 * Works out the overall fraction from the atomic counters and holds the step hook shared by new
 * objects.
 */
#include "lines/Progress.h"

#include <algorithm>

namespace rowsmith {

double Progress::Fraction() const {
    const int64_t total = Total();
    const double within =
        total > 0 ? std::clamp(static_cast<double>(Done()) / static_cast<double>(total), 0.0, 1.0) : 0.0;
    const int stages = m_stages.load(std::memory_order_relaxed);
    const int stage = std::clamp(m_stage.load(std::memory_order_relaxed), 0, stages - 1);
    // Stage 1 of 3 with 50 of 100 done gives (1 + 0.5) / 3 = 0.5.
    return (stage + within) / stages;
}

Progress::StepHook& Progress::defaultHook() {
    static StepHook hook;
    return hook;
}

} // namespace rowsmith
