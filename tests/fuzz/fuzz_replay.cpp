// libFuzzer target: the replay reader on arbitrary bytes, and the walk through
// the key runs that watching makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint64_t checks[maxReplayChecks];
    ReplayAttempt attempt;
    std::string why;
    if (!DecodeReplay(data, size, attempt, checks, why)) return 0;
    uint64_t covered = 0;
    size_t offset = 0;
    uint8_t keys = 0;
    uint32_t passes = 0;
    while (ReadKeyRun(attempt.keyBytes, attempt.keyLength, offset, keys, passes)) covered += passes;
    // A replay that was read covers its passes exactly, with a check for every period.
    if (covered != static_cast<uint64_t>(attempt.passes) || attempt.checkCount != ReplayCheckCount(attempt.passes))
        __builtin_trap();
    return 0;
}
