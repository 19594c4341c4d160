// The single-copy lock: a named mutex in this logon session's own namespace
// (Local\), named after the window title, where the game's original platform
// used a window class of that name. Windows closes it when the process ends,
// however it ends, and no other session can hold the name.
#include <windows.h>

#include "system.h"
#include "win32_text.h"

namespace {

HANDLE lockMutex = nullptr;

}  // namespace

SysLockResult SysTakeSingleCopyLock(const char *name, std::string &why) {
    SysReleaseSingleCopyLock();
    std::wstring title;
    if (!WidenUtf8(name, title) || title.empty()) {
        why = "the title is no valid name";
        return SYS_LOCK_UNAVAILABLE;
    }
    for (wchar_t &c : title)
        if (c == L'\\') c = L'/';  // the one character a kernel object's name cannot hold
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + title).c_str());
    DWORD error = GetLastError();
    if (!mutex) {
        why = "cannot create the mutex: " + Win32Reason(error);
        return SYS_LOCK_UNAVAILABLE;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return SYS_LOCK_HELD;
    }
    lockMutex = mutex;
    return SYS_LOCK_TAKEN;
}

void SysReleaseSingleCopyLock() {
    if (lockMutex) CloseHandle(lockMutex);
    lockMutex = nullptr;
}

bool SysHoldsSingleCopyLock() { return lockMutex != nullptr; }
