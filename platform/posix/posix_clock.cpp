// The monotonic clock, for the frame pacer and the temporary files' names.
// How a pass sleeps until its time is the system's own (platform/linux/).
#include <time.h>

#include "system.h"

namespace {
constexpr int64_t second = 1000000000;
}  // namespace

int64_t SysNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * second + now.tv_nsec;
}
