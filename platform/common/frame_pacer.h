// The frame loop's pace, shared by the windowed backends: exactly 60 passes a
// second by the clock on any display. It decides and keeps no clock of its
// own: the backend tells it the time, sleeps and spins as told, and presents.
//
// Passes are paced by absolute deadlines on a grid of 1/60 s, so the rate
// never drifts. A late pass is shown at once and the next keeps its deadline;
// when a pass misses whole slots they are given up, never run to catch up.
// Presents may wait for the vblank only where the display refreshes at least
// twice a pass: that wait is then under half a pass and never moves a pass.
// A 60-ish Hz vblank is never waited for: 59.94 or 61 Hz would set the pace,
// and 30 Hz would halve it.
#pragma once

#include <cstdint>

struct FramePacer {
    int64_t base = 0;       // the start of the grid's slot 0
    int64_t slot = 0;       // the slot of the last pass
    int64_t lastFrame = INT64_MIN;  // the display frame the last pass was shown at, if any
    bool vsync = false;     // whether presents wait for the vblank
    int presentsSeen = 0;   // in the current window of watched presents
    int longBlocks = 0;     // presents in that window that blocked too long
};

// The grid: 60 slots a second.
constexpr int64_t pacerSecond = 1000000000;
constexpr int64_t PacerDeadline(const FramePacer &pacer, int64_t slot) {
    return pacer.base + slot * pacerSecond / 60;
}

// Starts the grid at now. vsyncAvailable: the renderer can wait for the
// vblank; refreshHz: the display's rate as the system reports its mode (0 when
// unknown). Returns whether presents should wait for the vblank.
bool StartFramePacer(FramePacer &pacer, int64_t now, bool vsyncAvailable, double refreshHz);

// Starts the grid afresh at now; after a pause.
void RestartFramePacer(FramePacer &pacer, int64_t now);

struct PacerWait {
    int64_t sleepUntil;  // sleep until then (not at all if it has passed)...
    int64_t deadline;    // ...then spin until then, and present
};

// Called when a pass is ready to be shown, at now: how long to wait. Both
// times are at or before now when the pass is late (show it at once).
PacerWait PlanPresent(FramePacer &pacer, int64_t now);

// Called after each present with when it began and ended. True when presents
// must stop waiting for the vblank from now on, because they were measured to
// block longer than a fast display's vblank ever makes them.
bool NotePresentEnded(FramePacer &pacer, int64_t began, int64_t ended);

// Where a picture is seen only at the display's frames (a page shows it at
// its next animation frame), each pass is shown at the display frame nearest
// its deadline instead: at 60 Hz every frame shows a new pass, at 120 Hz
// every second one, at 144 Hz each pass stays for 2 or 3 frames. A frame
// shows one pass at most; a late one shows the pass at once and gives up the
// whole slots it missed, like a late pass above. The grid stays on the clock
// whatever the display's rate.

// Whether the pass waiting to be shown is due at the display frame of time
// frameTime, on a display whose frames come every frameInterval: its deadline
// is at or before the middle of this frame and the next, and no pass was
// shown at this frame yet.
bool PassDueAtFrame(const FramePacer &pacer, int64_t frameTime, int64_t frameInterval);

// Takes the slot of a pass shown at the display frame of time frameTime.
void ShowPassAtFrame(FramePacer &pacer, int64_t frameTime);

// The display's frame interval, measured from the times of its recent frames.
struct DisplayFrames {
    static constexpr int kept = 9;
    int64_t last = -1;         // the time of the last frame noted
    int64_t intervals[kept] = {};
    int count = 0;             // how many of intervals are known
    int next = 0;              // where the next is written
};

// Called with the time of each display frame seen, in order.
void NoteDisplayFrame(DisplayFrames &frames, int64_t frameTime);

// The display's interval from the recent ones (0 while none is known), or
// -1 when the display is too slow to show every pass (a 50 Hz one, or a
// browser holding its frames to 30 a second to save power): the clock alone
// paces then.
int64_t PacingFrameInterval(const DisplayFrames &frames);

// How many passes were shown since the pacing started, for the log's summary
// at the end; the backends count every pass they let through.
struct PaceCount {
    int64_t first = -1;  // when the first was shown
    int64_t passes = 0;
};
void CountPass(PaceCount &count, int64_t now);
// Logs the passes and their rate (pauses included), if there were two or more.
void LogPaceSummary(const PaceCount &count, int64_t now);
