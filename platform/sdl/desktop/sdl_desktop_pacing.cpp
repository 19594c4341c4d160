// Holds the frame loop to exactly 60 passes a second on any display: the
// shared pacer (frame_pacer.h) decides, this unit sleeps, spins and turns the
// renderer's vsync on or off as it says.
#include <cstdint>

#include "frame_pacer.h"
#include "platform.h"
#include "sdl_pacing.h"
#include "sdl_state.h"
#include "system.h"

namespace {

FramePacer pacer;
PaceCount paceCount;
PassTimes lastPass;
int64_t passStart = 0;  // when the last wait ended
bool gridStarted = false;  // the grid starts at the first pass that is shown

// The refresh rate of the window's display as SDL reports its mode; 0 when unknown.
int ReportedRefreshHz() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(sdl.window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void SetVsync(bool on) {
    if (SDL_RenderSetVSync(sdl.renderer, on ? 1 : 0) != 0 && !on)
        LogError("cannot turn vsync off (%s); presents may hold passes back", SDL_GetError());
}

}  // namespace

void StartPacing(bool vsyncAvailable) {
    SysStartPreciseTimer();  // wake as close to the deadline as we can
    int refreshHz = ReportedRefreshHz();
    bool vsync = StartFramePacer(pacer, SysNow(), vsyncAvailable, refreshHz);
    if (vsyncAvailable) SetVsync(vsync);
    if (vsync)
        LogMessage("pacing by the clock at 60 passes a second; presents wait for the vblank "
                   "(the display refreshes at %d Hz)", refreshHz);
    else if (!vsyncAvailable)
        LogMessage("pacing by the clock at 60 passes a second (the renderer has no vsync)");
    else if (refreshHz <= 0)
        LogMessage("pacing by the clock at 60 passes a second (the display's rate is unknown)");
    else
        LogMessage("pacing by the clock at 60 passes a second (the display refreshes at %d Hz, "
                   "too slow to wait for its vblank)", refreshHz);
    paceCount = PaceCount{};
    lastPass = PassTimes{};
    gridStarted = false;
}

void EndPacing() {
    LogPaceSummary(paceCount, SysNow());
    SysEndPreciseTimer();
}

void RestartPacing() { RestartFramePacer(pacer, SysNow()); }

void WaitForPresentTime() {
    // Start-up's loads come between InitPlatform and the first pass shown:
    // that pass is shown at once, and the grid of 1/60 s starts with it.
    if (!gridStarted) {
        RestartFramePacer(pacer, SysNow() - pacerSecond / 60);
        gridStarted = true;
    }
    PacerWait wait = PlanPresent(pacer, SysNow());
    if (SysNow() < wait.sleepUntil) SysSleepUntil(wait.sleepUntil);
    while (SysNow() < wait.deadline) {
    }
    passStart = SysNow();
}

void NotePresented() {
    int64_t now = SysNow();
    CountPass(paceCount, now);
    lastPass = PassTimes{passStart, now};
    if (NotePresentEnded(pacer, passStart, now)) {
        SetVsync(false);
        LogMessage("presents blocked for %.3f ms, longer than a fast display's vblank: they no "
                   "longer wait for it", (now - passStart) / 1e6);
    }
}

PassTimes LastPassTimes() { return lastPass; }
