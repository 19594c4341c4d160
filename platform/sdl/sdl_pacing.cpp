// Holds the frame loop to exactly 60 passes a second on any display. Passes are
// paced by absolute deadlines on the monotonic clock (so the rate never drifts):
// sleep until just before the deadline, then spin the last fraction of a
// millisecond. Vsync is trusted to do the waiting only after the presents have
// been measured to come 1/60 s apart. A late pass is shown at once and the next
// keeps the grid; slots missed whole are given up, so the game slows and never
// runs extra passes.
#include <cmath>
#include <cstdint>

#include "platform.h"
#include "sdl_internal.h"
#include "system.h"

namespace {

enum PaceMode { PACE_PROBE, PACE_VSYNC, PACE_DEADLINE };

constexpr int64_t second = 1000000000;
constexpr double period = 1e9 / 60.0;
constexpr int64_t spinMargin = 60000;  // the last 60 us are waited out precisely
constexpr int probeSkipped = 5;         // the first presents include start-up work
constexpr int probeNeeded = 30;

PaceMode mode = PACE_DEADLINE;
int64_t base = 0;
int64_t passIndex = 0;
int64_t lastPresent = -1;
int probeSeen = 0;
int probeGood = 0;
int64_t firstPresent = -1;
int64_t presentCount = 0;
int64_t passStart = 0;  // when the last wait ended

int64_t Now() { return SysNow(); }

void WaitUntilDue() {
    if (mode != PACE_DEADLINE) return;
    ++passIndex;
    int64_t deadline = base + passIndex * second / 60;
    int64_t now = Now();
    if (now >= deadline) {
        // Late: show it at once, and keep the grid for the next pass. Only the
        // whole slots it missed are given up, as with vsync; none is made up.
        if (now - deadline >= second / 60) passIndex = (now - base) * 60 / second;
        return;
    }
    if (now < deadline - spinMargin) SysSleepUntil(deadline - spinMargin);
    while (Now() < deadline) {
    }
}

void UseDeadlines(const char *why, double intervalMs) {
    SDL_RenderSetVSync(sdl.renderer, 0);
    mode = PACE_DEADLINE;
    base = Now();
    passIndex = 0;
    LogMessage("pacing by the clock at 60 passes a second (%s: %.3f ms)", why, intervalMs);
}

void LogPaceSummary() {
    if (presentCount < 2) return;
    double seconds = (Now() - firstPresent) / 1e9;
    LogMessage("%lld passes in %.3f s: %.3f passes a second (pauses included)",
               static_cast<long long>(presentCount), seconds, (presentCount - 1) / seconds);
}

}  // namespace

void StartPacing(bool vsyncOn) {
    SysStartPreciseTimer();  // wake as close to the deadline as we can
    mode = vsyncOn ? PACE_PROBE : PACE_DEADLINE;
    if (!vsyncOn) LogMessage("pacing by the clock at 60 passes a second");
    probeSeen = probeGood = 0;
    firstPresent = -1;
    presentCount = 0;
    RestartPacing();
}

// Logs the passes and gives back the fine timer; called by EndPlatform.
void EndPacing() {
    LogPaceSummary();
    SysEndPreciseTimer();
}

void RestartPacing() {
    base = Now();
    passIndex = 0;
    lastPresent = -1;
}

void WaitForPresentTime() {
    WaitUntilDue();
    passStart = Now();
}

void NotePresented() {
    int64_t now = Now();
    if (firstPresent < 0) firstPresent = now;
    ++presentCount;
    // When the pass was let through: the end of our wait, or of vsync's inside the present.
    NotePresentTime(mode == PACE_DEADLINE ? passStart : now);
    int64_t previous = lastPresent;
    lastPresent = now;
    if (mode == PACE_DEADLINE || previous < 0) return;
    double ratio = static_cast<double>(now - previous) / period;
    double intervalMs = (now - previous) / 1e6;
    if (mode == PACE_VSYNC) {
        if (ratio < 0.93) UseDeadlines("presents came faster than 1/60 s", intervalMs);
        return;
    }
    // Presents that come early mean there is no vsync to wait for: stop at the
    // first, so that at most one pass ran unpaced. The first few late ones are
    // start-up work and say nothing.
    if (ratio < 0.93) {
        UseDeadlines("presents do not wait for vsync", intervalMs);
        return;
    }
    if (++probeSeen <= probeSkipped) return;
    double whole = std::round(ratio);
    if (std::fabs(ratio - whole) > 0.03) {
        UseDeadlines("vsync interval is not 1/60 s", intervalMs);
    } else if (whole == 1.0 && ++probeGood >= probeNeeded) {
        mode = PACE_VSYNC;
        LogMessage("pacing by vsync: the display refreshes at 60 Hz");
    }
}
