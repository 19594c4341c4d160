// Another copy's request to come forward, on Linux: the copy started second
// (from the menu, or a replay opened in the file manager) cannot raise our
// window itself, so it asks over the lock's folder and leaves; here the
// window comes to the front. On X11 the request goes to the window manager
// as a pager's (_NET_ACTIVE_WINDOW, source 2), which focus-stealing
// prevention lets through: the player has just asked for the game. On
// Wayland, SDL's own raise, which the compositor may turn into a mere hint.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "system.h"

namespace {

// The window manager's message to activate the window, as a pager sends it.
void ActivateOnX11(Display *display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // the source: a pager, that is, the user's own request
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XRaiseWindow(display, window);
    XFlush(display);
}

}  // namespace

bool AnswerAnotherCopy(std::string &file) {
    if (!SysTakeSecondCopyRequest(file)) return false;
    if (!sdl.window) return true;
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(sdl.window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl.window, &info) && info.subsystem == SDL_SYSWM_X11)
        ActivateOnX11(info.info.x11.display, info.info.x11.window);
    else
        SDL_RaiseWindow(sdl.window);
    return true;
}
