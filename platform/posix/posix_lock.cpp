// The single-copy lock: an flock on a file named after the window title, in
// the session's runtime folder, or else in a folder of our own under the
// user's cache folder. Never in a shared folder such as /tmp, where another
// user could create the name first and hold it, so that the game never starts.
//
// Beside the lock the holder keeps a FIFO, NAME.requests, which a second copy
// writes one line to before it leaves: "forward" (come to the front), or
// "forward PATH" (and watch the replay at PATH). The holder reads it between
// passes, never waiting; a line is one write of at most PIPE_BUF bytes, so
// lines of two copies never mix. Only this user can reach the folder.
#include <fcntl.h>
#include <limits.h>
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
int requestsFd = -1;       // the holder's end of the FIFO
std::string requestsPath;  // the FIFO the holder made, removed on release...
pid_t requestsMaker = 0;   // ...by the process that made it (not a child that inherited it)
std::string fileForHolder;  // what a second copy hands the holder
constexpr const char requestWord[] = "forward";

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

// The holder's FIFO, made anew (one a crashed holder left is removed: only
// the lock's holder makes or removes it) and opened without waiting for a writer.
void OpenRequests(const std::string &path) {
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0) return;
    requestsPath = path;
    requestsMaker = getpid();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != getuid())) {
        close(fd);
        fd = -1;
    }
    requestsFd = fd;
}

// A second copy's request to the holder; false with why when it cannot be
// made (a holder without a FIFO, as an older game, or one that has ended).
bool AskHolder(const std::string &path, std::string &why) {
    std::string line = requestWord;
    if (!fileForHolder.empty() && fileForHolder.size() + sizeof requestWord + 2 <= PIPE_BUF &&
        fileForHolder.find('\n') == std::string::npos)
        line += " " + fileForHolder;
    line += "\n";
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = errno == ENXIO ? "it takes no requests" : std::strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == getuid();
    if (!ok) why = "its requests' FIFO is not one";
    ssize_t written = ok ? write(fd, line.data(), line.size()) : -1;
    if (ok && written != static_cast<ssize_t>(line.size())) {
        ok = false;
        why = written < 0 ? std::strerror(errno) : "a request cut short";
    }
    close(fd);
    return ok;
}

}  // namespace

void SysSetFileForRunningCopy(const char *path) {
    fileForHolder.clear();
    if (!path || !*path) return;
    fileForHolder = path;
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) {
            fileForHolder.clear();
            return;
        }
        fileForHolder = std::string(here) + "/" + path;
    }
}

bool SysTakeSecondCopyRequest(std::string &file) {
    if (requestsFd < 0) return false;
    char bytes[2 * PIPE_BUF];
    bool asked = false;
    std::string pending;
    for (;;) {
        ssize_t got = read(requestsFd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // nothing more now (EAGAIN), or no writer (0)
        pending.append(bytes, static_cast<size_t>(got));
        if (pending.size() > 64 * PIPE_BUF) pending.clear();  // never from a copy of ours
    }
    for (size_t start = 0, end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = pending.substr(start, end - start);
        if (line == requestWord) {
            asked = true;
            file.clear();
        } else if (line.compare(0, sizeof requestWord, std::string(requestWord) + " ") == 0 &&
                   line.size() > sizeof requestWord + 1 && line[sizeof requestWord] == '/') {
            asked = true;
            file = line.substr(sizeof requestWord);
        }
    }
    return asked;
}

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
    const std::string requests = folder + "/" + name + ".requests";
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            std::string refused;
            why = AskHolder(requests, refused) ? "it was asked to come forward"
                                               : "it cannot be asked to come forward: " + refused;
            return SYS_LOCK_HELD;
        }
        why = path + ": " + std::strerror(error);
        return SYS_LOCK_UNAVAILABLE;
    }
    lockFd = fd;
    OpenRequests(requests);
    return SYS_LOCK_TAKEN;
}

void SysReleaseSingleCopyLock() {
    if (requestsFd >= 0) close(requestsFd);
    requestsFd = -1;
    // Removed while the lock is still held, so that it is never another holder's.
    if (!requestsPath.empty() && requestsMaker == getpid()) unlink(requestsPath.c_str());
    requestsPath.clear();
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
}

bool SysHoldsSingleCopyLock() { return lockFd >= 0; }
