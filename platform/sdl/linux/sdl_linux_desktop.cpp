// The desktop on Linux: the display opened on X11 or Wayland, the DPI from
// Xft.dpi, the window's proportion kept by X11 size hints, and whether the X
// display has anything for SDL's event pump.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"

// Xlib's input method parses the locale's whole Compose table as SDL opens its
// video, which is slow (docs/performance.md). The game reads keys, never
// composed text, so it is given an empty table. The window's class (X11's
// WM_CLASS, Wayland's app id) is the menu entry's StartupWMClass, whatever
// the program's file is called, unless the player names another.
void PrepareDisplay() {
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    setenv("SDL_VIDEO_X11_WMCLASS", "mirukaro", 0);
}

// On X11 both go in one change of the window's size hints: SDL's minimum
// size reads and writes them as well, and moves and raises the window, each
// a wait on the X server while the first title is being prepared.
void KeepAspectWhileResizing() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XSizeHints *hints = nullptr;
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !(hints = XAllocSizeHints())) {
        SDL_SetWindowMinimumSize(sdl.window, sdl.screenWidth / 4, sdl.screenHeight / 4);
        return;
    }
    long supplied = 0;
    XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied);
    hints->flags |= PAspect | PMinSize;
    hints->min_width = sdl.screenWidth / 4;
    hints->min_height = sdl.screenHeight / 4;
    hints->min_aspect.x = hints->max_aspect.x = sdl.screenWidth;
    hints->min_aspect.y = hints->max_aspect.y = sdl.screenHeight;
    XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
    XFree(hints);
}

// SDL sets WM_NAME through the C library's locale, which the game leaves at
// "C": a UTF-8 title would be its bytes taken for Latin-1 letters, garbage to
// tools that read WM_NAME (xdotool search --name, older window managers).
// Xutf8 converts from UTF-8 whatever the locale: COMPOUND_TEXT
// for ゲーム, STRING for a Latin-1 title. _NET_WM_NAME, SDL's, is right already.
void SetLegacyWindowTitle() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    char *titles[] = {const_cast<char *>(SDL_GetWindowTitle(sdl.window))};
    XTextProperty name;
    if (Xutf8TextListToTextProperty(info.info.x11.display, titles, 1, XStdICCTextStyle, &name) < Success)
        return;
    XSetWMName(info.info.x11.display, info.info.x11.window, &name);
    XFree(name.value);
}

// The window shows the overlay's texts: nothing around it does.
void ShowOverlayAroundWindow(bool, const char *) {}

namespace {

// Xlib's own handler for a lost X connection calls exit(), which runs the
// program's destructors while its threads are still attached: std::terminate,
// an abort. The display is gone for good (the X server ended, the session was
// left): say so and end at once. Records are never half written, and Log.txt
// is flushed line by line.
int EndOnDisplayLost(Display *display) {
    LogError("the display %s went away; the game ends", DisplayString(display));
    std::_Exit(1);
}

}  // namespace

bool OpenDisplay() {
    const char *chosen = std::getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    errno = 0;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        XSetIOErrorHandler(EndOnDisplayLost);
        return true;
    }
    // SDL says only that no driver started; the system's error says why (too
    // few file descriptors, a refused connection), and the environment
    // whether a display was named at all. Where X11 was named, it is tried
    // once more alone, so that Wayland's attempt after it leaves no error of its own.
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!chosen || !*chosen) && x11 && *x11) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        errno = 0;
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            XSetIOErrorHandler(EndOnDisplayLost);
            return true;
        }
    }
    int error = errno;
    std::string why = SDL_GetError();  // SDL_SetError must not read its own buffer
    if ((x11 && *x11) || (wayland && *wayland)) {
        if (error != 0) why = why + " (" + std::strerror(error) + ")";
        SDL_SetError("cannot open the display %s: %s", x11 && *x11 ? x11 : wayland, why.c_str());
    } else {
        SDL_SetError("no display (is DISPLAY or WAYLAND_DISPLAY set?): %s", why.c_str());
    }
    return false;
}

// Xft.dpi, which X11 desktops set for their scaling, or else what SDL reads
// off the display.
double DesktopDpi() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        const char *resources = XResourceManagerString(info.info.x11.display);
        if (resources) {
            XrmInitialize();
            XrmDatabase database = XrmGetStringDatabase(resources);
            char *type = nullptr;
            XrmValue value;
            double dpi = 0;
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = std::atof(value.addr);
            XrmDestroyDatabase(database);
            if (dpi > 0) return dpi;
        }
    }
    float dpi = 0;
    return SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 ? dpi : 0;
}

namespace {

struct DisplayLink {
    Display *display;  // null where the window is not on X11 (Wayland)
    int socket;
};

// The window's display and its socket, looked up once for each window (a new
// window has no data under this name yet).
const DisplayLink &LinkOf(SDL_Window *window) {
    static constexpr const char *name = "mirukaro-display";
    static DisplayLink link;
    if (void *found = SDL_GetWindowData(window, name)) return *static_cast<DisplayLink *>(found);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    link = DisplayLink{nullptr, -1};
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        link = DisplayLink{info.info.x11.display, ConnectionNumber(info.info.x11.display)};
    SDL_SetWindowData(window, name, &link);
    return link;
}

}  // namespace

bool IsDisplayQuiet(bool readSincePump) {
    if (!sdl.window) return false;
    const DisplayLink &link = LinkOf(sdl.window);
    if (!link.display) return false;  // cannot tell
    // A wait for a reply (a present's) may have left events with XCB: what SDL's
    // pump asks first counts those too, after sending what is written.
    if (readSincePump) return XPending(link.display) == 0;
    // Otherwise only what Xlib holds and what waits on the socket, without a
    // round of Xlib's reading, which costs more cold after the pass's sleep.
    if (XEventsQueued(link.display, QueuedAlready) != 0) return false;
    pollfd waiting{link.socket, POLLIN, 0};
    return poll(&waiting, 1, 0) == 0;
}

// The desktop names no board: it is off until the player names one.
std::string HostBoardAddress() { return ""; }

void ShowBoardLink(const std::string &) {}
