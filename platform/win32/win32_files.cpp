// Files on Windows, through the wide-character calls (paths come as UTF-8).
// Every open goes through OpenRegular, which hands back only files on a disk:
// never a folder, device, console or pipe. Record writes replace the file
// atomically with ReplaceFileW (or MoveFileExW) beside a link's target.
#define _CRT_RAND_S  // rand_s, from the system's own random source
#include <stdlib.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>

#include "memory_files.h"
#include "system.h"
#include "temporary_names.h"
#include "whole_file.h"
#include "win32_text.h"

#ifndef REPLACEFILE_IGNORE_ACL_ERRORS
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004
#endif

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD chunk = 1u << 20;

bool Widen(const char *path, std::wstring &wide, std::string &why) {
    if (WidenUtf8(path, wide) && !wide.empty()) return true;
    why = "invalid file name";
    return false;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Opens path (following links) with the given access and disposition, and only
// if it is a file on a disk: the handle, or INVALID_HANDLE_VALUE with error (a
// Windows code, or 0 when something other than a file is there) and why.
HANDLE OpenRegular(const std::wstring &path, DWORD access, DWORD disposition, DWORD &error,
                   std::string &why) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = 0;
        why = "is a folder";
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(path.c_str(), access, shareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        why = Win32Reason(error);
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        error = 0;
        why = "not a regular file";
        return INVALID_HANDLE_VALUE;
    }
    error = 0;
    return file;
}

// Reads up to size bytes; false on a read error.
bool ReadUpTo(HANDLE file, unsigned char *buffer, size_t size, size_t &got) {
    got = 0;
    while (got < size) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, chunk));
        if (!ReadFile(file, buffer + got, want, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool WriteAll(HANDLE file, const unsigned char *bytes, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(size, chunk));
        if (!WriteFile(file, bytes, want, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Everything up to and with the last separator ("" for a bare name), and the rest.
size_t NameStart(const std::wstring &path) {
    size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? 0 : separator + 1;
}
std::wstring FolderPrefixOf(const std::wstring &path) { return path.substr(0, NameStart(path)); }
std::wstring BaseOf(const std::wstring &path) { return path.substr(NameStart(path)); }

// A final link is followed to the file it ends at, so that a replace happens
// beside the target and the link stays. Windows' own links are reparse points;
// links of the file system below (Wine's Unix symlinks) look like plain files,
// so every existing file's final path is asked for. Where a plain file's
// cannot be had, its path serves as it is.
bool FollowFinalLinks(std::wstring &path, std::string &why) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    HANDLE file = CreateFileW(path.c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (!isLink) return true;
        why = "a link whose target cannot be reached: " + Win32Reason(GetLastError());
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {  // a device: refused later, as it stands
        CloseHandle(file);
        return true;
    }
    std::vector<wchar_t> target(32768);
    DWORD length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= target.size()) {
        if (!isLink) return true;
        why = "cannot follow the link: " + Win32Reason(error);
        return false;
    }
    path.assign(target.data(), length);
    return true;
}

std::string NewTemporaryTag() {
    unsigned char noise[temporaryTagLength];
    bool random = true;
    for (size_t i = 0; i < temporaryTagLength && random; ++i) {
        unsigned int value = 0;
        random = rand_s(&value) == 0;
        noise[i] = static_cast<unsigned char>(value >> 24);
    }
    if (!random) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        FillNoiseFromSeed(static_cast<uint64_t>(now.QuadPart) ^ static_cast<uint64_t>(GetCurrentProcessId()) << 32, noise);
    }
    return TemporaryTag(noise);
}

std::wstring Wide(const std::string &text) {
    std::wstring wide;
    WidenUtf8(text.c_str(), wide);
    return wide;
}

bool IsAccessDenied(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

// Writes the bytes over the start of an existing, writable file, cuts it to
// size and flushes it: for a folder where no temporary file can be made.
// A security descriptor that lets this user (and the system) alone at a
// file, inherited from nothing; LocalFree it. Null when it cannot be made.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    unsigned char buffer[256];
    DWORD length = 0;
    bool found = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) != 0;
    CloseHandle(token);
    wchar_t *sid = nullptr;
    if (!found || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &sid)) return nullptr;
    std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")(A;;FA;;;SY)";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// Makes an existing file this user's alone.
bool MakeOwnerOnly(const std::wstring &target) {
    PSECURITY_DESCRIPTOR descriptor = OwnerOnlyDescriptor();
    bool made = descriptor &&
                SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
    if (descriptor) LocalFree(descriptor);
    return made;
}

SysWriteResult WriteInPlace(const std::wstring &target, const unsigned char *bytes, size_t size,
                            std::string &why, bool ownerOnly = false) {
    if (ownerOnly && !MakeOwnerOnly(target)) {
        why = "cannot make it readable by this user alone: " + Win32Reason(GetLastError());
        return SYS_WRITE_FAILED;
    }
    DWORD error = 0;
    HANDLE file = OpenRegular(target, GENERIC_WRITE, OPEN_EXISTING, error, why);
    if (file == INVALID_HANDLE_VALUE) return error && !IsAccessDenied(error) ? SYS_WRITE_FAILED : SYS_WRITE_REFUSED;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    bool ok = WriteAll(file, bytes, size) && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
              SetEndOfFile(file) && FlushFileBuffers(file);
    error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        why = Win32Reason(error);
        return SYS_WRITE_FAILED;
    }
    return SYS_WRITE_OK;
}

