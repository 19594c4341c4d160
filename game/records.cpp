#include "records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game_state.h"
#include "platform.h"

namespace {

bool WriteAll(int fd, const unsigned char *bytes, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A file or folder counts as read-only when we may not write it or it has no
// write bit at all (which is what a player means by it, even when run as root).
bool IsReadOnly(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    return access(path, W_OK) != 0 || (info.st_mode & 0222) == 0;
}

}  // namespace

int32_t ReadRecordFile(const char *name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned char bytes[4];
    size_t got = 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < sizeof bytes) {
            ssize_t n = read(fd, bytes + got, sizeof bytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (got < sizeof bytes) return 0;
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

bool WriteRecordFile(const char *name, int32_t value) {
    struct stat info;
    bool exists = lstat(name, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        LogError("record %s: is a folder; not written", name);
        return false;
    }
    if ((exists && IsReadOnly(name)) || IsReadOnly(".")) {
        LogError("record %s: read-only; not written", name);
        return false;
    }

    // Write a temporary file beside the record, make it durable, then rename it
    // over the record: a crash at any point leaves the old record or the new one.
    char temporary[512];
    std::snprintf(temporary, sizeof temporary, ".%s.%ld.tmp", name, static_cast<long>(getpid()));
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogError("record %s: cannot create %s: %s", name, temporary, std::strerror(errno));
        return false;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16),
                                    static_cast<unsigned char>(bits >> 24)};
    bool ok = WriteAll(fd, bytes, sizeof bytes) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temporary, name) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        unlink(temporary);
        LogError("record %s: write failed, old record kept: %s", name, std::strerror(savedErrno));
        return false;
    }
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void ReadBestRecord() { bestRecord = ReadRecordFile(difficultySettings[difficulty].recordFile); }

void ImproveBestRecord() {
    if (frameCount > bestRecord) WriteRecordFile(difficultySettings[difficulty].recordFile, frameCount);
}

void EraseBestRecords() {
    for (const DifficultySettings &settings : difficultySettings)
        WriteRecordFile(settings.recordFile, eraseValue);
}
