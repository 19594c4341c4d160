// The browser's benchmark page: the game, with every pass's times (shown or
// not: a picture the same as the last is not put on the canvas) appended as
// [let through, ended] in performance.now() milliseconds to the page's
// window.mirukaroPassTimes, for scripts/bench-web.sh.
#include <emscripten.h>

#include "main_loop.h"
#include "sdl_pacing.h"
#include "system.h"

int main() {
    SysStartProcess();
    if (StartGame() == -1) return -1;
    PassTimes last;
    while (RunFramePass() == 0) {
        PassTimes times = LastPassTimes();
        if (times.shown != last.shown)
            EM_ASM({ (window.mirukaroPassTimes = window.mirukaroPassTimes || []).push([$0, $1]); },
                   static_cast<double>(times.letThrough) / 1e6, static_cast<double>(times.shown) / 1e6);
        last = times;
    }
    EndGame();
    return 0;
}
