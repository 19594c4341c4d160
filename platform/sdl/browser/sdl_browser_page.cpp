// The backend in a page: the canvas of web/index.html is the window, and the
// page has one thread, so what the desktop starts on threads (the font, the
// controllers) is done at once. The canvas stays 620 x 480 pixels; the page
// scales it to the browser's window with the proportion kept.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_pacing.h"
#include "sdl_screenshot.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"

namespace {

// The page ships the glyphs of a Japanese face at the sizes the page draws
// them, baked at build time (tools/glyphs.cpp), at a fixed place in the
// module's file system.
const char fontFile[] = "/fonts/mirukaro-gothic.glyphs";

// The glyphs of the overlay's and the menu's lines, which the first picture
// does not draw, come after it, in a file of their own: the page fetches it
// (sooner when asked) and hands its bytes to the bridge (laterGlyphs), and
// they are written at file. 0 when they did not arrive.
const char laterFontFile[] = "/fonts/mirukaro-gothic-later.glyphs";
EM_ASYNC_JS(int, AwaitLaterGlyphs, (const char *file), {
    TellPage('onGlyphsWanted');
    const bytes = await laterGlyphs;
    if (!bytes) return 0;
    FS.writeFile(UTF8ToString(file), bytes);
    return 1;
});

// The page sizes the canvas by CSS only once the window exists: SDL takes a
// canvas sized by CSS before then for one it must fill at the CSS size.
EM_JS(void, TellPageWindowShown, (), { TellPage('onWindowShown'); });

// Setting a canvas's size clears it, and SDL sets it at every resize of the
// browser's window, to the same size too: the picture is then shown again.
EM_JS(void, WatchCanvasSize, (), {
    new MutationObserver(function () { _ShowPictureAgain(); })
        .observe(Module['canvas'], {attributes: true, attributeFilter: ['width', 'height']});
});

// The page's line under the picture says what the overlay shows.
EM_JS(void, TellPageOverlay, (int mark, const char *text),
      { TellPage(mark ? 'onOverlayMark' : 'onOverlayMessage', UTF8ToString(text)); });

// The board the page's host names (its meta "mirukaro-board", or the board
// that serves it), as an address; malloc'd, empty for none.
EM_JS(char *, AskPageForBoard, (), {
    const address = String(TellPage('onBoardWanted') || '');
    const length = lengthBytesUTF8(address) + 1;
    const copy = _malloc(length);
    stringToUTF8(address, copy, length);
    return copy;
});

EM_JS(void, TellPageBoardLink, (const char *page), { TellPage('onBoardLink', UTF8ToString(page)); });

void PushWindowEvent(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = sdl.window ? SDL_GetWindowID(sdl.window) : 0;
    SDL_PushEvent(&event);
}

}  // namespace

// The page's calls (sdl_browser_bridge.js) for its own buttons and its pause:
// each is an event of the next pass, as the keyboard's and the window's are.
extern "C" {

// A press of the key SDL names so ("Escape", "Return"), as the keyboard
// gives it: it counts in the next pass, and goes where a key goes then (the
// F1 menu while it is open). An unknown name presses nothing.
EMSCRIPTEN_KEEPALIVE void PagePressKey(const char *name) {
    SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    if (scancode == SDL_SCANCODE_UNKNOWN) return;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.windowID = sdl.window ? SDL_GetWindowID(sdl.window) : 0;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

// The game stands still as behind a hidden page (1), whatever its pause
// setting, until the page lets it go on (0): the page holds it after it was
// hidden or turned until the player is back, and under its settings sheet.
EMSCRIPTEN_KEEPALIVE void PageHoldPause(int held) {
    PushWindowEvent(held ? SDL_WINDOWEVENT_HIDDEN : SDL_WINDOWEVENT_SHOWN);
}

// The game ends as when its window closes: the page's game moved to another
// tab, which holds the storage now.
EMSCRIPTEN_KEEPALIVE void PageEndGame() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

}  // extern "C"

void ShowOverlayAroundWindow(bool mark, const char *text) { TellPageOverlay(mark ? 1 : 0, text); }

std::string HostBoardAddress() {
    char *address = AskPageForBoard();
    std::string copy = address ? address : "";
    std::free(address);
    return copy;
}

void ShowBoardLink(const std::string &page) { TellPageBoardLink(page.c_str()); }

// Called by the canvas's watcher: the pass after shows the picture, as after
// an expose on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void ShowPictureAgain() { PushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }

void PrepareDisplay() {}

bool OpenDisplay() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "emscripten");
    // SDL's own sleeps would unwind through calls Asyncify does not follow;
    // the flip and the event wait sleep instead (WaitForPresentTime, WaitForEvent).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

// A CSS pixel is 1/96 inch whatever the screen; the page does the scaling.
double DesktopDpi() { return 96.0; }

// The page names itself; the canvas has no title of its own.
void SetLegacyWindowTitle() {}

// Whether the page has events waiting cannot be told: SDL's pump always runs.
bool IsDisplayQuiet(bool) { return false; }

// A second tab is refused by the page, which hands the game nothing.
bool AnswerAnotherCopy(std::string &) { return false; }

// Called once the window is sized for the screen: in a page the canvas stays
// the picture's own size however small the screen (the page scales it, with
// crisp pixels), and the page takes over the sizing from here.
void KeepAspectWhileResizing() {
    SDL_SetWindowMinimumSize(sdl.window, sdl.screenWidth / 4, sdl.screenHeight / 4);
    SDL_SetWindowSize(sdl.window, sdl.screenWidth, sdl.screenHeight);
    LogMessage("canvas %dx%d, scaled by the page", sdl.screenWidth, sdl.screenHeight);
    WatchCanvasSize();
    TellPageWindowShown();
}

std::string FindDefaultFontFile(std::string &family) {
    family = "Mirukaro Gothic";
    return fontFile;
}

std::string AwaitLaterFontFile() { return AwaitLaterGlyphs(laterFontFile) ? laterFontFile : ""; }

// The search runs at once; always true (without the face, texts are skipped, logged).
bool InitFonts(void (*search)()) {
    search();
    return true;
}

void WaitForFontSearch() {}

// The Gamepad API starts at once.
bool InitGamepads(void (*start)()) {
    start();
    return true;
}

void WaitForGamepadStart() {}

// The browser keeps F12 for itself (the page never passes it to the game),
// and a page has no folder to write a screenshot into.
void TakeScreenshot() {}
void EndScreenshots() {}
bool TakeScreenshotOutcome(std::string &) { return false; }

// SDL's own wait spins on SDL_Delay, which never gives the browser the main
// thread here (SDL's sleeps are off), so no event could ever arrive: poll, and
// sleep through Asyncify between polls.
int WaitForEvent(SDL_Event *event, int timeout) {
    Uint32 start = SDL_GetTicks();
    for (;;) {
        if (SDL_PollEvent(event)) return 1;
        if (timeout >= 0 && SDL_GetTicks() - start >= static_cast<Uint32>(timeout)) return 0;
        emscripten_sleep(10);
    }
}
