// Whether the X display has anything for SDL's event pump, on Linux.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "sdl_internal.h"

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
    // round of Xlib's reading: a third of the cost, cold after the pass's sleep.
    if (XEventsQueued(link.display, QueuedAlready) != 0) return false;
    pollfd waiting{link.socket, POLLIN, 0};
    return poll(&waiting, 1, 0) == 0;
}
