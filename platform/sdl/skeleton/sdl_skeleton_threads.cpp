// The skeleton of what platform/sdl/desktop/ gives a system with threads: a
// system without them fills these in instead, as sdl/browser/ does (each
// function here the least that works on one thread, with what a real one must
// do). Built with Linux's build as objects linked into nothing, so that it
// keeps to the headers.
#include "frame_pacer.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_pacing.h"
#include "sdl_screenshot.h"
#include "sdl_settings.h"
#include "sdl_sound.h"
#include "sdl_text.h"
#include "settings.h"
#include "sound_mixer.h"
#include "system.h"

namespace {
FramePacer pacer;
PaceCount paceCount;
PassTimes lastPass;
}  // namespace

// Must run search (the text unit's) without holding up the first frame: on a
// thread of its own where there is one. False (logged) when it cannot start.
bool InitFonts(void (*search)()) { search(); return true; }

// Must return once the search has ended.
void WaitForFontSearch() {}

// Must have the device opened through open without holding up start-up (on a
// thread, or when the system first allows sound), and feed it from its
// callback: MixerFeed() for the sounding voices, then MixerRender(). Here no
// device: the game plays silently.
bool InitAudio(AudioDeviceOpener) { return true; }

// Must close the device (after any opening has ended), then MixerFreeAll().
void EndAudio() { MixerFreeAll(); }

// Must hold the music while the game stands still: MixerSetPaused(), and the
// device's own pause where its callback does not run meanwhile.
void SetAudioPaused(bool paused) { MixerSetPaused(paused); }

// Must say false unless a track's file comes later than the game asks for it
// (the browser's page fetches the music after its first picture).
bool AwaitSound(const char *, int, int &) { return false; }

// Must run start (StartGamepads) without holding up the first frame.
bool InitGamepads(void (*start)()) { start(); return true; }

// Must return once the controllers' start has ended.
void WaitForGamepadStart() {}

// Must copy the back screen at once and write it as a PNG without missing a
// frame (sdl/desktop/sdl_desktop_screenshot.cpp). Here none are taken.
void TakeScreenshot() {}
void EndScreenshots() {}
bool TakeScreenshotOutcome(std::string &) { return false; }

// Must have WriteSettingChanges() run without the frame loop waiting for the
// disk (sdl/desktop/sdl_desktop_settings.cpp: a thread of its own). Here at once.
void KeepSettingChanges() { WriteSettingChanges(); }

// Must return once every change noted so far is written, or failed.
void WaitForSettingWrites() {}

// Must hold every pass to 1/60 s on the system's monotonic clock, as
// frame_pacer.h plans it, and let vsync wait where the pacer asks for it.
// Here by the clock alone.
void StartPacing(bool) {
    StartFramePacer(pacer, SysNow(), false, 0);
    paceCount = PaceCount{};
    lastPass = PassTimes{};
}

void WaitForPresentTime() {
    PacerWait wait = PlanPresent(pacer, SysNow());
    SysSleepUntil(wait.deadline);
    lastPass.letThrough = SysNow();
}

void NotePresented() {
    int64_t now = SysNow();
    CountPass(paceCount, now);
    lastPass.shown = now;
}

void RestartPacing() { RestartFramePacer(pacer, SysNow()); }

void EndPacing() { LogPaceSummary(paceCount, SysNow()); }

PassTimes LastPassTimes() { return lastPass; }

// Must wait up to timeout milliseconds for an event, handing the system the
// thread meanwhile.
int WaitForEvent(SDL_Event *event, int timeout) { return SDL_WaitEventTimeout(event, timeout); }
