// The skeleton of a new system's desktop for the SDL backend: every function
// of sdl_system_desktop.h, each the least that SDL alone gives, with what a
// real one must do. A new system copies this folder to platform/sdl/NAME/
// (its files named sdl_NAME_*), fills each function in, and takes
// platform/sdl/desktop/ beside it where it has threads (else it fills in
// sdl_skeleton_threads.cpp too). sdl/linux/ and sdl/windows/ are the examples.
// Built with Linux's build as objects linked into nothing, so that it keeps
// to the headers.
#include <string>

#include "platform.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "system.h"

// Must ready the process for the display before any thread starts: what the
// environment must say (Linux empties Xlib's Compose table). Nothing here.
void PrepareDisplay() {}

// Must open the system's own video driver unless SDL_VIDEODRIVER names one,
// never SDL's offscreen or dummy driver on its own, and on failure leave in
// SDL's error why (the system's error, the display it tried). Here: SDL's
// first driver that starts.
bool OpenDisplay() { return SDL_Init(SDL_INIT_VIDEO) == 0; }

// Must give the desktop's DPI for the window (its monitor's, or the scaling
// the desktop sets); 0 when nothing says. Here: what SDL reads off the display.
double DesktopDpi() {
    float dpi = 0;
    return SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 ? dpi : 0;
}

// Must ask the system to keep the window's proportion while its border is
// dragged, where it can, and keep the window at least a quarter of the back
// screen's size. Here only the size: the picture is letterboxed.
void KeepAspectWhileResizing() { SDL_SetWindowMinimumSize(sdl.window, sdl.screenWidth / 4, sdl.screenHeight / 4); }

// Must say true only when the display surely has no event for SDL's pump
// (Linux asks the X connection). False: SDL's pump always runs.
bool IsDisplayQuiet(bool) { return false; }

// Must give the window its title in the older forms the system's tools read,
// where SDL leaves one garbled (X11's WM_NAME). Nothing here.
void SetLegacyWindowTitle() {}

// May show the overlay's mark and message around the window, where the
// desktop has a place for them (the page's line under the picture); the
// window shows them anyway. Nothing here.
void ShowOverlayAroundWindow(bool, const char *) {}

// Must bring the window to the front, restored if minimised, when another
// copy asked (SysTakeSecondCopyRequest), past the desktop's focus-stealing
// prevention, where the asking copy cannot itself (Windows' can: there only
// the file counts). Here: SDL's own raise, which a desktop may refuse.
bool AnswerAnotherCopy(std::string &file) {
    if (!SysTakeSecondCopyRequest(file)) return false;
    SDL_RestoreWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
    return true;
}

// Must find the file of "ＭＳ ゴシック" where the system has it, else of a
// fixed-pitch Japanese face (the bundled one, as Windows does), and its family
// name; it may run on the font search's thread. Here none: texts are skipped.
std::string FindDefaultFontFile(std::string &) {
    LogError("no fixed-pitch font found; texts will be skipped");
    return "";
}

// Only a system that bakes its glyphs and downloads some of them later (a
// page) has a later font file; one that draws with SDL_ttf never asks.
std::string AwaitLaterFontFile() { return ""; }

// A desktop names no board; a system whose host may (a page) asks it.
std::string HostBoardAddress() { return ""; }

void ShowBoardLink(const std::string &) {}
