// The clock for the frame pacer: QueryPerformanceCounter, and sleeps on a
// high-resolution waitable timer (Windows 10 1803 and later), else on an
// ordinary one with the system timer at 1 ms.
#include <windows.h>

#include <algorithm>

#include "system.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int64_t second = 1000000000;
bool timerPeriodSet = false;

int64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// One timer for each thread that sleeps (the pacer's); made on its first sleep.
HANDLE SleepTimer() {
    thread_local HANDLE timer = nullptr;
    if (!timer) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return timer;
}

}  // namespace

int64_t SysNow() {
    static const int64_t frequency = CounterFrequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // In two parts, so that the product cannot overflow.
    int64_t whole = now.QuadPart / frequency, rest = now.QuadPart % frequency;
    return whole * second + rest * second / frequency;
}

void SysSleepUntil(int64_t when) {
    for (int64_t left = when - SysNow(); left > 0; left = when - SysNow()) {
        HANDLE timer = SleepTimer();
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>(left / 100, 1);  // relative, in 100 ns steps
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(static_cast<DWORD>(std::max<int64_t>(left / 1000000, 1)));
    }
}

void SysStartPreciseTimer() {
    if (!timerPeriodSet) timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void SysEndPreciseTimer() {
    if (timerPeriodSet) timeEndPeriod(1);
    timerPeriodSet = false;
}
