// The game's folder on Windows: the folder of mirukaro.exe, wherever it was
// started from (Win+R, a shortcut with another "Start in", a command prompt
// elsewhere). Its files are kept there while it can be written; where it
// cannot (Program Files, a locked share) they are kept in %APPDATA%\Mirukaro,
// and what is missing there is still read from beside the exe (the pictures,
// the music, times copied in by hand). The player is told once in a message
// box; the log says why, through SysTakeStartupNotes.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system.h"
#include "win32_text.h"

#ifndef MIRUKARO_VERSION
#define MIRUKARO_VERSION "unknown"
#endif

namespace {

std::wstring readFallback;  // the exe's folder, with a final backslash, while files are kept elsewhere
std::string notes;

void Note(const std::string &line) { notes += line + "\n"; }

void Tell(const std::wstring &text, UINT icon) {
    MessageBoxW(nullptr, text.c_str(), L"Mirukaro", MB_OK | MB_SETFOREGROUND | icon);
}

// A path's long form without a final backslash (GetTempPathW may give 8.3 names).
std::wstring LongFolder(const std::wstring &path) {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring folder = length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : path;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::wstring ExeFolder() {
    std::vector<wchar_t> path(32768);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return L"";
    std::wstring file(path.data(), length);
    size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : LongFolder(file.substr(0, slash + 1));
}

bool Exists(const std::wstring &path, bool folder) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// True when folder lies in the user's temporary folder, where Explorer and
// archivers put what they open from inside a zip.
bool InTemporaryFolder(const std::wstring &folder) {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return false;
    std::wstring base = LongFolder(std::wstring(temp, length)) + L"\\";
    return CompareStringOrdinal(folder.c_str(), static_cast<int>(std::min(folder.size() + 1, base.size())),
                                base.c_str(), static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

// What the zip ships beside mirukaro.exe (cmake/windows.cmake): the 画像
// folder of pictures and the .ogg tracks.
bool HasShippedFiles(const std::wstring &folder) {
    if (!Exists(folder + L"\\画像", true)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.ogg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// Whether a new file can be made in folder: a hidden probe, gone when closed.
bool CanWrite(const std::wstring &folder, std::string &why) {
    std::wstring probe = folder + L"\\.mirukaro-write-check-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = Win32Reason(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

// %APPDATA%\Mirukaro, made if need be; empty when there is none.
std::wstring AppDataFolder(std::string &why) {
    wchar_t roaming[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming) != S_OK) {
        why = "no application data folder";
        return L"";
    }
    std::wstring folder = std::wstring(roaming) + L"\\Mirukaro";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = Win32Reason(GetLastError());
        return L"";
    }
    return folder;
}

// The system, for the log's first lines: Windows' own version (RtlGetVersion
// tells it even to a program without a manifest naming it), and Wine's when
// it is Wine.
std::string SystemName() {
    using GetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
    using WineVersion = const char *(CDECL *)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    std::string name = "Windows";
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    void *found = ntdll ? reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    auto getVersion = reinterpret_cast<GetVersion>(found);
    if (getVersion && getVersion(&version) == 0)
        name += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
                " build " + std::to_string(version.dwBuildNumber);
    found = ntdll ? reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    auto wine = reinterpret_cast<WineVersion>(found);
    if (wine) name += std::string(" (Wine ") + wine() + ")";
    return name;
}

}  // namespace

void SysUseGameFolder() {
    Note(std::string("Mirukaro ") + MIRUKARO_VERSION + " for Windows x64, on " + SystemName());
    std::wstring folder = ExeFolder();
    if (folder.empty() || !SetCurrentDirectoryW(folder.c_str())) {
        Note("cannot use the folder of mirukaro.exe: " + Win32Reason(GetLastError()) +
             "; the files are kept in the folder it was started in");
        return;
    }
    Note("game folder: " + NarrowToUtf8(folder.c_str()));
    bool temporary = InTemporaryFolder(folder);
    if (temporary || !HasShippedFiles(folder)) {
        Note(temporary ? "the game runs from the temporary folder, as from inside a zip"
                       : "the pictures (画像) or the music (.ogg) are missing beside mirukaro.exe");
        Tell((temporary ? L"Mirukaro is running from a temporary folder, as it does when it is started from "
                          L"inside the zip: its times would be lost when Windows cleans that folder.\n\n"
                        : L"The pictures or the music are missing beside mirukaro.exe:\n" + folder + L"\n\n") +
                 std::wstring(L"Extract the whole folder \"mirukaro\" from the zip first (right-click the zip, "
                              L"\"Extract All...\"), then start mirukaro.exe in it.\n\nThe game plays on now."),
             MB_ICONWARNING);
    }
    std::string why;
    if (CanWrite(folder, why)) return;
    Note("the game folder cannot be written (" + why + ")");
    std::string appWhy;
    std::wstring kept = AppDataFolder(appWhy);
    if (!kept.empty() && CanWrite(kept, appWhy) && SetCurrentDirectoryW(kept.c_str())) {
        readFallback = folder + L"\\";
        Note("keeping the times, replays, screenshots and this log in " + NarrowToUtf8(kept.c_str()) +
             "; the pictures and the music are read from the game folder");
        Tell(L"Mirukaro cannot write in its folder:\n" + folder + L"\n\nYour best times, replays, screenshots and "
             L"Log.txt are kept here instead:\n" + kept, MB_ICONINFORMATION);
        return;
    }
    Note("nor can " + (kept.empty() ? std::string("%APPDATA%\\Mirukaro") : NarrowToUtf8(kept.c_str())) + " (" +
         appWhy + "): the times cannot be kept");
    Tell(L"Mirukaro can write neither in its folder:\n" + folder + L"\nnor in %APPDATA%\\Mirukaro.\n\n"
         L"Your times cannot be kept this time. The game plays on.", MB_ICONWARNING);
}

bool FallbackReadPath(const std::wstring &path, std::wstring &fallback) {
    if (readFallback.empty() || path.empty() || path[0] == L'\\' || path[0] == L'/' ||
        (path.size() > 1 && path[1] == L':'))
        return false;
    fallback = readFallback + path;
    return true;
}

std::string SysTakeStartupNotes() {
    std::string taken;
    taken.swap(notes);
    return taken;
}
