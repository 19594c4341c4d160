// Shared between the units of the SDL backend; not part of the platform API.
#pragma once

#include <SDL.h>

#include <string>
#include <thread>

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

// Starts an SDL subsystem from any thread; the sound and controller threads
// each start theirs, and SDL's own counts of them are not safe to race on.
int StartSdlSubsystem(Uint32 flags);
// Starts run on thread; false, with "cannot start the <what> thread" logged,
// when the system gives no thread. The Init steps that need one call it.
bool StartBackendThread(std::thread &thread, void (*run)(), const char *what);

// The desktop, which differs by windowing system (sdl_desktop_x11.cpp, or
// platform/win32/win32_sdl_desktop.cpp), chosen at link time.
// Readies the process for the display before any thread starts (it may set
// the environment); called once by InitPlatform.
void PrepareDisplay();
// Opens the desktop's display (false with SDL's error saying why): the system's own drivers, or the one the user
// names in SDL_VIDEODRIVER. SDL's offscreen and dummy drivers would "succeed"
// with no display at all, so they are never picked on our own.
bool OpenDisplay();
// The desktop's DPI for the window; 0 when nothing says.
double DesktopDpi();
// Asks the system to keep the window's proportion while it is resized
// (elsewhere the picture is letterboxed instead), and its size at least a
// quarter of the back screen's.
void KeepAspectWhileResizing();
// True when the display surely has no event for SDL's pump (on X11: none
// queued or arrived); false when it might or cannot be told. readSincePump:
// SDL may have read from the display since the last pump (a present waits for
// its reply). Called by PumpMessages, which then skips the pump
// (sdl_display_quiet_x11.cpp, or sdl_display_quiet.cpp where it cannot be told).
bool IsDisplayQuiet(bool readSincePump);
// Gives the window its title also in the forms older tools read, where SDL
// leaves one garbled (X11's WM_NAME); before the window is shown.
void SetLegacyWindowTitle();
// The file of the default font: "ＭＳ ゴシック" where the system has it, else a
// fixed-pitch Japanese face; family is its name. Empty (and logged) when there
// is none. Called on the font search thread (sdl_font_fontconfig.cpp, or
// platform/win32/win32_sdl_font.cpp).
std::string FindDefaultFontFile(std::string &family);

// What has been drawn on the back screen, so that a pass clears and copies
// only that. Every draw notes its area; ClearScreen and the flip use them.
// content tells the draw apart from another in the same area (its texture or
// text, place, size, turn, colour: MixContent folds them into one value), so
// that a pass drawing what the last one drew is known to show the same picture.
void NoteDrawn(SDL_Rect area, uint64_t content);
void NoteDrawnRotated(double centreX, double centreY, double width, double height, double degrees,
                      uint64_t content);
uint64_t MixContent(uint64_t content, uint64_t value);
// True when this pass has drawn exactly what the picture before it drew.
bool SameAsLastPicture();
// True when nothing has been drawn since the last clear.
bool NothingDrawn();
// How many draws this pass has noted; a draw's place among them.
int DrawnCount();
// Where the pass's first `before` draws meet area, in parts (at most
// maxParts); how many, or -1 when that is not known. Outside them the back
// screen is black when the draw that asks comes.
int DrawnWithin(const SDL_Rect &area, int before, SDL_Rect *parts, int maxParts);
// After a clear whose last picture is known, draws are held back (each noted
// first) until the picture is needed, so that a pass drawing the same
// picture again costs no drawing. DeferDraw gives the draw's place, under
// which its owner keeps what it needs and draws it when DrawDeferredImage or
// DrawDeferredText is called with it; -1 when it is to be drawn at once.
constexpr int maxDeferredDraws = 64;
enum DeferredKind { DEFERRED_IMAGE, DEFERRED_TEXT };
int DeferDraw(DeferredKind kind);
void DrawDeferredImage(int slot);  // sdl_backend.cpp
void DrawDeferredText(int slot);   // the text unit
// Draws what was held back; a draw that is not held back calls it first.
void StopDeferring();
// Makes the back screen hold this pass's picture: draws what was held back,
// or nothing when it is the last picture again (then true). The flip and
// anything reading the back screen call it first.
bool SettlePicture();
void ClearDrawnAreas();
// Sets up (and ends) the clearing of the back screen; after it is created.
void PrepareClearing(bool softwareRenderer);
void EndClearing();
// Copies the back screen to the window: only what changed, or all of it; then EndPicture.
void CopyBackScreen(bool onlyChanges);
// Takes what this pass drew as the picture the next clear wipes.
void EndPicture();
// How many pictures FlipScreen has shown (a pass showing the same picture
// again is not shown); for the tests.
int64_t CountPresents();
// Forgets what is known, so that the next pass clears and copies everything.
void ForgetDrawnAreas();

