// MT19937 shared by every backend, so that a seed gives the same draws everywhere.
#pragma once

#include <cstdint>

// Seeds the generator as the reference init_genrand does.
void SeedRandom(uint32_t seed);
// Returns the next 32-bit output (the reference genrand_int32).
uint32_t NextRandom32();
