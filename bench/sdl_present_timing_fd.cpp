// Present times for the benchmarks, linked in place of the game's empty
// platform/sdl/sdl_present_timing.cpp: each present as a line "present
// LET-THROUGH TEXTS SHOWN" (SysNow nanoseconds: when the pacer let the pass
// through and when its present ended; texts drawn that pass) on the file
// descriptor named by MIRUKARO_TIMING_FD, when it is set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sdl_internal.h"

namespace {

int TimingFd() {
    static int fd = [] {
        const char *text = std::getenv("MIRUKARO_TIMING_FD");
        return text && *text ? std::atoi(text) : -1;
    }();
    return fd;
}

// The first lines go out at once (start-up is timed by them while the game
// runs); later ones are held and written a few kilobytes at a time, so that
// the measurement does not add a write to a file to every pass it measures.
constexpr int linesWrittenAtOnce = 30;
struct HeldLines {
    char text[8192];
    size_t length = 0;
    int lines = 0;
    bool failed = false;

    void Flush() {
        int fd = TimingFd();
        if (fd >= 0 && !failed && length > 0 && write(fd, text, length) < 0) failed = true;
        length = 0;
    }
    ~HeldLines() { Flush(); }  // at exit: the game's end, SIGTERM's included
};
HeldLines held;

}  // namespace

void NotePresentTime(int64_t letThrough, int64_t shown) {
    int texts = TakeTextsDrawn();
    if (TimingFd() < 0 || held.failed) return;
    if (sizeof held.text - held.length < 80) held.Flush();
    int length = std::snprintf(held.text + held.length, sizeof held.text - held.length, "present %lld %d %lld\n",
                               static_cast<long long>(letThrough), texts, static_cast<long long>(shown));
    if (length > 0) held.length += static_cast<size_t>(length);
    if (++held.lines <= linesWrittenAtOnce) held.Flush();
}
