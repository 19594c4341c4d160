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

bool failed = false;

}  // namespace

void NotePresentTime(int64_t letThrough, int64_t shown) {
    int texts = TakeTextsDrawn();
    int fd = TimingFd();
    if (fd < 0 || failed) return;
    char line[80];
    int length = std::snprintf(line, sizeof line, "present %lld %d %lld\n", static_cast<long long>(letThrough),
                               texts, static_cast<long long>(shown));
    if (write(fd, line, static_cast<size_t>(length)) < 0) failed = true;
}
