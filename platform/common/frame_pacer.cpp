#include "frame_pacer.h"

#include "platform.h"

namespace {

constexpr int64_t period = pacerSecond / 60;
// Sleeps may wake late by tens of microseconds; the last 60 are spun out.
constexpr int64_t spinMargin = 60000;
// Twice a pass, with room for a 119.88 Hz display reported as 119.
constexpr double vsyncMinimumHz = 119.0;
// A 120 Hz vblank is at most 8.3 ms away, plus the present's own work; a
// present that blocks longer waits for a slower vblank than the mode says.
constexpr int64_t longBlock = period * 6 / 10;
// Three such presents within two seconds turn vsync off; one alone may be the
// machine's hiccup.
constexpr int watchedPresents = 120;
constexpr int longBlocksAllowed = 2;

}  // namespace

bool StartFramePacer(FramePacer &pacer, int64_t now, bool vsyncAvailable, double refreshHz) {
    pacer = FramePacer{};
    pacer.vsync = vsyncAvailable && refreshHz >= vsyncMinimumHz;
    RestartFramePacer(pacer, now);
    return pacer.vsync;
}

void RestartFramePacer(FramePacer &pacer, int64_t now) {
    pacer.base = now;
    pacer.slot = 0;
}

PacerWait PlanPresent(FramePacer &pacer, int64_t now) {
    ++pacer.slot;
    int64_t deadline = PacerDeadline(pacer, pacer.slot);
    if (now < deadline) return PacerWait{deadline - spinMargin, deadline};
    // Late: show it at once, and keep the grid for the next pass. Only the
    // whole slots it missed are given up; none is made up.
    if (now - deadline >= period) pacer.slot = (now - pacer.base) * 60 / pacerSecond;
    while (PacerDeadline(pacer, pacer.slot + 1) <= now) ++pacer.slot;  // the grid's rounding
    return PacerWait{now, now};
}

bool NotePresentEnded(FramePacer &pacer, int64_t began, int64_t ended) {
    if (!pacer.vsync) return false;
    if (ended - began > longBlock) ++pacer.longBlocks;
    if (pacer.longBlocks > longBlocksAllowed) {
        pacer.vsync = false;
        return true;
    }
    if (++pacer.presentsSeen >= watchedPresents) pacer.presentsSeen = pacer.longBlocks = 0;
    return false;
}

void CountPass(PaceCount &count, int64_t now) {
    if (count.first < 0) count.first = now;
    ++count.passes;
}

void LogPaceSummary(const PaceCount &count, int64_t now) {
    if (count.passes < 2) return;
    double seconds = static_cast<double>(now - count.first) / pacerSecond;
    LogMessage("%lld passes in %.3f s: %.3f passes a second (pauses included)",
               static_cast<long long>(count.passes), seconds, (count.passes - 1) / seconds);
}
