// Holds the frame loop to exactly 60 passes a second on any display: the
// shared pacer (frame_pacer.h) decides, this unit sleeps, spins and turns the
// renderer's vsync on or off as it says.
#include <cstdint>

#include "frame_pacer.h"
#include "platform.h"
#include "sdl_internal.h"
#include "system.h"

namespace {

FramePacer pacer;
int64_t firstPresent = -1;
int64_t presentCount = 0;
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

void LogPaceSummary() {
    if (presentCount < 2) return;
    double seconds = (SysNow() - firstPresent) / 1e9;
    LogMessage("%lld passes in %.3f s: %.3f passes a second (pauses included)",
               static_cast<long long>(presentCount), seconds, (presentCount - 1) / seconds);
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
    firstPresent = -1;
    presentCount = 0;
    gridStarted = false;
}

// Logs the passes and gives back the fine timer; called by EndPlatform.
void EndPacing() {
    LogPaceSummary();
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
    if (firstPresent < 0) firstPresent = now;
    ++presentCount;
    NotePresentTime(passStart, now);
    if (NotePresentEnded(pacer, passStart, now)) {
        SetVsync(false);
        LogMessage("presents blocked for %.3f ms, longer than a fast display's vblank: they no "
                   "longer wait for it", (now - passStart) / 1e6);
    }
}
