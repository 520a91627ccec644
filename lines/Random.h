// The editor's pseudo-random generator: values in [0, 1), the same sequence on
// every run until it is reseeded.
#pragma once

#include <cstdint>

namespace rowsmith {

class Random {
public:
    Random();
    // The next value r, 0 <= r < 1.
    double Next();
    void Reseed(uint64_t Seed);
    void ReseedFromClock();

private:
    uint64_t m_state[4];
};

// The one generator of the process (Shuffle draws from it, a double-click reseeds it).
Random& EditorRandom();

} // namespace rowsmith