// A C stream over a handle opened for writing; closes the handle when it cannot.
FILE *StreamOf(HANDLE file, std::string &why) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        why = "cannot make a stream of the file";
        return nullptr;
    }
    FILE *stream = _fdopen(fd, "wb");
    if (!stream) {
        _close(fd);
        why = "cannot make a stream of the file";
    }
    return stream;
}

// Whether the file at path (not following a link) has more names than this
// one: a hard link. False when it cannot be told.
bool HasOtherNames(const std::wstring &path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool others = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks > 1;
    CloseHandle(file);
    return others;
}

}  // namespace

bool SysReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                      std::string &why) {
    bool kept = false;
    if (ReadKeptWholeFile(path, maxBytes, bytes, why, kept)) return kept;
    std::wstring wide, beside;
    if (!Widen(path, wide, why)) return false;
    DWORD error = 0;
    HANDLE file = OpenRegular(wide, GENERIC_READ, OPEN_EXISTING, error, why);
    if (file == INVALID_HANDLE_VALUE && IsMissing(error) && FallbackReadPath(wide, beside))
        file = OpenRegular(beside, GENERIC_READ, OPEN_EXISTING, error, why);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length)) {
        why = Win32Reason(GetLastError());
        CloseHandle(file);
        return false;
    }
    bool ok = ReadWholeFileOfSize(static_cast<unsigned long long>(length.QuadPart), maxBytes, bytes, why,
                                  [file](unsigned char *buffer, size_t size, size_t &got) {
                                      return ReadUpTo(file, buffer, size, got);
                                  });
    CloseHandle(file);
    return ok;
}

SysReadResult SysReadFileStart(const char *path, void *buffer, size_t size, size_t &got,
                               std::string &why, SysUnreadable &unreadable) {
    SysReadResult kept = SYS_READ_OK;
    if (ReadKeptFileStart(path, buffer, size, got, kept)) return kept;
    got = 0;
    unreadable = SYS_UNREADABLE_FAILED;
    std::wstring wide, beside;
    if (!Widen(path, wide, why)) return SYS_READ_UNREADABLE;
    DWORD error = 0;
    HANDLE file = OpenRegular(wide, GENERIC_READ, OPEN_EXISTING, error, why);
    if (file == INVALID_HANDLE_VALUE && IsMissing(error) && FallbackReadPath(wide, beside))
        file = OpenRegular(beside, GENERIC_READ, OPEN_EXISTING, error, why);
    if (file == INVALID_HANDLE_VALUE) {
        if (IsMissing(error)) return SYS_READ_MISSING;
        if (error == 0) unreadable = SYS_UNREADABLE_NOT_A_FILE;
        if (error == ERROR_ACCESS_DENIED) unreadable = SYS_UNREADABLE_NOT_ALLOWED;
        return SYS_READ_UNREADABLE;
    }
    bool ok = ReadUpTo(file, static_cast<unsigned char *>(buffer), size, got);
    error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        got = 0;
        why = "read error: " + Win32Reason(error);
        return SYS_READ_UNREADABLE;
    }
    return SYS_READ_OK;
}

