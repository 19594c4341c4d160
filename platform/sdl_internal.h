// Shared between the units of the SDL backend; not part of the platform API.
#pragma once

#include <SDL.h>

extern SDL_Window *window;
extern SDL_Renderer *renderer;
extern SDL_Texture *backScreen;
extern int screenWidth;
extern int screenHeight;

// Text: finds the default font and prepares SDL_ttf; false if no face was found.
bool InitText();
void EndText();

// Sound: starts the feeder thread, which opens the device without holding up start-up.
void InitAudio();
void EndAudio();
void SetAudioPaused(bool paused);

// Keyboard: fills the 256 scan-code bytes from SDL's keyboard state.
void ReadMappedKeys(unsigned char keys[256]);

// Pacing: holds every pass to 1/60 s on a monotonic clock.
void StartPacing(bool vsyncOn);
// Waits until this pass may be shown; called right before the present.
void WaitForPresentTime();
// Notes that a present has just finished; may turn vsync off.
void NotePresented();
// Starts the schedule afresh, after a pause.
void RestartPacing();
// Logs how many passes ran and at what rate; called at the end.
void LogPaceSummary();
