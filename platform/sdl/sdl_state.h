// What every unit of the SDL backend draws with, and the few calls of the
// backend's own that its other units make. Not part of the platform API; the
// picture on the back screen has a header of its own (sdl_picture.h), and
// each concern of the backend another (sdl_images.h, sdl_text.h, ...).
//
// The backend is platform/sdl/ and the folders of the system it runs on,
// chosen at link time: what the desktop systems share (sdl/desktop/: work
// started on threads, the pacer's sleeps, screenshots) with Linux's
// (sdl/linux/) or Windows' (sdl/windows/) desktop, or the browser's page
// (sdl/browser/), which has no threads. Each header says which unit gives
// each function; a system's units call none of platform/sdl/'s own, and are
// handed what they must run (the font search, the controllers' start, the
// audio device's opening). sdl/skeleton/ is what a new system starts from.
#pragma once

#include <SDL.h>

#include <cstdint>

// The window, its renderer and the back screen; set up by InitPlatform.
struct SdlState {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *backScreen = nullptr;  // the draw target, screenWidth x screenHeight
    int screenWidth = 620;
    int screenHeight = 480;
    bool softwareRenderer = false;  // its window keeps its pixels between presents
};
extern SdlState sdl;  // sdl_state.cpp

// SDL turns by degrees, the game by radians.
constexpr double pi = 3.14159265358979323846;

// Starts an SDL subsystem from any thread (sdl_state.cpp); the sound and
// controller threads each start theirs, and SDL's own counts of them are not
// safe to race on.
int StartSdlSubsystem(Uint32 flags);

// How many pictures the window has shown, by FlipScreen (a pass showing the
// same picture again is not shown) and while the game stands still (the
// menu, a pause); for the tests and the benchmarks (sdl_backend.cpp).
int64_t CountPresents();
