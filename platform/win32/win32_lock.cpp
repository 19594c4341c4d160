// The single-copy lock: a named mutex in this logon session's own namespace
// (Local\), under the game's own name ("Mirukaro." and the name asked for),
// so that no other program holds it by chance. Windows closes it when the
// process ends, however it ends, and no other session can hold the name.
// The holder keeps its process id beside it, so that a second copy can bring
// the running window forward before it leaves: a second double-click must
// show the game, even minimised.
#include <windows.h>

#include "system.h"
#include "win32_text.h"

namespace {

HANDLE lockMutex = nullptr;
HANDLE holderRecord = nullptr;  // a page of the session's memory holding the holder's process id

struct FoundWindow {
    DWORD process;
    HWND window;
};

// Takes the first visible top-level window (not a tool window or a dialog's
// owner chain) of the process.
BOOL CALLBACK TakeProcessWindow(HWND window, LPARAM parameter) {
    FoundWindow &found = *reinterpret_cast<FoundWindow *>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != found.process || GetWindow(window, GW_OWNER) || !IsWindowVisible(window)) return TRUE;
    found.window = window;
    return FALSE;
}

// Restores the holder's window if it is minimised and brings it to the front.
// A process the user just started may set the foreground window.
void BringHolderForward(const std::wstring &recordName) {
    HANDLE record = OpenFileMappingW(FILE_MAP_READ, FALSE, recordName.c_str());
    if (!record) return;
    const DWORD *process = static_cast<const DWORD *>(MapViewOfFile(record, FILE_MAP_READ, 0, 0, sizeof(DWORD)));
    FoundWindow found{process ? *process : 0, nullptr};
    if (process) UnmapViewOfFile(process);
    CloseHandle(record);
    if (found.process == 0) return;
    EnumWindows(TakeProcessWindow, reinterpret_cast<LPARAM>(&found));
    if (!found.window) return;
    if (IsIconic(found.window)) ShowWindow(found.window, SW_RESTORE);
    SetForegroundWindow(found.window);
}

// Writes this process's id where a second copy looks for it.
void RecordHolder(const std::wstring &recordName) {
    holderRecord = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                      recordName.c_str());
    if (!holderRecord) return;
    DWORD *process = static_cast<DWORD *>(MapViewOfFile(holderRecord, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
    if (process) {
        *process = GetCurrentProcessId();
        UnmapViewOfFile(process);
    }
}

}  // namespace

SysLockResult SysTakeSingleCopyLock(const char *name, std::string &why) {
    SysReleaseSingleCopyLock();
    std::wstring wideName;
    if (!WidenUtf8(name, wideName) || wideName.empty()) {
        why = "the name is no valid name";
        return SYS_LOCK_UNAVAILABLE;
    }
    for (wchar_t &c : wideName)
        if (c == L'\\') c = L'/';  // the one character a kernel object's name cannot hold
    std::wstring lockName = L"Local\\Mirukaro." + wideName;
    std::wstring recordName = lockName + L".holder";
    HANDLE mutex = CreateMutexW(nullptr, FALSE, lockName.c_str());
    DWORD error = GetLastError();
    if (!mutex) {
        why = "cannot create the mutex: " + Win32Reason(error);
        return SYS_LOCK_UNAVAILABLE;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        BringHolderForward(recordName);
        return SYS_LOCK_HELD;
    }
    lockMutex = mutex;
    RecordHolder(recordName);
    return SYS_LOCK_TAKEN;
}

void SysReleaseSingleCopyLock() {
    if (holderRecord) CloseHandle(holderRecord);
    holderRecord = nullptr;
    if (lockMutex) CloseHandle(lockMutex);
    lockMutex = nullptr;
}

bool SysHoldsSingleCopyLock() { return lockMutex != nullptr; }
