// The desktop on Windows: SDL's own driver with no IME, the window's DPI (the
// manifest makes the game per-monitor DPI aware, so SDL's sizes are real
// pixels), and the window's proportion kept while its border is dragged.
#include <SDL_syswm.h>
#include <windows.h>
#include <imm.h>

#include <cstdlib>

#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "system.h"

namespace {

WNDPROC sdlWindowProc = nullptr;

HWND WindowHandle() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    return info.info.win.window;
}

// Changes the frame a drag proposes so that the client area keeps the back
// screen's proportion: the dragged side leads, the one across from it follows.
void KeepProportion(HWND window, WPARAM edge, RECT &frame) {
    RECT client, outer;
    if (!GetClientRect(window, &client) || !GetWindowRect(window, &outer)) return;
    int borderWidth = (outer.right - outer.left) - (client.right - client.left);
    int borderHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
        int height = frame.bottom - frame.top - borderHeight;
        frame.right = frame.left + MulDiv(height, sdl.screenWidth, sdl.screenHeight) + borderWidth;
        return;
    }
    int height = MulDiv(frame.right - frame.left - borderWidth, sdl.screenHeight, sdl.screenWidth);
    if (edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        frame.top = frame.bottom - height - borderHeight;
    else
        frame.bottom = frame.top + height + borderHeight;
}

LRESULT CALLBACK ProportionalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZING && lParam) KeepProportion(window, wParam, *reinterpret_cast<RECT *>(lParam));
    return CallWindowProcW(sdlWindowProc, window, message, wParam, lParam);
}

}  // namespace

void KeepAspectWhileResizing() {
    SDL_SetWindowMinimumSize(sdl.window, sdl.screenWidth / 4, sdl.screenHeight / 4);
    HWND window = WindowHandle();
    if (!window || sdlWindowProc) return;
    sdlWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProportionalWindowProc)));
}

// SDL gives the window its Unicode title, the only one Windows reads.
void SetLegacyWindowTitle() {}

// The window shows the overlay's texts: nothing around it does.
void ShowOverlayAroundWindow(bool, const char *) {}

// Whether Windows has messages waiting is not told apart here: SDL's pump always runs.
bool IsDisplayQuiet(bool) { return false; }

// The asking copy brought the window forward itself (the lock, win32_lock.cpp):
// only the file it handed over is left to take.
bool AnswerAnotherCopy(std::string &file) { return SysTakeSecondCopyRequest(file); }

void PrepareDisplay() {}

bool OpenDisplay() {
    // The game reads keys, never text: a Japanese IME must not turn A, Y or N
    // into a composition. Only takes effect before the thread's first window.
    ImmDisableIME(0);
    const char *chosen = std::getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows");
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

// The DPI of the monitor the window is on (Windows 10 1607 and later), else
// what SDL reads off the display.
double DesktopDpi() {
    using DpiForWindow = UINT(WINAPI *)(HWND);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    void *found = user ? reinterpret_cast<void *>(GetProcAddress(user, "GetDpiForWindow")) : nullptr;
    HWND window = WindowHandle();
    if (found && window) {
        UINT dpi = reinterpret_cast<DpiForWindow>(found)(window);
        if (dpi > 0) return dpi;
    }
    float dpi = 0;
    return SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 ? dpi : 0;
}

// The desktop names no board: it is off until the player names one.
std::string HostBoardAddress() { return ""; }

void ShowBoardLink(const std::string &) {}
