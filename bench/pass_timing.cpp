#include "pass_timing.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "main_loop.h"
#include "sdl_pacing.h"
#include "sdl_picture.h"

namespace {

// The first lines go out at once (start-up is timed by them while the game
// runs); later ones are held and written a few kilobytes at a time, so that
// the measurement does not add a write to a file to every pass it measures.
constexpr int linesWrittenAtOnce = 30;

struct HeldLines {
    int fd = -1;
    char text[8192];
    size_t length = 0;
    int lines = 0;
    bool failed = false;

    void Flush() {
        if (fd >= 0 && !failed && length > 0 && write(fd, text, length) < 0) failed = true;
        length = 0;
    }
    void Add(const PassTimes &times, bool drawn) {
        if (fd < 0 || failed) return;
        if (sizeof text - length < 80) Flush();
        int written = std::snprintf(text + length, sizeof text - length, "present %lld %d %lld\n",
                                    static_cast<long long>(times.letThrough), drawn ? 1 : 0,
                                    static_cast<long long>(times.shown));
        if (written > 0) length += static_cast<size_t>(written);
        if (++lines <= linesWrittenAtOnce) Flush();
    }
};

}  // namespace

int RunTimedGame() {
    HeldLines held;
    const char *fd = std::getenv("MIRUKARO_TIMING_FD");
    held.fd = fd && *fd ? std::atoi(fd) : -1;
    if (StartGame() == -1) return -1;
    // A pass's flip shows the picture the pass before it drew.
    bool pictureDrawn = false;
    PassTimes last;
    while (RunFramePass() == 0) {
        PassTimes times = LastPassTimes();
        if (times.shown != last.shown) held.Add(times, pictureDrawn);
        last = times;
        pictureDrawn = !NothingDrawn();
    }
    EndGame();
    held.Flush();
    return 0;
}
