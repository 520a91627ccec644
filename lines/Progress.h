// How far a long piece of work has come, and whether it is to stop.
//
// The work sets the amount to do, counts what it has done and checks for a
// stop at steps of its own choosing (every so many bytes or lines), so a
// check costs nothing next to the work between two of them. Another thread
// reads the count to show it and asks for the stop. Work that was asked to
// stop ends at its next check and leaves nothing changed; how it says so is
// up to each operation (and the caller can always ask IsCancelled). Work
// that reaches a point from which it can only go on to its end (a save that
// has begun to put its new content in place) says so with Commit: a stop
// asked for then is too late, and the work counts as not stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace rowsmith {

class Progress {
public:
    // Called at every step, on the thread (or threads) doing the work: tests
    // slow the work down or stop it at a given point through it.
    using StepHook = std::function<void(Progress&)>;

    Progress() : m_hook(defaultHook()) {}
    explicit Progress(int64_t Total) : Progress() { SetTotal(Total); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The amount of work, in the unit the work counts in; the count starts again at 0.
    void SetTotal(int64_t Total) {
        m_total.store(Total, std::memory_order_relaxed);
        m_done.store(0, std::memory_order_relaxed);
    }
    // Work done in stages (for example encoding once to measure, then again to
    // write): each stage counts from 0 to the total, and Fraction runs on
    // through the stages. Stage is 0 .. Stages - 1; the count starts again at 0.
    void SetStage(int Stage, int Stages) {
        m_stage.store(Stage, std::memory_order_relaxed);
        m_stages.store(Stages > 0 ? Stages : 1, std::memory_order_relaxed);
        m_done.store(0, std::memory_order_relaxed);
    }

    // One step of the work: records the amount done so far (or adds Amount to
    // it), then tells whether the work is to stop.
    bool Step(int64_t Done) {
        m_done.store(Done, std::memory_order_relaxed);
        return check();
    }
    bool Advance(int64_t Amount) {
        m_done.fetch_add(Amount, std::memory_order_relaxed);
        return check();
    }

    // Asks the work to stop. Any thread; the work stops at its next check,
    // unless it has committed itself to its end.
    void Cancel() {
        int running = kRunning;
        m_state.compare_exchange_strong(running, kCancelled, std::memory_order_relaxed);
    }
    bool IsCancelled() const { return m_state.load(std::memory_order_relaxed) == kCancelled; }
    // Called by the work once it goes on to its end whatever happens: a stop
    // asked for before that it has not acted on, or asked for later, is void.
    void Commit() { m_state.store(kCommitted, std::memory_order_relaxed); }

    int64_t Done() const { return m_done.load(std::memory_order_relaxed); }
    int64_t Total() const { return m_total.load(std::memory_order_relaxed); }
    // 0 .. 1 over all stages.
    double Fraction() const;

    // The hook of this object, and the one every new object starts with (a test seam).
    void SetStepHook(StepHook Hook) { m_hook = std::move(Hook); }
    static void SetDefaultStepHook(StepHook Hook) { defaultHook() = std::move(Hook); }

private:
    bool check() {
        if (m_hook)
            m_hook(*this);
        return IsCancelled();
    }
    static StepHook& defaultHook();

    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_done{0};
    std::atomic<int> m_stage{0};
    std::atomic<int> m_stages{1};
    static constexpr int kRunning = 0, kCancelled = 1, kCommitted = 2;
    std::atomic<int> m_state{kRunning};
    StepHook m_hook;
};

// A step for work that may run without a Progress: true when it is to stop.
inline bool StepProgress(Progress* P, int64_t Done) {
    return P && P->Step(Done);
}
inline bool AdvanceProgress(Progress* P, int64_t Amount) {
    return P && P->Advance(Amount);
}
inline bool IsCancelled(const Progress* P) {
    return P && P->IsCancelled();
}
inline void CommitProgress(Progress* P) {
    if (P)
        P->Commit();
}

} // namespace rowsmith
