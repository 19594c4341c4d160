// Pass times for the browser's benchmark page, linked in place of the game's
// empty platform/sdl/sdl_present_timing.cpp by scripts/bench-web.sh: every
// pass (shown or not, since a picture the same as the last is not put on the
// canvas) appends [let through, ended] in performance.now() milliseconds to
// the page's window.mirukaroPassTimes.
#include <emscripten.h>

#include "sdl_internal.h"

void NotePresentTime(int64_t letThrough, int64_t shown) {
    TakeTextsDrawn();
    EM_ASM({ (window.mirukaroPassTimes = window.mirukaroPassTimes || []).push([$0, $1]); },
           static_cast<double>(letThrough) / 1e6, static_cast<double>(shown) / 1e6);
}
