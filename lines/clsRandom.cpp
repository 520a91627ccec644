/*
 * A xoshiro256** generator, seeded through splitmix64, that yields doubles in [0, 1). EditorRandom
 * hands out one instance, which starts from a fixed seed until ReseedFromClock is called.
 */
#include "lines/clsRandom.h"

#include <chrono>

namespace {
uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
} // namespace

clsRandom::clsRandom() {
    Reseed(0x5EED0001u);
}

void clsRandom::Reseed(uint64_t Seed) {
    // Each of the four state words takes the next splitmix64 output, spreading the one seed over
    // all of them.
    for (auto& s : state_)
        s = splitmix64(Seed);
}

void clsRandom::ReseedFromClock() {
    Reseed(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

// xoshiro256**; the top 53 bits make a double in [0, 1).
double clsRandom::Next() {
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    // The top 53 bits times 2^-53 give at most (2^53 - 1) / 2^53, which stays below 1.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

clsRandom& EditorRandom() {
    static clsRandom generator;
    return generator;
}
