// The clock in the browser: performance.now(), and sleeps that hand the main
// thread back to the browser (through Asyncify), so that it can show the last
// picture and deliver input while the game waits.
#include <emscripten.h>

#include <cmath>

#include "system.h"

int64_t SysNow() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// A timer never fires early, so sleeping whole milliseconds up to the
// deadline wakes at it or a little after; never spins.
void SysSleepUntil(int64_t when) {
    do {
        double milliseconds = std::ceil((when - SysNow()) / 1e6);
        emscripten_sleep(milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0);
    } while (SysNow() < when);
}

void SysStartPreciseTimer() {}
void SysEndPreciseTimer() {}
