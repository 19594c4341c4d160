// The default font's file on Windows: "ＭＳ ゴシック" (the first face of
// msgothic.ttc) from the system's fonts folder where it is there, else the
// fixed-pitch Japanese face shipped beside the game (MIRUKARO_BUNDLED_FONT).
#include <windows.h>

#include <string>
#include <vector>

#include "platform.h"
#include "sdl_system_desktop.h"
#include "win32_text.h"

namespace {

bool IsFile(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemFontsFolder() {
    wchar_t windows[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"";
    return std::wstring(windows, length) + L"\\Fonts\\";
}

std::wstring GameFolder() {
    std::vector<wchar_t> path(32768);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return L"";
    std::wstring file(path.data(), length);
    return file.substr(0, file.find_last_of(L"\\/") + 1);
}

}  // namespace

std::string FindDefaultFontFile(std::string &family) {
    std::wstring fonts = SystemFontsFolder();
    if (!fonts.empty() && IsFile(fonts + L"msgothic.ttc")) {
        family = "ＭＳ ゴシック";
        return NarrowToUtf8((fonts + L"msgothic.ttc").c_str());
    }
    std::wstring bundled;
    WidenUtf8(MIRUKARO_BUNDLED_FONT, bundled);
    std::wstring beside = GameFolder() + bundled;
    if (IsFile(beside)) {
        family = MIRUKARO_BUNDLED_FONT;
        return NarrowToUtf8(beside.c_str());
    }
    LogError("no fixed-pitch font found (neither msgothic.ttc nor %s beside the game); texts will be skipped",
             MIRUKARO_BUNDLED_FONT);
    return "";
}
