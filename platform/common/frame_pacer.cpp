#include "frame_pacer.h"

#include <algorithm>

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

// Frames further apart than this are a pause of the display (a hidden page),
// not its rate: the intervals are measured afresh after one.
constexpr int64_t frameGap = pacerSecond / 10;
// The display's frames pace the passes from 55 Hz up: a 59.94 Hz display
// measured with a millisecond of noise stays clear of it, and 50 Hz is
// below. Intervals are taken as at least 2 ms (a 500 Hz display).
constexpr int64_t slowestFrameInterval = pacerSecond / 55;
constexpr int64_t shortestFrameInterval = pacerSecond / 500;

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

bool PassDueAtFrame(const FramePacer &pacer, int64_t frameTime, int64_t frameInterval) {
    if (frameTime <= pacer.lastFrame) return false;
    return PacerDeadline(pacer, pacer.slot + 1) <= frameTime + frameInterval / 2;
}

void ShowPassAtFrame(FramePacer &pacer, int64_t frameTime) {
    PlanPresent(pacer, frameTime);  // its wait is the frame's; a late pass gives up whole slots
    pacer.lastFrame = frameTime;
}

void NoteDisplayFrame(DisplayFrames &frames, int64_t frameTime) {
    int64_t interval = frameTime - frames.last;
    if (frames.last < 0 || interval > frameGap) {
        frames.count = frames.next = 0;
    } else if (interval > 0) {
        frames.intervals[frames.next] = interval;
        frames.next = (frames.next + 1) % DisplayFrames::kept;
        frames.count = std::min(frames.count + 1, DisplayFrames::kept);
    }
    frames.last = frameTime;
}

int64_t PacingFrameInterval(const DisplayFrames &frames) {
    if (frames.count == 0) return 0;
    // A frame never comes early, but one is seen a frame late or more whenever
    // a pass outlasts it (at start-up, say): the mean of the intervals up to
    // half as long again as the shortest quarter leaves those out.
    int64_t sorted[DisplayFrames::kept];
    for (int i = 0; i < frames.count; ++i) {
        int j = i;
        for (; j > 0 && sorted[j - 1] > frames.intervals[i]; --j) sorted[j] = sorted[j - 1];
        sorted[j] = frames.intervals[i];
    }
    int64_t shortest = sorted[frames.count / 4];
    int64_t sum = 0;
    int alike = 0;
    for (; alike < frames.count && sorted[alike] <= shortest + shortest / 2; ++alike) sum += sorted[alike];
    int64_t interval = sum / alike;
    if (frames.count >= 3 && interval > slowestFrameInterval) return -1;
    return std::max(interval, shortestFrameInterval);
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