// Fonts: starts looking for the default face in the background
// (sdl_font_search.cpp; the browser has one face at a fixed place); the first
// FontForSize waits for it. False (logged) when no thread can be started.
bool InitFonts();
void EndFonts();
// Waits until InitFonts' search has finished; called before the face is used.
void WaitForFontSearch();
// Takes file as the default face, once it is found; false (logged) if SDL_ttf
// cannot start. Called by the search.
bool UseFontFile(const std::string &file);
// The default face at a cell height of size pixels; null when there is none.
struct _TTF_Font;
_TTF_Font *FontForSize(int size);
// The same without waiting for the search: for the search itself, once the face is known.
_TTF_Font *FindSizedFont(int size);
// Renders the glyphs of the texts named by PreloadText; the search calls it
// once the face is known (the browser's, at once). Each becomes a texture
// when it is first drawn.
void RenderNamedTexts();

// Turned pictures on the CPU renderer: draws the picture at where (as
// SDL_RenderCopyExF would, blended) from a texture it was turned into once;
// false when the caller is to draw it itself. EndTurnedImages frees them
// before the renderer goes.
bool DrawTurnedImage(SDL_Texture *picture, const SDL_FRect &where, double degrees, SDL_RendererFlip flip);
void EndTurnedImages();

// Text: sets up the fonts and the glyph cache; called early in InitPlatform.
// False (logged) when the font thread cannot be started.
bool InitText();
void EndText();
// How many texts were drawn since the last call; read by the benchmark's
// present timing.
int TakeTextsDrawn();

// Sound: starts the thread that opens the device without holding up start-up;
// the device's callback then feeds and mixes. False (logged) when the thread
// cannot be started.
bool InitAudio();
void EndAudio();
void SetAudioPaused(bool paused);
// Opens the default output, stereo float at 44.1 kHz (or what the device
// allows), with a buffer of frames, and sets the mixer's rate; 0 (logged)
// when there is none. Called once by InitAudio's device opening.
SDL_AudioDeviceID OpenAudioDevice(int frames, SDL_AudioCallback callback, int allowedChanges);

// Game controllers: started in the background (sdl_gamepad_start.cpp; at once
// in the browser); plugged in and out as events come. False (logged) when the
// thread cannot be started.
bool InitGamepads();
void EndGamepads();
// Starts SDL's controller subsystem; run by InitGamepads, on its thread or not.
void StartGamepads();
// Waits until InitGamepads' start has finished; called first by EndGamepads.
void WaitForGamepadStart();
void HandleGamepadEvent(const SDL_Event &event);
// True while a controller is open: its state is read by SDL's event pump.
bool AnyGamepadOpen();
// Adds every open controller's buttons and stick to the scan-code bytes.
void ReadGamepadKeys(unsigned char keys[256]);

// Screenshots: copies the back screen at once and writes it as a PNG on a thread.
void TakeScreenshot();
void EndScreenshots();

// Keyboard: fills the 256 scan-code bytes from SDL's keyboard state.
void ReadMappedKeys(unsigned char keys[256]);

// Pacing: holds every pass to 1/60 s on a monotonic clock (frame_pacer.h
// decides); vsyncAvailable says whether the renderer can wait for the vblank.
void StartPacing(bool vsyncAvailable);
// Waits until this pass may be shown; called right before the present.
void WaitForPresentTime();
// Notes that a present has just finished; may turn vsync off.
void NotePresented();
// Starts the schedule afresh, after a pause.
void RestartPacing();
// Logs how many passes ran and at what rate, and gives back the fine timer; at the end.
void EndPacing();
// Told after each present when its pass was let through (SysNow time: the
// end of the pacer's wait) and when the present ended. The game's unit
// ignores it; the benchmarks link one that notes them on MIRUKARO_TIMING_FD.
void NotePresentTime(int64_t letThrough, int64_t shown);
