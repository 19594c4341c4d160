// The frame loop's pace in the browser: the shared grid of 60 passes a second
// (frame_pacer.h) on performance.now(). Each flip hands the main thread back
// to the browser until its slot comes, even when the pass is late, so that
// input arrives and the browser shows the new picture on its next animation
// frame. The canvas has no vblank to wait for.
#include <emscripten.h>

#include <cstdint>

#include "frame_pacer.h"
#include "platform.h"
#include "sdl_internal.h"
#include "system.h"

namespace {

FramePacer pacer;
PaceCount paceCount;
PassTimes lastPass;
int64_t passStart = 0;  // when the last wait ended

// The page fetches the music once the first picture is shown.
EM_JS(void, TellPageFirstPicture, (), {
    if (Module['onFirstPicture']) Module['onFirstPicture']();
});

}  // namespace

void StartPacing(bool) {
    StartFramePacer(pacer, SysNow(), false, 0);
    LogMessage("pacing by performance.now() at 60 passes a second");
    paceCount = PaceCount{};
    lastPass = PassTimes{};
}

void EndPacing() { LogPaceSummary(paceCount, SysNow()); }

void RestartPacing() { RestartFramePacer(pacer, SysNow()); }

void WaitForPresentTime() {
    PacerWait wait = PlanPresent(pacer, SysNow());
    if (SysNow() < wait.deadline)
        SysSleepUntil(wait.deadline);
    else
        emscripten_sleep(0);  // late: still let the browser show and listen
    passStart = SysNow();
}

void NotePresented() {
    int64_t now = SysNow();
    CountPass(paceCount, now);
    if (paceCount.passes == 1) TellPageFirstPicture();
    lastPass = PassTimes{passStart, now};
}

PassTimes LastPassTimes() { return lastPass; }
