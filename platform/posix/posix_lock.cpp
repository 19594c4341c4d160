// The single-copy lock: an flock on a file named after the window title, in
// the session's runtime folder, or else in a folder of our own under the
// user's cache folder. Never in a shared folder such as /tmp, where another
// user could create the name first and hold it, so that the game never starts.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace {

int lockFd = -1;

// A folder only this user may write: a real folder (no link), ours, with no
// write bit for group or others.
bool IsPrivateFolder(const std::string &path, std::string &why) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 022) != 0) {
        why = path + " is not a folder that only this user can write";
        return false;
    }
    return true;
}

std::string HomeFolder() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd *user = getpwuid(getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

// Where the lock goes: $XDG_RUNTIME_DIR if it is private, else
// $XDG_CACHE_HOME/mirukaro (or ~/.cache/mirukaro), made with mode 0700.
bool LockFolder(std::string &folder, std::string &why) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime, why)) {
        folder = runtime;
        return true;
    }
    const char *cacheHome = std::getenv("XDG_CACHE_HOME");
    std::string cache;
    if (cacheHome && cacheHome[0] == '/') {
        cache = cacheHome;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) {
            why = "no runtime folder, cache folder or home folder";
            return false;
        }
        cache = home + "/.cache";
    }
    mkdir(cache.c_str(), 0700);  // may well exist already
    folder = cache + "/mirukaro";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    return IsPrivateFolder(folder, why);
}

}  // namespace

SysLockResult SysTakeSingleCopyLock(const char *name, std::string &why) {
    SysReleaseSingleCopyLock();
    std::string folder;
    if (!LockFolder(folder, why)) return SYS_LOCK_UNAVAILABLE;
    std::string path = folder + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return SYS_LOCK_UNAVAILABLE;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        why = path + ": not a regular file";
        return SYS_LOCK_UNAVAILABLE;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return SYS_LOCK_HELD;
        why = path + ": " + std::strerror(error);
        return SYS_LOCK_UNAVAILABLE;
    }
    lockFd = fd;
    return SYS_LOCK_TAKEN;
}

void SysReleaseSingleCopyLock() {
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
}

bool SysHoldsSingleCopyLock() { return lockFd >= 0; }
