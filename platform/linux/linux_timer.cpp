// The frame pacer's sleeps on Linux: absolute on the monotonic clock, with
// the timer slack asked down to 1 ns.
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "system.h"

namespace {
constexpr int64_t second = 1000000000;
}  // namespace

void SysSleepUntil(int64_t when) {
    timespec until{static_cast<time_t>(when / second), static_cast<long>(when % second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Linux lets a sleeper wake up to 50 us late by default; ask for 1 ns.
void SysStartPreciseTimer() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SysEndPreciseTimer() {}
