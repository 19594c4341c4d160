// The angles a bullet can have, for the sine and cosine tests and benchmark.
#pragma once

#include <vector>

// The start angles, the 10,001 re-aims and what the wall rules make of them,
// four bounces deep, from the game's own code; each once, in order.
std::vector<double> ReachableAngles();
