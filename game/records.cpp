#include "records.h"

#include <string>

#include "game_state.h"
#include "platform.h"
#include "system.h"

namespace {

constexpr size_t recordBytes = 4;

// Reads a record into value: 0 when it is missing or shorter than four bytes.
// False when a record exists that cannot be read (why says why), which must
// then never be written over.
bool ReadRecord(const char *name, int32_t &value, std::string &why) {
    unsigned char bytes[recordBytes];
    size_t got = 0;
    value = 0;
    SysReadResult result = SysReadFileStart(name, bytes, sizeof bytes, got, why);
    if (result == SYS_READ_UNREADABLE) return false;
    if (result == SYS_READ_OK && got == sizeof bytes) {
        uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        value = static_cast<int32_t>(bits);
    }
    return true;
}

}  // namespace

int32_t ReadRecordFile(const char *name) {
    int32_t value = 0;
    std::string why;
    ReadRecord(name, value, why);
    return value;
}

bool WriteRecordFile(const char *name, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char bytes[recordBytes] = {
        static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    std::string why;
    switch (SysReplaceFile(name, bytes, sizeof bytes, why)) {
    case SYS_WRITE_OK: return true;
    case SYS_WRITE_REFUSED: LogError("record %s: %s; not written", name, why.c_str()); break;
    case SYS_WRITE_FAILED: LogError("record %s: write failed, old record kept: %s", name, why.c_str()); break;
    }
    return false;
}

void ReadBestRecord() { bestRecord = ReadRecordFile(difficultySettings[difficulty].recordFile); }

bool ImproveBestRecord() {
    if (frameCount <= bestRecord) return false;
    // A stored best that cannot be read is kept: better to miss this time than to lose it.
    const char *name = difficultySettings[difficulty].recordFile;
    int32_t stored = 0;
    std::string why;
    if (!ReadRecord(name, stored, why)) {
        LogError("record %s: %s; not written", name, why.c_str());
        return false;
    }
    return WriteRecordFile(name, frameCount);
}

void EraseBestRecords() {
    for (const DifficultySettings &settings : difficultySettings)
        WriteRecordFile(settings.recordFile, eraseValue);
}

void RemoveStaleRecordFiles() {
    for (const DifficultySettings &settings : difficultySettings)
        SysRemoveStaleTemporaryFiles(settings.recordFile);
}
