/*
 * Implements the generator: Reseed spreads one 64-bit seed over the four state words with
 * splitmix64, and Next steps that state and turns its output into a double.
 */
#include "lines/Random.h"

#include <chrono>

namespace rowsmith {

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

Random::Random() {
    Reseed(0x5EED0001u);
}

void Random::Reseed(uint64_t Seed) {
    for (auto& s : m_state)
        s = splitmix64(Seed);
}

void Random::ReseedFromClock() {
    Reseed(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

// xoshiro256**; the top 53 bits make a double in [0, 1).
double Random::Next() {
    const uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    // Shifting out 11 bits leaves 53, and scaling by 2^-53 keeps the result below 1.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

Random& EditorRandom() {
    // Constructed on first use, so its sequence starts from the constructor's fixed seed.
    static Random generator;
    return generator;
}

} // namespace rowsmith
