// The game notes no present times; the benchmarks link their own unit in this
// one's place (bench/sdl_present_timing_fd.cpp).
#include "sdl_internal.h"

void NotePresentTime(int64_t, int64_t) {}
