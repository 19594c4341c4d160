// The monotonic clock and absolute sleeps, for the frame pacer.
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "system.h"

namespace {
constexpr int64_t second = 1000000000;
}  // namespace

int64_t SysNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * second + now.tv_nsec;
}

void SysSleepUntil(int64_t when) {
    timespec until{static_cast<time_t>(when / second), static_cast<long>(when % second)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Linux lets a sleeper wake up to 50 us late by default; ask for 1 ns.
void SysStartPreciseTimer() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SysEndPreciseTimer() {}
