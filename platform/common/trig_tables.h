// The constant tables behind the correctly rounded sine and cosine, apart
// from the code that reads them (trig.cpp).
#pragma once

#include <cstdint>

// The bits of 2/pi after the binary point, 32 to a word, most significant first.
constexpr int twoOverPiWords = 80;
extern const uint32_t twoOverPi[twoOverPiWords];

// pi/2 - 1, 32 bits to a word, most significant first.
constexpr int halfPiWords = 44;
extern const uint32_t halfPiFraction[halfPiWords];

// sin and cos at i/256 for i = 0 .. 202 (just past pi/4) as double-doubles
// {sin high, sin low, cos high, cos low}.
constexpr int sinCosSteps = 256;
constexpr int sinCosRows = 203;
extern const double sinCosTable[sinCosRows][4];
