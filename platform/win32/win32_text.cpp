/*
 * Converts strings between UTF-8 and UTF-16 and puts Windows error codes into words. Both
 * conversions call the API twice, first to measure and then to fill, and drop the terminating zero
 * it counts. Widening refuses malformed input, while narrowing can only answer with an empty
 * string. Error texts come from a fixed table first, then from the system, narrowed to UTF-8.
 */
#include "win32_text.h"

#include <windows.h>

bool WidenUtf8(const char *text, std::wstring &wide) {
    wide.clear();
    if (!*text) return true;
    // Given -1, the API counts the zero too: "é" is two bytes and measures 2, leaving one unit
    // after the last resize.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));  // the terminating zero
    return true;
}

std::string NarrowToUtf8(const wchar_t *wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return "";
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

std::string Win32Reason(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_INVALID_NAME: return "invalid file name";
    default: break;
    }
    wchar_t *message = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::string text;
    if (length > 0 && message) {
        text = NarrowToUtf8(message);
        // System messages usually end in a full stop and a line break, which would split a longer
        // line built around the reason.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
            text.pop_back();
    }
    if (message) LocalFree(message);
    return text.empty() ? "Windows error " + std::to_string(error) : text;
}
