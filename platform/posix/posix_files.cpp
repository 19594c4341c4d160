// Files on a POSIX system. Every open goes through OpenRegular: it never
// blocks (O_NONBLOCK, so that a FIFO in a file's place is not waited on) and
// hands back only regular files. Record writes replace the file atomically
// beside a final symlink's target.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>  // getentropy on macOS (glibc and the BSDs declare it in unistd.h too)
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "memory_files.h"
#include "system.h"
#include "temporary_names.h"
#include "whole_file.h"

namespace {

constexpr int maxLinkHops = 40;

std::string Reason(int error) { return std::strerror(error); }

const char *KindOf(const struct stat &info) {
    return S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
}

// Opens path with flags, never blocking, and only if it is a regular file:
// the fd, or -1 with error (an errno value, or 0 when
// something other than a regular file is there) and why.
int OpenRegular(const char *path, int flags, int &error, std::string &why, mode_t mode = 0666) {
    struct stat info;
    // Look first, so that a device or FIFO is never even opened...
    bool follow = (flags & O_NOFOLLOW) == 0;
    if ((follow ? stat(path, &info) : lstat(path, &info)) == 0 && !S_ISREG(info.st_mode)) {
        error = 0;
        why = KindOf(info);
        return -1;
    }
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        error = errno;
        why = error == ELOOP && !follow ? "is a link" : Reason(error);
        return -1;
    }
    // ...and check again what was opened, since it may have been swapped since.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = 0;
        why = "not a regular file";
        close(fd);
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing in a regular file's reads and
    // writes, and clearing it took two more calls on every read of a record
    // (the result screen reads its record every pass).
    error = 0;
    return fd;
}

// Reads up to size bytes; the count, or -1 on a read error.
ssize_t ReadUpTo(int fd, unsigned char *buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool WriteAll(int fd, const unsigned char *bytes, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows final symlinks to the path they end at (which need not exist yet); a
// relative target counts from the link's own folder.
bool FollowFinalLinks(std::string &path, std::string &why) {
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            why = length < 0 ? Reason(errno) : "empty link";
            return false;
        }
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : FolderOf(path) + "/" + target;
    }
    why = Reason(ELOOP);
    return false;
}

// A file or folder counts as read-only when we may not write it or it has no
// write bit at all (which is what a player means by it, even when run as root).
bool IsReadOnly(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    return access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0;
}

std::string NewTemporaryTag() {
    unsigned char noise[temporaryTagLength];
    if (getentropy(noise, sizeof noise) != 0)
        FillNoiseFromSeed(static_cast<uint64_t>(SysNow()) ^ static_cast<uint64_t>(getpid()) << 32, noise);
    return TemporaryTag(noise);
}

void FlushFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes the bytes over the start of an existing, writable file, cuts it to
// size and flushes it: for a folder where no temporary file can be made.
SysWriteResult WriteInPlace(const std::string &target, const unsigned char *bytes, size_t size,
                            std::string &why, bool ownerOnly = false) {
    int error = 0;
    int fd = OpenRegular(target.c_str(), O_WRONLY | O_NOFOLLOW, error, why);
    if (fd < 0) return error ? SYS_WRITE_FAILED : SYS_WRITE_REFUSED;
    bool ok = (!ownerOnly || fchmod(fd, 0600) == 0) && WriteAll(fd, bytes, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        why = Reason(savedErrno);
        return SYS_WRITE_FAILED;
    }
    return SYS_WRITE_OK;
}

// Puts a new, empty file in path's place by renaming one made beside it: the
// file that was there (a link, a FIFO, a file with other names) is left as it
// was under its other names. Nothing is removed unless the new file is ready.
int ReplaceByNewFile(const char *path, std::string &why) {
    std::string folder = FolderOf(path);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + "/" + TemporaryName(BaseOf(path), NewTemporaryTag());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = why + "; cannot replace it: " + Reason(errno);
        return -1;
    }
    if (rename(temporary.c_str(), path) != 0) {
        why = why + "; cannot replace it: " + Reason(errno);
        close(fd);
        unlink(temporary.c_str());
        return -1;
    }
    return fd;
}

}  // namespace

bool SysReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                      std::string &why) {
    bool kept = false;
    if (ReadKeptWholeFile(path, maxBytes, bytes, why, kept)) return kept;
    int error = 0;
    int fd = OpenRegular(path, O_RDONLY, error, why);
    if (fd < 0) {
        if (!error) why = "not a regular file";
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        why = Reason(errno);
        close(fd);
        return false;
    }
    bool ok = ReadWholeFileOfSize(static_cast<unsigned long long>(info.st_size), maxBytes, bytes, why,
                                  [fd](unsigned char *buffer, size_t size, size_t &got) {
                                      ssize_t n = ReadUpTo(fd, buffer, size);
                                      got = n < 0 ? 0 : static_cast<size_t>(n);
                                      return n >= 0;
                                  });
    close(fd);
    return ok;
}

SysReadResult SysReadFileStart(const char *path, void *buffer, size_t size, size_t &got,
                               std::string &why, SysUnreadable &unreadable) {
    SysReadResult kept = SYS_READ_OK;
    if (ReadKeptFileStart(path, buffer, size, got, kept)) return kept;
    got = 0;
    int error = 0;
    int fd = OpenRegular(path, O_RDONLY, error, why);
    if (fd < 0) {
        if (error == ENOENT || error == ENOTDIR) return SYS_READ_MISSING;
        unreadable = error == 0                           ? SYS_UNREADABLE_NOT_A_FILE
                     : error == EACCES || error == EPERM ? SYS_UNREADABLE_NOT_ALLOWED
                                                         : SYS_UNREADABLE_FAILED;
        return SYS_READ_UNREADABLE;
    }
    ssize_t n = ReadUpTo(fd, static_cast<unsigned char *>(buffer), size);
    int readErrno = errno;
    close(fd);
    if (n < 0) {
        why = "read error: " + Reason(readErrno);
        unreadable = SYS_UNREADABLE_FAILED;
        return SYS_READ_UNREADABLE;
    }
    got = static_cast<size_t>(n);
    return SYS_READ_OK;
}

