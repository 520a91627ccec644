// Test hooks on a progress: stop the work at a given fraction, or record the
// fractions it passes.
#pragma once

#include "lines/Progress.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace rowsmith::progresstest {

// Cancels at the first step that reaches Fraction of the work (0: the first
// step, 1: the last).
inline void cancelAt(Progress& P, double Fraction) {
    P.SetStepHook([Fraction](Progress& p) {
        if (p.Fraction() >= Fraction)
            p.Cancel();
    });
}

// Every fraction seen at a step (from any thread).
struct Seen {
    std::mutex mutex;
    std::vector<double> fractions;
    void watch(Progress& P) {
        P.SetStepHook([this](Progress& p) {
            std::lock_guard lock(mutex);
            fractions.push_back(p.Fraction());
        });
    }
    bool rising() const { return std::is_sorted(fractions.begin(), fractions.end()); }
};

} // namespace rowsmith::progresstest
