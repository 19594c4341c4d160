// The time the server goes by: the system's clock, in milliseconds since
// 1970. For tests only, and only when the environment allows it
// (MIRUKARO_BOARD_TEST_CLOCK=1), an offset read from a file moves it, so that
// expiry and the timing of submissions can be tested without waiting.
#pragma once

#include <cstdint>
#include <string>

// False with the reason when the environment does not allow a test clock.
bool UseTestClock(const std::string &offsetFile, std::string &why);
int64_t BoardNow();
