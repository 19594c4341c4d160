// The desktop in the browser: the canvas of the page (web/index.html) is the
// window. It stays 620 x 480 pixels; the page scales it to the browser's
// window with the proportion kept.
#include <emscripten.h>

#include "platform.h"
#include "sdl_internal.h"

namespace {

// The page sizes the canvas by CSS only once the window exists: SDL takes a
// canvas sized by CSS before then for one it must fill at the CSS size.
EM_JS(void, TellPageWindowShown, (), {
    if (Module['onWindowShown']) Module['onWindowShown']();
});

}  // namespace

void PrepareDisplay() {}

bool OpenDisplay() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "emscripten");
    // SDL's own sleeps would unwind through calls Asyncify does not follow;
    // the flip and the event wait sleep instead (web_pacing.cpp, web_events.cpp).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

// A CSS pixel is 1/96 inch whatever the screen; the page does the scaling.
double DesktopDpi() { return 96.0; }

// The page names itself; the canvas has no title of its own.
void SetLegacyWindowTitle() {}

// Called once the window is sized for the screen: in a page the canvas stays
// the picture's own size however small the screen (the page scales it, with
// crisp pixels), and the page takes over the sizing from here.
void KeepAspectWhileResizing() {
    SDL_SetWindowMinimumSize(sdl.window, sdl.screenWidth / 4, sdl.screenHeight / 4);
    SDL_SetWindowSize(sdl.window, sdl.screenWidth, sdl.screenHeight);
    LogMessage("canvas %dx%d, scaled by the page", sdl.screenWidth, sdl.screenHeight);
    TellPageWindowShown();
}
