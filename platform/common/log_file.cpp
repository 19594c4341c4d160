/*
 * Writes time-stamped lines to a UTF-16 log file and repeats errors on stderr. LogMessage and
 * LogError format their text, then take the mutex guarding the file, which the first line opens if
 * OpenLogFile has not. After a failed opening later lines do not try again until CloseLogFile
 * clears the mark.
 */
#include "log_file.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform.h"
#include "system.h"
#include "text_format.h"

namespace {

std::mutex logMutex;  // the sound and font threads log too
FILE *logFile = nullptr;
bool logTried = false;
const auto logStart = std::chrono::steady_clock::now();

// The caller must hold logMutex. An open file is left alone, so the byte order mark is written
// once.
void OpenFile() {
    if (logFile) return;
    logTried = true;
    std::string why;
    logFile = SysCreateLogFile("Log.txt", why);
    if (!logFile) {
        std::fprintf(stderr, "mirukaro: cannot write Log.txt (%s); going on without a log\n", why.c_str());
        return;
    }
    // FF FE announces low byte first, the order WriteUtf16 uses.
    static const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
    std::fwrite(byteOrderMark, 1, 2, logFile);
}

void WriteUtf16(const char *text) {
    unsigned char out[4];
    while (*text) {
        uint32_t c = DecodeUtf8(&text);
        if (c >= 0x10000u) {
            // 0x1F600 leaves 0xF600, split into D83D and DE00 and written as 3D D8 00 DE.
            c -= 0x10000u;
            uint32_t high = 0xD800u + (c >> 10), low = 0xDC00u + (c & 0x3FFu);
            out[0] = high & 0xFFu;
            out[1] = high >> 8;
            out[2] = low & 0xFFu;
            out[3] = low >> 8;
            std::fwrite(out, 1, 4, logFile);
        } else {
            out[0] = c & 0xFFu;
            out[1] = c >> 8;
            std::fwrite(out, 1, 2, logFile);
        }
    }
}

// Writes one line of the log, stamped with the time since start.
void WriteStamped(bool isError, const char *text) {
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - logStart)
                       .count();
    char stamp[48];
    // 3661005 ms reads 1:01:01.005; the hours are not wrapped.
    std::snprintf(stamp, sizeof stamp, "%lld:%02lld:%02lld.%03lld %s", ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000, isError ? "error: " : "");
    WriteUtf16(stamp);
    WriteUtf16(text);
    WriteUtf16("\r\n");
    // Hands each line to the system at once, so a later crash does not lose it.
    std::fflush(logFile);
}

void WriteLine(bool isError, const char *format, va_list args) {
    char text[maxFormattedBytes + 1];
    // Formatted before locking, so threads wait only for each other's writing.
    FormatText(text, format, args);
    std::lock_guard<std::mutex> lock(logMutex);
    // The file first: a stderr that cannot take the line (a closed pipe, a
    // full disk behind it) must not cost the log its line.
    if (!logTried) OpenFile();
    if (logFile) WriteStamped(isError, text);
    if (isError) std::fprintf(stderr, "mirukaro: %s\n", text);
}

}  // namespace

void OpenLogFile() {
    std::lock_guard<std::mutex> lock(logMutex);
    OpenFile();
}

void CloseLogFile() {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    logTried = false;
}

void LogMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(false, format, args);
    va_end(args);
}

void LogError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(true, format, args);
    va_end(args);
}
