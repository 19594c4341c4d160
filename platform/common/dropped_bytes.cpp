/*
 * Keeps one handed-over file in memory; a newer one replaces it, and taking it empties the slot.
 */
#include "dropped_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {
std::vector<unsigned char> droppedBytes;
const char *droppedName = "";
bool dropped = false;  // droppedBytes wait to be taken
}  // namespace

bool NoteDroppedBytes(const unsigned char *bytes, size_t size, const char *name) {
    if (size > maxDroppedFileBytes) return false;
    droppedBytes.assign(bytes, bytes + size);
    droppedName = name;
    dropped = true;
    return true;
}

void ForgetDroppedBytes() {
    droppedBytes.clear();
    dropped = false;
}

bool TakeDroppedBytes(void *bytes, size_t size, size_t &count, const char *&name) {
    // The flag decides, not the size, so an empty file can still be taken.
    if (!dropped) return false;
    // The full size, even when fewer bytes fit: 10 held and room for 4 copies 4 but reports 10.
    count = droppedBytes.size();
    if (count > 0) std::memcpy(bytes, droppedBytes.data(), std::min(count, size));
    name = droppedName;
    ForgetDroppedBytes();
    return true;
}
