/*
 * Stands in for the disk with a map from path to contents or to a removal mark. Writes and
 * removals replace a path's entry, and both reads go through FindKeptFile, leaving to the disk
 * what has no entry. Nothing here consults the keeping flag: callers must ask for it first.
 */
#include "memory_files.h"

#include <algorithm>
#include <map>

#include "whole_file.h"

namespace {

bool keeping = false;
struct Kept {
    bool removed = false;
    std::vector<unsigned char> bytes;
};
std::map<std::string, Kept> kept;

}  // namespace

bool KeepingWritesInMemory() { return keeping; }
void StartKeepingWritesInMemory() { keeping = true; }

// Sets bytes only for KEPT_BYTES. The pointer leads into the map's entry, so use it before the
// path is written or removed again.
KeptFile FindKeptFile(const char *path, const std::vector<unsigned char> *&bytes) {
    auto found = kept.find(path);
    if (found == kept.end()) return KEPT_NOTHING;
    if (found->second.removed) return KEPT_REMOVED;
    bytes = &found->second.bytes;
    return KEPT_BYTES;
}

void KeepFile(const char *path, const void *bytes, size_t size) {
    const unsigned char *from = static_cast<const unsigned char *>(bytes);
    kept[path] = Kept{false, std::vector<unsigned char>(from, from + size)};
}

// Leaves a mark instead of erasing the entry, or the disk's file would show through again.
void ForgetKeptFile(const char *path) { kept[path] = Kept{true, {}}; }

// True means the memory answered, even with a failure, which ok and why then carry.
bool ReadKeptWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes, std::string &why,
                       bool &ok) {
    const std::vector<unsigned char> *stored = nullptr;
    switch (FindKeptFile(path, stored)) {
    case KEPT_NOTHING: return false;
    case KEPT_REMOVED:
        why = "No such file or directory";
        ok = false;
        return true;
    case KEPT_BYTES: break;
    }
    ok = ReadWholeFileOfSize(stored->size(), maxBytes, bytes, why, [stored](unsigned char *buffer, size_t size, size_t &got) {
        got = std::min(size, stored->size());
        std::copy(stored->begin(), stored->begin() + static_cast<std::ptrdiff_t>(got), buffer);
        return true;
    });
    return true;
}

bool ReadKeptFileStart(const char *path, void *buffer, size_t size, size_t &got, SysReadResult &result) {
    const std::vector<unsigned char> *stored = nullptr;
    got = 0;
    switch (FindKeptFile(path, stored)) {
    case KEPT_NOTHING: return false;
    case KEPT_REMOVED: result = SYS_READ_MISSING; return true;
    case KEPT_BYTES: break;
    }
    // A short file is no error: 10 bytes asked of a file of 4 give got = 4.
    got = std::min(size, stored->size());
    std::copy(stored->begin(), stored->begin() + static_cast<std::ptrdiff_t>(got), static_cast<unsigned char *>(buffer));
    result = SYS_READ_OK;
    return true;
}