namespace {

// SysReplaceFile, and SysReplacePrivateFile with ownerOnly: the file made 0600.
SysWriteResult ReplaceFile(const char *path, const void *data, size_t size, std::string &why, bool ownerOnly) {
    if (KeepingWritesInMemory()) {
        KeepFile(path, data, size);
        return SYS_WRITE_OK;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::string target = path;
    if (!FollowFinalLinks(target, why)) return SYS_WRITE_REFUSED;
    struct stat info;
    bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        why = KindOf(info);
        return SYS_WRITE_REFUSED;
    }
    std::string folder = FolderOf(target);
    if (exists && IsReadOnly(target)) {
        why = "read-only";
        return SYS_WRITE_REFUSED;
    }
    if (IsReadOnly(folder)) {
        if (exists) return WriteInPlace(target, bytes, size, why, ownerOnly);
        why = "read-only";
        return SYS_WRITE_REFUSED;
    }

    // Write a temporary file beside the target, make it durable, then rename it
    // over the target: a crash at any point leaves the old contents or the new.
    mode_t mode = ownerOnly ? 0600 : exists ? (info.st_mode & 0777) : 0666;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + "/" + TemporaryName(BaseOf(target), NewTemporaryTag());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS))
            return WriteInPlace(target, bytes, size, why, ownerOnly);
        why = "cannot create a temporary file: " + Reason(error);
        return SYS_WRITE_FAILED;
    }
    bool ok = !(exists || ownerOnly) || fchmod(fd, mode) == 0;  // the umask must not narrow the old bits
    ok = ok && WriteAll(fd, bytes, size) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
        // A folder with the sticky bit refuses a rename over another user's
        // file: write in place, as where no temporary file can be made.
        if (exists && (savedErrno == EPERM || savedErrno == EACCES)) {
            unlink(temporary.c_str());
            return WriteInPlace(target, bytes, size, why, ownerOnly);
        }
    }
    if (!ok) {
        unlink(temporary.c_str());
        why = Reason(savedErrno);
        return SYS_WRITE_FAILED;
    }
    FlushFolder(folder);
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
    std::string target = path, why;
    if (!FollowFinalLinks(target, why)) return;
    std::string folder = FolderOf(target), base = BaseOf(target);
    DIR *entries = opendir(folder.c_str());
    if (!entries) return;
    while (const dirent *entry = readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, base)) continue;
        std::string name = folder + "/" + entry->d_name;
        struct stat info;
        if (lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid())
            unlink(name.c_str());
    }
    closedir(entries);
}

FILE *SysCreateLogFile(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) return std::fopen("/dev/null", "wb");
    struct stat info;
    int fd = -1;
    if (lstat(path, &info) != 0) {
        if (errno != ENOENT) {
            why = Reason(errno);
            return nullptr;
        }
        int error = 0;
        fd = OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error, why);
        if (fd < 0) return nullptr;
    } else if (S_ISDIR(info.st_mode)) {
        why = "is a folder";
        return nullptr;
    } else if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
        // A file of its own is emptied where it is (so a log in a folder we
        // cannot write still works); a failure to open it removes nothing.
        int error = 0;
        fd = OpenRegular(path, O_WRONLY | O_NOFOLLOW, error, why);
        if (fd < 0) return nullptr;
        struct stat opened;
        if (fstat(fd, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev ||
            opened.st_nlink != 1) {
            close(fd);
            why = "changed while it was opened";
            fd = ReplaceByNewFile(path, why);
        } else if (ftruncate(fd, 0) != 0) {
            why = Reason(errno);
            close(fd);
            return nullptr;
        }
        if (fd < 0) return nullptr;
    } else {
        // A link, FIFO or device, or a file with another name (a hard link),
        // is replaced, never written through.
        why = S_ISLNK(info.st_mode) ? "is a link" : S_ISREG(info.st_mode) ? "has other names" : KindOf(info);
        fd = ReplaceByNewFile(path, why);
        if (fd < 0) return nullptr;
    }
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        why = Reason(errno);
        close(fd);
    }
    return file;
}

FILE *SysCreateNewFile(const char *path, bool &nameTaken, std::string &why) {
    nameTaken = false;
    if (KeepingWritesInMemory()) return std::fopen("/dev/null", "wb");
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        why = Reason(errno);
        return nullptr;
    }
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        why = Reason(errno);
        close(fd);
    }
    return file;
}

bool SysMakeFolder(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) return true;
    if (mkdir(path, 0777) == 0) return true;
    int error = errno;
    struct stat info;
    if (error == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return true;
    why = error == EEXIST ? "not a folder" : Reason(error);
    return false;
}

bool SysRemoveFile(const char *path, std::string &why) {
    if (KeepingWritesInMemory()) {
        ForgetKeptFile(path);
        return true;
    }
    struct stat info;
    if (lstat(path, &info) != 0) {
        if (errno == ENOENT) return true;
        why = Reason(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        why = "is a folder";
        return false;
    }
    if (unlink(path) != 0 && errno != ENOENT) {
        why = Reason(errno);
        return false;
    }
    return true;
}

void SysKeepWritesInMemory() { StartKeepingWritesInMemory(); }

// The launcher has chosen the folder already.
void SysUseGameFolder() {}

std::string SysTakeStartupNotes() { return ""; }
