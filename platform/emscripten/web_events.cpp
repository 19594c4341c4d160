// Waiting for an event in the browser, for the pause. SDL's own wait spins
// on SDL_Delay, which never gives the browser the main thread here (SDL's
// sleeps are off: web_desktop.cpp), so no event could ever arrive. The build
// links this in its place with --wrap=SDL_WaitEventTimeout, which also takes
// SDL_PollEvent's call: a wait of 0 is passed straight through.
#include <emscripten.h>

#include "sdl_internal.h"

extern "C" int __real_SDL_WaitEventTimeout(SDL_Event *event, int timeout);

extern "C" int __wrap_SDL_WaitEventTimeout(SDL_Event *event, int timeout) {
    Uint32 start = SDL_GetTicks();
    for (;;) {
        if (__real_SDL_WaitEventTimeout(event, 0)) return 1;
        if (timeout >= 0 && SDL_GetTicks() - start >= static_cast<Uint32>(timeout)) return 0;
        emscripten_sleep(10);
    }
}
