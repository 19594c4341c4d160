// How the frame loop waits, where there are threads or not (sdl/desktop/, or
// sdl/browser/): for its pass's present (the pacer), and for an event in a
// pause. Not part of the platform API.
#pragma once

#include <SDL.h>

#include <cstdint>

// Holds every pass to 1/60 s on a monotonic clock (frame_pacer.h decides);
// vsyncAvailable says whether the renderer can wait for the vblank.
void StartPacing(bool vsyncAvailable);
// Waits until this pass may be shown; called right before the present.
void WaitForPresentTime();
// Notes that a pass has been shown (or shown again); may turn vsync off.
void NotePresented();
// Starts the schedule afresh, after a pause.
void RestartPacing();
// Logs how many passes ran and at what rate, and gives back the fine timer; at the end.
void EndPacing();
// When the last pass shown was let through (the end of the pacer's wait) and
// when its present ended, in SysNow time; for the benchmarks.
struct PassTimes {
    int64_t letThrough = 0, shown = 0;
};
PassTimes LastPassTimes();

// Waits up to timeout milliseconds for an event, handing the system the
// thread meanwhile; for the pause. 1 with the event, 0 when none came.
int WaitForEvent(SDL_Event *event, int timeout);
