// The frame loop's pace in the browser: the shared grid of 60 passes a second
// (frame_pacer.h) on performance.now(). A page shows the canvas only at its
// display frames, so each flip waits for the animation frame (rAF) at which
// its pass is due and is shown from inside it: every frame of a 60 Hz
// display gets one new picture, and a faster one the same number of frames a
// pass. Where the display's frames cannot pace (the page is hidden, none came
// for a while, or they come too slowly to show every pass) the flip sleeps
// until its slot by the clock instead. Either wait hands the main thread to
// the browser, even when the pass is late, so that input arrives.
#include <emscripten.h>

#include <cstdint>

#include "frame_pacer.h"
#include "platform.h"
#include "sdl_pacing.h"
#include "system.h"

namespace {

// A wait for a display frame ends by the clock after this long without one.
constexpr double frameWaitMilliseconds = 100;
constexpr int modeLinesLogged = 20;

enum PaceMode { PACE_NONE, PACE_FRAMES, PACE_CLOCK };

FramePacer pacer;
DisplayFrames frames;
PaceCount paceCount;
PassTimes lastPass;
int64_t passStart = 0;      // when the last wait ended
bool gridAtFrame = true;    // the grid starts at the first display frame after a (re)start
bool framesStopped = false; // a wait saw no frame: the clock paces until frames come again
PaceMode mode = PACE_NONE;
bool rateLogged = false;
int modeLines = 0;

// Asks for the next display frame, unless it is asked for already; its time
// is kept for TakeDisplayFrame, and wakes a waiting AwaitDisplayFrame. What
// the three keep between calls is this function's: no one else's.
EM_JS(void, AskForDisplayFrame, (), {
    const frames = AskForDisplayFrame.frames || (AskForDisplayFrame.frames = {times: [], asked: false, wake: null});
    if (frames.asked) return;
    frames.asked = true;
    requestAnimationFrame(time => {
        frames.asked = false;
        if (frames.times.length < 32) frames.times.push(time);
        if (frames.wake) frames.wake();
    });
});

// Suspends until the frame asked for comes (1), or timeout milliseconds pass
// without it (0). The game goes on inside the frame's callback (the promise is
// settled before the browser paints), so what it puts on the canvas then is
// shown at that frame.
EM_ASYNC_JS(int, AwaitDisplayFrame, (double timeout), {
    const frames = AskForDisplayFrame.frames;
    return await new Promise(wake => {
        const timer = setTimeout(() => { frames.wake = null; wake(0); }, timeout);
        frames.wake = () => { frames.wake = null; clearTimeout(timer); wake(1); };
    });
});

// The oldest display frame's time (performance.now() milliseconds) not taken
// yet; -1 when there is none.
EM_JS(double, TakeDisplayFrame, (), {
    const frames = AskForDisplayFrame.frames;
    return frames && frames.times.length ? frames.times.shift() : -1;
});

EM_JS(int, PageHidden, (), { return document.hidden ? 1 : 0; });

// The page fetches the music once the first picture is shown.
EM_JS(void, TellPageFirstPicture, (), { TellPage('onFirstPicture'); });

// Notes the display frames seen since the last call; the last one's time,
// or -1 when none came.
int64_t TakeDisplayFrames() {
    int64_t latest = -1;
    for (double time; (time = TakeDisplayFrame()) >= 0;) {
        latest = static_cast<int64_t>(time * 1e6);
        NoteDisplayFrame(frames, latest);
    }
    return latest;
}

void SetMode(PaceMode next, const char *why) {
    if (next == mode) return;
    mode = next;
    if (modeLines < modeLinesLogged) LogMessage("%s", why);
    if (++modeLines == modeLinesLogged) LogMessage("further changes of the pace are not logged");
}

// Logs the display's rate once it is measured over the whole window.
void NoteRate(int64_t interval) {
    if (rateLogged || interval <= 0 || frames.count < DisplayFrames::kept) return;
    rateLogged = true;
    LogMessage("display frames every %.3f ms (%.2f Hz)", interval / 1e6, 1e9 / interval);
}

// The pass's slot by the clock alone.
void WaitByTheClock() {
    gridAtFrame = false;  // the grid is in use: it stays as it is
    PacerWait wait = PlanPresent(pacer, SysNow());
    if (SysNow() < wait.deadline)
        SysSleepUntil(wait.deadline);
    else
        emscripten_sleep(0);  // late: still let the browser show and listen
}

// Waits for the display frame at which the pass is due; false when none
// came in time, or the display turned out too slow (the clock paces then).
bool WaitForDisplayFrame() {
    for (;;) {
        AskForDisplayFrame();
        if (!AwaitDisplayFrame(frameWaitMilliseconds)) {
            framesStopped = true;
            frames = DisplayFrames{};
            // A page just hidden says so itself (the game pauses).
            if (!PageHidden())
                SetMode(PACE_CLOCK, "no display frame for 100 ms: passes paced by the clock until frames come");
            return false;
        }
        int64_t frameTime = TakeDisplayFrames();
        int64_t interval = PacingFrameInterval(frames);
        NoteRate(interval);
        if (interval < 0) {
            SetMode(PACE_CLOCK, "display frames too slow to show every pass: passes paced by the clock");
            return false;
        }
        // After a start or a pause, the first pass is shown at once and the
        // grid keeps that frame's phase: its deadlines fall on the frames.
        if (gridAtFrame) RestartFramePacer(pacer, frameTime - pacerSecond / 60);
        gridAtFrame = false;
        if (PassDueAtFrame(pacer, frameTime, interval > 0 ? interval : pacerSecond / 60)) {
            ShowPassAtFrame(pacer, frameTime);
            return true;
        }
    }
}

}  // namespace

void StartPacing(bool) {
    StartFramePacer(pacer, SysNow(), false, 0);
    LogMessage("pacing by performance.now() at 60 passes a second, shown at display frames");
    paceCount = PaceCount{};
    lastPass = PassTimes{};
    frames = DisplayFrames{};
    gridAtFrame = true;
    framesStopped = false;
    mode = PACE_NONE;
    rateLogged = false;
    modeLines = 0;
}

void EndPacing() { LogPaceSummary(paceCount, SysNow()); }

void RestartPacing() {
    RestartFramePacer(pacer, SysNow());
    gridAtFrame = true;
}

void WaitForPresentTime() {
    // Frames come again once two come within the wait's limit of each other.
    TakeDisplayFrames();
    int64_t interval = PacingFrameInterval(frames);
    if (framesStopped && interval != 0) framesStopped = false;
    if (PageHidden()) {
        WaitByTheClock();  // no frames come; the game pauses at its next pump
    } else if (framesStopped || interval < 0) {
        AskForDisplayFrame();  // seen at the next wait, should frames come back or speed up
        WaitByTheClock();
    } else if (WaitForDisplayFrame()) {
        SetMode(PACE_FRAMES, "passes shown at display frames");
    } else {
        WaitByTheClock();
    }
    passStart = SysNow();
}

void NotePresented() {
    int64_t now = SysNow();
    CountPass(paceCount, now);
    if (paceCount.passes == 1) TellPageFirstPicture();
    lastPass = PassTimes{passStart, now};
}

PassTimes LastPassTimes() { return lastPass; }
