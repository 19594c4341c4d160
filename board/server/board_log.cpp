/*
 * Drops messages under the threshold and formats the others into a fixed buffer before taking the
 * lock, so that threads wait for one another only while writing to stderr.
 */
#include "board_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

LogLevel threshold = LOG_INFO;
std::mutex logMutex;
// Indexed by LogLevel, so the order must follow the enum: "warning" is found at 2, LOG_WARNING.
const char *const levelNames[] = {"debug", "info", "warning", "error"};

}  // namespace

void SetBoardLogLevel(LogLevel level) { threshold = level; }

bool ParseLogLevel(const char *text, LogLevel &level) {
    for (int i = LOG_DEBUG; i <= LOG_ERROR; ++i)
        if (std::strcmp(text, levelNames[i]) == 0) {
            level = static_cast<LogLevel>(i);
            return true;
        }
    return false;
}

bool BoardLogs(LogLevel level) { return level >= threshold; }

void BoardLog(LogLevel level, const char *format, ...) {
    if (!BoardLogs(level)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut at 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Whatever a peer sent stays on its line.
    for (char *c = text; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "%s: %s\n", levelNames[level], text);
}
