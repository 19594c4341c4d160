/*
 * Produces a repeatable stream of 32-bit numbers from a block of state words, renewed whenever it
 * is used up. Seed and draw count together name a place in the stream, which is restored by
 * replaying refills. Callers share one stream, so an extra draw shifts the later ones.
 */
#include "random_mt.h"

#include "platform.h"

namespace {

constexpr int stateSize = 624;
constexpr int shiftSize = 397;
constexpr uint32_t matrixA = 0x9908b0dfu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7fffffffu;

uint32_t state[stateSize];
// stateSize + 1 means never seeded; stateSize means seeded with a refill due.
int stateIndex = stateSize + 1;
uint32_t seeded = 5489u;
uint64_t drawn = 0;  // outputs given since the seed

void RefillState() {
    if (stateIndex == stateSize + 1) SeedRandom(5489u);
    // Ascending order matters: later words mix in ones already renewed in this pass.
    for (int k = 0; k < stateSize; ++k) {
        uint32_t y = (state[k] & upperMask) | (state[(k + 1) % stateSize] & lowerMask);
        state[k] = state[(k + shiftSize) % stateSize] ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
    }
    stateIndex = 0;
}

}  // namespace

void SeedRandom(uint32_t seed) {
    seeded = seed;
    drawn = 0;
    state[0] = seed;
    for (int i = 1; i < stateSize; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    stateIndex = stateSize;
}

uint32_t NextRandom32() {
    if (stateIndex >= stateSize) RefillState();
    ++drawn;
    uint32_t y = state[stateIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

int GetRandom(int max) {
    if (max <= 0) return 0;
    // Scales to 0..max inclusive: with max 5, output 0x80000000 times 6, shifted down 32 bits,
    // gives 3.
    uint64_t product = static_cast<uint64_t>(NextRandom32()) * (static_cast<uint64_t>(max) + 1u);
    return static_cast<int>(product >> 32);
}

RandomPosition GetRandomPosition() { return RandomPosition{seeded, drawn}; }

void SetRandomPosition(const RandomPosition &position) {
    SeedRandom(position.seed);
    // The outputs come from the state refilled every stateSize draws: refill as
    // often as they would have, and stand where the last one left off.
    for (uint64_t refills = (position.drawn + stateSize - 1) / stateSize; refills > 0; --refills) RefillState();
    // After 625 draws: two refills, index 1. After 624: one refill, index 624, so the next draw
    // refills.
    if (position.drawn > 0) stateIndex = static_cast<int>((position.drawn - 1) % stateSize) + 1;
    drawn = position.drawn;
}
