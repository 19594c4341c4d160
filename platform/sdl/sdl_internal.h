// Shared between the units of the SDL backend; not part of the platform API.
// The picture on the back screen has a header of its own (sdl_picture.h).
//
// The backend is platform/sdl/ and one folder for the system it runs on,
// chosen at link time: what the desktop systems share (sdl/desktop/: work
// started on threads, the pacer's sleeps, screenshots) with Linux's
// (sdl/linux/) or Windows' (sdl/windows/) desktop, or the browser's page
// (sdl/browser/), which has no threads. Each function below says who gives it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// The keyboard and the settings have headers of their own; included here for now.
#include "sdl_keyboard.h"
#include "sdl_settings.h"

// What every unit of the backend draws with; set up by InitPlatform.
struct SdlState {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *backScreen = nullptr;  // the draw target, screenWidth x screenHeight
    int screenWidth = 620;
    int screenHeight = 480;
    bool softwareRenderer = false;  // its window keeps its pixels between presents
};
extern SdlState sdl;

// SDL turns by degrees, the game by radians.
constexpr double pi = 3.14159265358979323846;

// ---- The backend's own (platform/sdl/) ---------------------------------------

// Starts an SDL subsystem from any thread; the sound and controller threads
// each start theirs, and SDL's own counts of them are not safe to race on.
int StartSdlSubsystem(Uint32 flags);
// How many pictures FlipScreen has shown (a pass showing the same picture
// again is not shown); for the tests and the benchmarks.
int64_t CountPresents();

// Images (sdl_images.cpp, sdl_turned_images.cpp): EndImages frees them all,
// before the renderer goes. DrawTurnedImage draws a turned picture as
// SDL_RenderCopyExF would (blended) from a texture it was turned into once,
// on the CPU renderer; false when the caller is to draw it itself.
void EndImages();
bool DrawTurnedImage(SDL_Texture *picture, const SDL_FRect &where, double degrees, SDL_RendererFlip flip);
void EndTurnedImages();

// Fonts (sdl_font.cpp): UseFontFile takes file as the default face once it is
// known; false (logged) if SDL_ttf cannot start. FontForSize gives the face at
// a cell height of size pixels, waiting for the search; FindSizedFont the same
// without waiting, for the search itself. Null when there is none.
bool UseFontFile(const std::string &file);
struct _TTF_Font;
_TTF_Font *FontForSize(int size);
_TTF_Font *FindSizedFont(int size);
void EndFonts();

// Text (sdl_text.cpp): sets up the fonts and the glyph cache, early in
// InitPlatform; false (logged) when the font search cannot start.
// RenderNamedTexts renders the glyphs of the texts PreloadText named, once the
// face is known; each becomes a texture when it is first drawn.
bool InitText();
void EndText();
void RenderNamedTexts();

// The overlay (sdl_overlay.cpp): DrawOverlay draws the mark and the message
// on the window's picture, at present; TakeOverlayChange says whether either
// changed since it was last asked (the window is to show the picture again).
// NoteDroppedFile keeps a dropped file's path for TakeDroppedFile.
void DrawOverlay();
bool TakeOverlayChange();
void EndOverlay();
// The overlay's texts are made again at their next draw (the language changed).
void ForgetOverlayTextures();
// Draws text at size on the window's picture, at x (or, when x < 0, right
// aligned to -x) and y; for the menu.
void DrawOverlayText(const std::string &text, int size, int x, int y, SDL_Color colour);
void NoteDroppedFile(const char *path);

// Sound (sdl_sound.cpp): opens the default output, stereo float at 44.1 kHz
// (or what the device allows), with a buffer of frames, and sets the mixer's
// rate; 0 (logged) when there is none.
SDL_AudioDeviceID OpenAudioDevice(int frames, SDL_AudioCallback callback, int allowedChanges);

// Game controllers (sdl_gamepad.cpp): plugged in and out as events come.
void StartGamepads();  // starts SDL's controller subsystem
void EndGamepads();
void HandleGamepadEvent(const SDL_Event &event);
bool AnyGamepadOpen();  // while one is open, its state is read by SDL's event pump
void ReadGamepadKeys(unsigned char keys[256]);

// ---- Where there are threads, or not (sdl/desktop/, or sdl/browser/) ----------

// Starts looking for the default face (on a thread of its own, or at once);
// FontForSize's first call waits for it. False (logged) when it cannot start.
bool InitFonts();
void WaitForFontSearch();
// Sound: opens the device without holding up start-up; its callback then
// decodes ahead and mixes. False (logged) when that cannot start.
bool InitAudio();
void EndAudio();
void SetAudioPaused(bool paused);
// Where a track's file comes later (the page fetches the music after its
// first picture): sound is then a handle that sounds once the file has
// arrived, and the answer true. False where every file is there already.
bool AwaitSound(const char *path, int voices, int &sound);
// Controllers: starts their subsystem without holding up the first frame;
// false (logged) when that cannot start. EndGamepads waits for it first.
bool InitGamepads();
void WaitForGamepadStart();
// Screenshots (F12): copies the back screen at once and writes it as a PNG.
void TakeScreenshot();
void EndScreenshots();
// Waits up to timeout milliseconds for an event, handing the system the
// thread meanwhile; for the pause. 1 with the event, 0 when none came.
int WaitForEvent(SDL_Event *event, int timeout);

// Pacing: holds every pass to 1/60 s on a monotonic clock (frame_pacer.h
// decides); vsyncAvailable says whether the renderer can wait for the vblank.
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

// ---- The system's desktop (sdl/linux/, sdl/windows/, sdl/browser/) ----------

// Readies the process for the display before any thread starts (it may set
// the environment); called once by InitPlatform.
void PrepareDisplay();
// Opens the desktop's display (false with SDL's error saying why): the
// system's own drivers, or the one the user names in SDL_VIDEODRIVER. SDL's
// offscreen and dummy drivers would "succeed" with no display at all, so they
// are never picked on our own.
bool OpenDisplay();
// The desktop's DPI for the window; 0 when nothing says.
double DesktopDpi();
// Asks the system to keep the window's proportion while it is resized
// (elsewhere the picture is letterboxed instead), and its size at least a
// quarter of the back screen's.
void KeepAspectWhileResizing();
// True when the display surely has no event for SDL's pump; false when it
// might or cannot be told. readSincePump: SDL may have read from the display
// since the last pump (a present waits for its reply). PumpMessages then
// skips the pump.
bool IsDisplayQuiet(bool readSincePump);
// Gives the window its title also in the forms older tools read, where SDL
// leaves one garbled (X11's WM_NAME); before the window is shown.
void SetLegacyWindowTitle();
// The file of the default font: "ＭＳ ゴシック" where the system has it, else a
// fixed-pitch Japanese face; family is its name. Empty (and logged) when there
// is none. Called on the font search thread (desktop systems only).
std::string FindDefaultFontFile(std::string &family);