namespace {

// SysReplaceFile, and SysReplacePrivateFile with ownerOnly: the new file made
// with an ACL of this user alone, put in place by a move, which keeps it.
SysWriteResult ReplaceFile(const char *path, const void *data, size_t size, std::string &why, bool ownerOnly) {
    if (KeepingWritesInMemory()) {
        KeepFile(path, data, size);
        return SYS_WRITE_OK;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::wstring target;
    if (!Widen(path, target, why)) return SYS_WRITE_REFUSED;
    if (!FollowFinalLinks(target, why)) return SYS_WRITE_REFUSED;
    DWORD attributes = GetFileAttributesW(target.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "is a folder";
        return SYS_WRITE_REFUSED;
    }
    if (exists) {
        // Read-only by its attribute or by who may write it; and never a device.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            why = "read-only";
            return SYS_WRITE_REFUSED;
        }
        DWORD error = 0;
        HANDLE probe = OpenRegular(target, GENERIC_WRITE, OPEN_EXISTING, error, why);
        if (probe == INVALID_HANDLE_VALUE) {
            if (IsAccessDenied(error)) why = "read-only";
            return error && !IsAccessDenied(error) ? SYS_WRITE_FAILED : SYS_WRITE_REFUSED;
        }
        CloseHandle(probe);
    }

    // Write a temporary file beside the target, flush it to the disk, then put
    // it in the target's place: a crash at any point leaves the old contents or the new.
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (ownerOnly && !(security.lpSecurityDescriptor = OwnerOnlyDescriptor())) {
        why = "cannot make a file readable by this user alone: " + Win32Reason(GetLastError());
        return SYS_WRITE_FAILED;
    }
    for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = FolderPrefixOf(target) + Wide(TemporaryName(NarrowToUtf8(BaseOf(target).c_str()), NewTemporaryTag()));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, ownerOnly ? &security : nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (security.lpSecurityDescriptor) LocalFree(security.lpSecurityDescriptor);
    if (file == INVALID_HANDLE_VALUE) {
        if (IsAccessDenied(error)) {
            if (exists) return WriteInPlace(target, bytes, size, why, ownerOnly);
            why = "read-only";
            return SYS_WRITE_REFUSED;
        }
        why = "cannot create a temporary file: " + Win32Reason(error);
        return SYS_WRITE_FAILED;
    }
    bool ok = WriteAll(file, bytes, size) && FlushFileBuffers(file);
    error = GetLastError();
    CloseHandle(file);
    // ReplaceFileW keeps the old file's attributes and permissions; where it
    // cannot be used (a file system without it), a write-through move does.
    if (ok && !(exists && !ownerOnly && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                       nullptr, nullptr))) {
        ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        why = Win32Reason(error);
        return SYS_WRITE_FAILED;
    }
    return SYS_WRITE_OK;
}

}  // namespace

SysWriteResult SysReplaceFile(const char *path, const void *data, size_t size, std::string &why) {
    return ReplaceFile(path, data, size, why, false);
}

SysWriteResult SysReplacePrivateFile(const char *path, const void *data, size_t size, std::string &why) {
    return ReplaceFile(path, data, size, why, true);
}

void SysRemoveStaleTemporaryFiles(const char *path) {
    if (!SysHoldsSingleCopyLock() || KeepingWritesInMemory()) return;
    std::wstring target;
    std::string why;
    if (!Widen(path, target, why) || !FollowFinalLinks(target, why)) return;
    std::wstring folder = FolderPrefixOf(target);
    std::string base = NarrowToUtf8(BaseOf(target).c_str());
    WIN32_FIND_DATAW entry;
    HANDLE search =
        FindFirstFileW((folder + Wide(TemporaryNamePrefix(base)) + L"*" + Wide(temporaryNameSuffix)).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            IsTemporaryName(NarrowToUtf8(entry.cFileName), base))
            DeleteFileW((folder + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

FILE *SysCreateLogFile(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) return std::fopen("NUL", "wb");
    std::wstring wide;
    if (!Widen(path, wide, why)) return nullptr;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "is a folder";
        return nullptr;
    }
    // A link in its place is replaced, never written through; so is a
    // read-only file, and a file with other names (a hard link), whose other
    // names keep it as it was.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) || HasOtherNames(wide))) {
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (!DeleteFileW(wide.c_str())) {
            why = "cannot replace it: " + Win32Reason(GetLastError());
            return nullptr;
        }
    }
    // Others may read the log while the game runs, but not write or remove it.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = Win32Reason(GetLastError());
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        why = "not a regular file";
        return nullptr;
    }
    return StreamOf(file, why);
}

FILE *SysCreateNewFile(const char *path, bool &nameTaken, std::string &why) {
    nameTaken = false;
    if (KeepingWritesInMemory()) return std::fopen("NUL", "wb");
    std::wstring wide;
    if (!Widen(path, wide, why)) return nullptr;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        why = Win32Reason(error);
        return nullptr;
    }
    return StreamOf(file, why);
}

bool SysMakeFolder(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) return true;
    std::wstring wide;
    if (!Widen(path, wide, why)) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    why = error == ERROR_ALREADY_EXISTS ? "not a folder" : Win32Reason(error);
    return false;
}

bool SysRemoveFile(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) {
        ForgetKeptFile(path);
        return true;
    }
    std::wstring wide;
    if (!Widen(path, wide, why)) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (IsMissing(error)) return true;
        why = Win32Reason(error);
        return false;
    }
    // A folder is refused; a link to one (a junction, a folder's symlink) is removed as a link.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why = "is a folder";
        return false;
    }
    BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
    if (!removed && !IsMissing(GetLastError())) {
        why = Win32Reason(GetLastError());
        return false;
    }
    return true;
}

void SysKeepWritesInMemory() { StartKeepingWritesInMemory(); }
