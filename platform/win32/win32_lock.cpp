// The single-copy lock: a named mutex in this logon session's own namespace
// (Local\), under the game's own name ("Mirukaro." and the name asked for),
// so that no other program holds it by chance. Windows closes it when the
// process ends, however it ends, and no other session can hold the name.
// The holder keeps its process id beside it, so that a second copy can bring
// the running window forward before it leaves: a second double-click must
// show the game, even minimised. A second copy given a replay leaves its path
// there too, for the holder to watch; the holder looks between passes.
#include <windows.h>

#include <cstring>

#include "system.h"
#include "win32_text.h"

namespace {

// A page of the session's memory, made by the holder and written by second
// copies. busy is taken (0 to 1) by whoever reads or writes file, never waited for.
struct HolderRecord {
    DWORD process;
    volatile LONG busy;
    volatile LONG handedOver;  // counts the files handed over
    char file[4096 - 16];      // the last one, UTF-8, ended by a zero (the record fits one page, as an older game's did)
};

HANDLE lockMutex = nullptr;
HANDLE holderRecord = nullptr;
HolderRecord *holderView = nullptr;  // the holder's own view of it
LONG filesTaken = 0;
std::string fileForHolder;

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

// Hands the holder the file, when there is one and the record is not busy.
bool HandOverFile(HolderRecord &record) {
    if (fileForHolder.empty() || fileForHolder.size() >= sizeof record.file) return false;
    if (InterlockedCompareExchange(&record.busy, 1, 0) != 0) return false;
    std::memcpy(record.file, fileForHolder.c_str(), fileForHolder.size() + 1);
    InterlockedIncrement(&record.handedOver);
    InterlockedExchange(&record.busy, 0);
    return true;
}

// Restores the holder's window if it is minimised and brings it to the front,
// handing it the file. A process the user just started may set the foreground
// window. False with why when there is no holder's window to bring.
bool BringHolderForward(const std::wstring &recordName, std::string &why) {
    HANDLE record = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, recordName.c_str());
    if (!record) {
        why = "it keeps no record of its window";
        return false;
    }
    auto *view = static_cast<HolderRecord *>(MapViewOfFile(record, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    FoundWindow found{view ? view->process : 0, nullptr};
    if (view) {
        HandOverFile(*view);
        UnmapViewOfFile(view);
    }
    CloseHandle(record);
    if (found.process != 0) EnumWindows(TakeProcessWindow, reinterpret_cast<LPARAM>(&found));
    if (!found.window) {
        why = "it has no window yet";
        return false;
    }
    if (IsIconic(found.window)) ShowWindow(found.window, SW_RESTORE);
    SetForegroundWindow(found.window);
    return true;
}

// Writes this process's id where a second copy looks for it, and keeps the
// view for the files handed over.
void RecordHolder(const std::wstring &recordName) {
    holderRecord = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HolderRecord),
                                      recordName.c_str());
    if (!holderRecord) return;
    holderView = static_cast<HolderRecord *>(MapViewOfFile(holderRecord, FILE_MAP_WRITE, 0, 0, sizeof(HolderRecord)));
    if (holderView) {
        holderView->process = GetCurrentProcessId();
        filesTaken = holderView->handedOver;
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
        std::string refused;
        why = BringHolderForward(recordName, refused) ? "it was brought forward"
                                                      : "it cannot be brought forward: " + refused;
        return SYS_LOCK_HELD;
    }
    lockMutex = mutex;
    RecordHolder(recordName);
    return SYS_LOCK_TAKEN;
}

void SysReleaseSingleCopyLock() {
    if (holderView) UnmapViewOfFile(holderView);
    holderView = nullptr;
    if (holderRecord) CloseHandle(holderRecord);
    holderRecord = nullptr;
    if (lockMutex) CloseHandle(lockMutex);
    lockMutex = nullptr;
}

bool SysHoldsSingleCopyLock() { return lockMutex != nullptr; }

// Made absolute by SysCommandLine already, where it named an existing file.
void SysSetFileForRunningCopy(const char *path) { fileForHolder = path ? path : ""; }

bool SysTakeSecondCopyRequest(std::string &file) {
    if (!holderView || holderView->handedOver == filesTaken) return false;
    if (InterlockedCompareExchange(&holderView->busy, 1, 0) != 0) return false;  // the next pass, then
    filesTaken = holderView->handedOver;
    char copy[sizeof holderView->file];
    std::memcpy(copy, holderView->file, sizeof copy);
    InterlockedExchange(&holderView->busy, 0);
    copy[sizeof copy - 1] = '\0';
    file = copy;
    return true;
}
