/*
 * Gives the time in milliseconds since 1970, moved by an offset that is read from the test file
 * again at each call, so a test can shift a running server by rewriting the file.
 */
#include "board_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string testClockFile;

int64_t TestOffset() {
    FILE *file = std::fopen(testClockFile.c_str(), "re");
    // A missing file or an unreadable number counts as 0: time then follows the system's clock.
    if (!file) return 0;
    long long offset = 0;
    if (std::fscanf(file, "%lld", &offset) != 1) offset = 0;
    std::fclose(file);
    return offset;
}

}  // namespace

bool UseTestClock(const std::string &offsetFile, std::string &why) {
    const char *allowed = std::getenv("MIRUKARO_BOARD_TEST_CLOCK");
    if (!allowed || std::strcmp(allowed, "1") != 0) {
        why = "--test-clock-file is for tests: it needs MIRUKARO_BOARD_TEST_CLOCK=1 in the environment";
        return false;
    }
    testClockFile = offsetFile;
    return true;
}

int64_t BoardNow() {
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    return testClockFile.empty() ? now : now + TestOffset();
}
