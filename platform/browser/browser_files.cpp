// Files in the browser. The page's file system lives in memory: the shipped
// assets are read from it as they are; the files the game writes (records and
// the like) are kept in the site's storage by browser_storage.js, which reads
// them all at the start, so that reading one costs no wait. A write returns
// once the storage holds it (or has said why it does not). Log.txt is written
// into memory line by line and stored now and then.
#include <emscripten.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system.h"
#include "whole_file.h"

namespace {

// The name of a file in the game's folder as the store keys it.
std::string StoredName(const char *path) {
    std::string name = path;
    const std::string folder = "/mirukaro/";
    if (name.compare(0, folder.size(), folder) == 0) name.erase(0, folder.size());
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    return name;
}

// The stored file's size, or -1 when the store does not have it.
EM_JS(int, StoredFileSize, (const char *name), {
    const bytes = gameStore.fileBytes(UTF8ToString(name));
    return bytes ? bytes.length : -1;
});

// Copies up to size bytes of the stored file into buffer; how many.
EM_JS(int, CopyStoredFile, (const char *name, unsigned char *buffer, int size), {
    const bytes = gameStore.fileBytes(UTF8ToString(name));
    if (!bytes) return 0;
    const count = Math.min(bytes.length, size);
    HEAPU8.set(bytes.subarray(0, count), buffer);
    return count;
});

// Stores the bytes; a malloc'd reason (for the caller to free), or null once stored.
EM_ASYNC_JS(char *, StoreFile, (const char *name, const unsigned char *bytes, int size), {
    const copy = HEAPU8.slice(bytes, bytes + size);
    const why = await gameStore.store(UTF8ToString(name), copy);
    if (!why) {
        gameStore.keepLog();
        return 0;
    }
    const length = lengthBytesUTF8(why) + 1;
    const text = _malloc(length);
    stringToUTF8(why, text, length);
    return text;
});

// Removes the stored file; a malloc'd reason, or null once it is gone.
EM_ASYNC_JS(char *, RemoveStoredFile, (const char *name), {
    const why = await gameStore.remove(UTF8ToString(name));
    if (!why) return 0;
    const length = lengthBytesUTF8(why) + 1;
    const text = _malloc(length);
    stringToUTF8(why, text, length);
    return text;
});

EM_JS(void, KeepFilesInMemory, (), { gameStore.keepInMemory(); });

EM_JS(char *, TakeNotes, (), {
    const notes = gameStore.takeNotes();
    if (!notes) return 0;
    const length = lengthBytesUTF8(notes) + 1;
    const text = _malloc(length);
    stringToUTF8(notes, text, length);
    return text;
});

// A shipped file of the page's file system: its size, or -1 when it is not a
// regular file there.
long ShippedFileSize(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long>(info.st_size);
}

// Reads up to size bytes of a shipped file; false when it cannot be opened.
bool ReadShippedFile(const char *path, unsigned char *buffer, size_t size, size_t &got) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    got = std::fread(buffer, 1, size, file);
    std::fclose(file);
    return true;
}

}  // namespace

bool SysReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                      std::string &why) {
    std::string name = StoredName(path);
    int stored = StoredFileSize(name.c_str());
    long size = stored >= 0 ? stored : ShippedFileSize(path);
    if (size < 0) {
        why = "No such file or directory";
        return false;
    }
    return ReadWholeFileOfSize(static_cast<unsigned long long>(size), maxBytes, bytes, why,
                               [&](unsigned char *buffer, size_t wanted, size_t &got) {
                                   if (stored < 0) return ReadShippedFile(path, buffer, wanted, got);
                                   got = static_cast<size_t>(CopyStoredFile(name.c_str(), buffer, static_cast<int>(wanted)));
                                   return true;
                               });
}

SysReadResult SysReadFileStart(const char *path, void *buffer, size_t size, size_t &got,
                               std::string &why, SysUnreadable &unreadable) {
    got = 0;
    unreadable = SYS_UNREADABLE_FAILED;
    std::string name = StoredName(path);
    unsigned char *out = static_cast<unsigned char *>(buffer);
    if (StoredFileSize(name.c_str()) >= 0) {
        got = static_cast<size_t>(CopyStoredFile(name.c_str(), out, static_cast<int>(size)));
        return SYS_READ_OK;
    }
    if (ShippedFileSize(path) < 0) return SYS_READ_MISSING;
    if (!ReadShippedFile(path, out, size, got)) {
        why = "read error";
        return SYS_READ_UNREADABLE;
    }
    return SYS_READ_OK;
}

SysWriteResult SysReplaceFile(const char *path, const void *bytes, size_t size, std::string &why) {
    std::string name = StoredName(path);
    if (ShippedFileSize(path) >= 0 && StoredFileSize(name.c_str()) < 0) {
        why = "read-only";  // a shipped file is the page's, not the player's
        return SYS_WRITE_REFUSED;
    }
    char *failure = StoreFile(name.c_str(), static_cast<const unsigned char *>(bytes), static_cast<int>(size));
    if (!failure) return SYS_WRITE_OK;
    why = std::string("the browser's storage did not keep it: ") + failure;
    std::free(failure);
    return SYS_WRITE_FAILED;
}

// The site's storage is the player's alone already.
SysWriteResult SysReplacePrivateFile(const char *path, const void *bytes, size_t size, std::string &why) {
    return SysReplaceFile(path, bytes, size, why);
}

// The store holds whole files only: a write is never left half done.
void SysRemoveStaleTemporaryFiles(const char *) {}

FILE *SysCreateLogFile(const char *path, std::string &why) {
    FILE *file = std::fopen(path, "wb");
    if (!file) why = std::strerror(errno);
    return file;
}

FILE *SysCreateNewFile(const char *path, bool &nameTaken, std::string &why) {
    nameTaken = ShippedFileSize(path) >= 0;
    if (nameTaken) {
        why = "File exists";
        return nullptr;
    }
    FILE *file = std::fopen(path, "wbx");
    if (!file) why = std::strerror(errno);
    return file;
}

// The store has no folders: a file's name may hold a slash.
bool SysMakeFolder(const char *, std::string &) { return true; }

bool SysRemoveFile(const char *path, std::string &why) {
    std::string name = StoredName(path);
    if (ShippedFileSize(path) >= 0 && StoredFileSize(name.c_str()) < 0) {
        why = "read-only";
        return false;
    }
    char *failure = RemoveStoredFile(name.c_str());
    if (!failure) return true;
    why = std::string("the browser's storage did not remove it: ") + failure;
    std::free(failure);
    return false;
}

void SysKeepWritesInMemory() { KeepFilesInMemory(); }

// The page keeps its files in its own storage: no folder to choose.
void SysUseGameFolder() {}

std::string SysTakeStartupNotes() {
    char *notes = TakeNotes();
    if (!notes) return "";
    std::string text = notes;
    std::free(notes);
    return text;
}
