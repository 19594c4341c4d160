// The system layer's files and lock: no open blocks, only regular files are
// read, replaces go through links and never through planted ones, leftovers of
// a crash are swept only under the lock, and the lock lives where only this
// user can write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "fixtures.h"
#include "system.h"

namespace {

// Fails the test (by ending the process) instead of hanging for ever.
struct Watchdog {
    Watchdog() { alarm(20); }
    ~Watchdog() { alarm(0); }
};

bool IsFifo(const char *path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool IsLink(const char *path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t ModeOf(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets an environment variable for the life of the object (unset with null).
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Runs check in a child process; its exit status (0 for success).
int InChild(const std::function<int()> &check) {
    pid_t child = fork();
    if (child == 0) _exit(check());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(SystemFiles, NoOpenBlocksOnAFifoAndOnlyRegularFilesAreRead) {
    ScratchFolder folder;
    Watchdog watchdog;
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_FALSE(SysReadWholeFile("pipe", 1000, bytes, why));
    EXPECT_EQ(why, "not a regular file");
    unsigned char buffer[4];
    size_t got = 99;
    EXPECT_EQ(SysReadFileStart("pipe", buffer, sizeof buffer, got, why), SYS_READ_UNREADABLE);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(SysReplaceFile("pipe", buffer, sizeof buffer, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "not a regular file");
    EXPECT_TRUE(IsFifo("pipe"));
    // A link to the FIFO is no better.
    ASSERT_EQ(symlink("pipe", "link"), 0);
    EXPECT_FALSE(SysReadWholeFile("link", 1000, bytes, why));
    EXPECT_EQ(SysReadFileStart("link", buffer, sizeof buffer, got, why), SYS_READ_UNREADABLE);

    // Missing is told apart from unreadable; a dangling link counts as missing.
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    for (const char *missing : {"absent", "dangling", "absent/below"})
        EXPECT_EQ(SysReadFileStart(missing, buffer, sizeof buffer, got, why), SYS_READ_MISSING) << missing;
    mkdir("folder", 0755);
    EXPECT_EQ(SysReadFileStart("folder", buffer, sizeof buffer, got, why), SYS_READ_UNREADABLE);
    EXPECT_EQ(SysReplaceFile("folder", buffer, sizeof buffer, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "is a folder");

    // What kind of unreadable, for the player: not a file, or not allowed (a
    // file without read permission, read as a user root's rights do not cover).
    SysUnreadable unreadable = SYS_UNREADABLE_FAILED;
    for (const char *other : {"pipe", "link", "folder"}) {
        EXPECT_EQ(SysReadFileStart(other, buffer, sizeof buffer, got, why, unreadable), SYS_READ_UNREADABLE);
        EXPECT_EQ(unreadable, SYS_UNREADABLE_NOT_A_FILE) << other;
    }
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    WriteBytes("locked", {1});
    ASSERT_EQ(chmod("locked", 0), 0);
    EXPECT_EQ(InChild([] {
                  if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 1;
                  unsigned char byte;
                  size_t read = 0;
                  std::string reason;
                  SysUnreadable kind = SYS_UNREADABLE_FAILED;
                  if (SysReadFileStart("locked", &byte, 1, read, reason, kind) != SYS_READ_UNREADABLE) return 2;
                  return kind == SYS_UNREADABLE_NOT_ALLOWED ? 0 : 3;
              }),
              0);
}

TEST(SystemFiles, TheLogReplacesALinkOrFifoInsteadOfWritingThroughIt) {
    ScratchFolder folder;
    Watchdog watchdog;
    WriteBytes("victim", {1, 2, 3});
    ASSERT_EQ(symlink("victim", "Log.txt"), 0);
    std::string why;
    FILE *log = SysCreateLogFile("Log.txt", why);
    ASSERT_NE(log, nullptr) << why;
    std::fputs("new", log);
    std::fclose(log);
    EXPECT_FALSE(IsLink("Log.txt"));
    EXPECT_EQ(ReadBytes("victim"), std::vector<unsigned char>({1, 2, 3}));
    EXPECT_EQ(ReadBytes("Log.txt"), std::vector<unsigned char>({'n', 'e', 'w'}));

    ASSERT_EQ(unlink("Log.txt"), 0);
    ASSERT_EQ(mkfifo("Log.txt", 0644), 0);
    log = SysCreateLogFile("Log.txt", why);
    ASSERT_NE(log, nullptr) << why;
    std::fclose(log);
    EXPECT_FALSE(IsFifo("Log.txt"));

    ASSERT_EQ(unlink("Log.txt"), 0);
    mkdir("Log.txt", 0755);
    EXPECT_EQ(SysCreateLogFile("Log.txt", why), nullptr);
}

TEST(SystemFiles, ReplaceWritesThroughALinkBesideItsTargetAndKeepsTheLink) {
    ScratchFolder folder;
    mkdir("elsewhere", 0755);
    std::string absolute = folder.path() + "/elsewhere/absolute.dat";
    struct Case {
        const char *link;
        std::string target;  // as written in the link
        const char *real;    // where the bytes must land
    } cases[] = {
        {"relative.dat", "elsewhere/relative.dat", "elsewhere/relative.dat"},
        {"absolute.dat", absolute, "elsewhere/absolute.dat"},
        {"chained.dat", "relative.dat", "elsewhere/relative.dat"},
        {"dangling.dat", "elsewhere/new.dat", "elsewhere/new.dat"},
    };
    WriteBytes("elsewhere/relative.dat", {9, 9, 9, 9});
    WriteBytes("elsewhere/absolute.dat", {9, 9, 9, 9});
    for (const Case &c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), c.link), 0) << c.link;
        const unsigned char bytes[4] = {1, 2, 3, 4};
        std::string why;
        ASSERT_EQ(SysReplaceFile(c.link, bytes, sizeof bytes, why), SYS_WRITE_OK) << c.link << ": " << why;
        EXPECT_TRUE(IsLink(c.link)) << c.link;
        EXPECT_EQ(ReadBytes(c.real), std::vector<unsigned char>({1, 2, 3, 4})) << c.link;
    }
}

TEST(SystemFiles, ReplaceKeepsPermissionBitsAndIgnoresAPlantedTemporaryName) {
    ScratchFolder folder;
    mode_t oldMask = umask(022);
    const unsigned char bytes[4] = {5, 6, 7, 8};
    std::string why;
    for (mode_t mode : {0600, 0660, 0644, 0666}) {
        WriteBytes("record.dat", {0, 0, 0, 0});
        chmod("record.dat", mode);
        ASSERT_EQ(SysReplaceFile("record.dat", bytes, sizeof bytes, why), SYS_WRITE_OK) << why;
        EXPECT_EQ(ModeOf("record.dat"), mode);
    }
    umask(oldMask);
    // The name older versions used for the temporary file, planted as a link:
    // nothing is written through it.
    WriteBytes("victim", {1});
    std::string planted = ".record.dat." + std::to_string(getpid()) + ".tmp";
    ASSERT_EQ(symlink("victim", planted.c_str()), 0);
    ASSERT_EQ(SysReplaceFile("record.dat", bytes, sizeof bytes, why), SYS_WRITE_OK) << why;
    EXPECT_EQ(ReadBytes("victim"), std::vector<unsigned char>({1}));
    EXPECT_TRUE(IsLink(planted.c_str()));
}

TEST(SystemFiles, AReadOnlyFolderGetsTheBytesWrittenInPlace) {
    ScratchFolder folder;
    mkdir("shut", 0755);
    WriteBytes("shut/record.dat", {1, 0, 0, 0, 7, 7});  // longer than a record: cut to size
    struct stat before, after;
    ASSERT_EQ(stat("shut/record.dat", &before), 0);
    chmod("shut", 0555);
    const unsigned char bytes[4] = {0, 0, 0, 0};
    std::string why;
    ASSERT_EQ(SysReplaceFile("shut/record.dat", bytes, sizeof bytes, why), SYS_WRITE_OK) << why;
    ASSERT_EQ(stat("shut/record.dat", &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(ReadBytes("shut/record.dat"), std::vector<unsigned char>({0, 0, 0, 0}));
    // Nothing to write in place: refused.
    EXPECT_EQ(SysReplaceFile("shut/new.dat", bytes, sizeof bytes, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "read-only");
    chmod("shut/record.dat", 0444);
    EXPECT_EQ(SysReplaceFile("shut/record.dat", bytes, sizeof bytes, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "read-only");
}

TEST(SystemFiles, StaleTemporaryFilesAreSweptOnlyOursAndOnlyUnderTheLock) {
    ScratchFolder folder;
    mkdir("runtime", 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (folder.path() + "/runtime").c_str());
    const char *ours[] = {".record.dat.a1b2c3d4e5f6.tmp", ".record.dat.12345.tmp"};
    const char *theirs[] = {".record.dat.tmp", ".other.dat.a1b2c3d4e5f6.tmp", ".record.dat.a1b2c3d4e5f6.tmp.keep",
                            "record.dat.a1b2c3d4e5f6.tmp", ".record.dat.A1B2C3D4E5F6.tmp"};
    for (const char *name : ours) WriteBytes(name, {1});
    for (const char *name : theirs) WriteBytes(name, {1});
    mkdir(".record.dat.zzzzzzzzzzzz.tmp", 0755);  // not a file: kept

    SysRemoveStaleTemporaryFiles("record.dat");  // no lock held: another copy may be writing
    for (const char *name : ours) EXPECT_EQ(access(name, F_OK), 0) << name;

    std::string why;
    ASSERT_EQ(SysTakeSingleCopyLock("sweep-test", why), SYS_LOCK_TAKEN) << why;
    SysRemoveStaleTemporaryFiles("record.dat");
    SysReleaseSingleCopyLock();
    for (const char *name : ours) EXPECT_NE(access(name, F_OK), 0) << name;
    for (const char *name : theirs) EXPECT_EQ(access(name, F_OK), 0) << name;
    EXPECT_EQ(access(".record.dat.zzzzzzzzzzzz.tmp", F_OK), 0);
}

// A second copy asks the holder to come forward over a FIFO beside the lock,
// with the replay it was given; the holder takes the requests without waiting.
TEST(SingleCopyLock, ASecondCopyAsksTheHolderToComeForwardWithItsFile) {
    ScratchFolder folder;
    Watchdog watchdog;
    mkdir("runtime", 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (folder.path() + "/runtime").c_str());
    const std::string name = "forward-test", fifo = "runtime/" + name + ".requests";
    // What a crashed holder left in its place is replaced.
    WriteBytes(fifo, {'x'});
    std::string why, file = "unchanged";
    ASSERT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_TAKEN) << why;
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(SysTakeSecondCopyRequest(file));
    auto secondCopy = [&](const char *handed) {
        return InChild([&] {
            SysSetFileForRunningCopy(handed);
            std::string childWhy;
            if (SysTakeSingleCopyLock(name.c_str(), childWhy) != SYS_LOCK_HELD) return 1;
            return childWhy == "it was asked to come forward" ? 0 : 2;
        });
    };
    EXPECT_EQ(secondCopy(nullptr), 0);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));
    EXPECT_EQ(file, "");
    EXPECT_FALSE(SysTakeSecondCopyRequest(file));
    // A file named from the second copy's folder arrives as a whole path; of
    // several requests the last file counts; a name no line can hold comes forward alone.
    EXPECT_EQ(secondCopy("friend.mkr"), 0);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));
    EXPECT_EQ(file, folder.path() + "/friend.mkr");
    EXPECT_EQ(secondCopy("/a/first.mkr"), 0);
    EXPECT_EQ(secondCopy("/b/second one.mkr"), 0);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));
    EXPECT_EQ(file, "/b/second one.mkr");
    EXPECT_EQ(secondCopy("/two\nlines.mkr"), 0);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));
    EXPECT_EQ(file, "");
    EXPECT_EQ(secondCopy(std::string(5000, 'a').insert(0, "/").c_str()), 0);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));
    EXPECT_EQ(file, "");
    // Lines no copy of ours writes ask nothing.
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const char junk[] = "forward relative.mkr\nforwarded\nforward\n";
    ASSERT_EQ(write(writer, junk, sizeof junk - 1), static_cast<ssize_t>(sizeof junk - 1));
    close(writer);
    EXPECT_TRUE(SysTakeSecondCopyRequest(file));  // the last line is a plain request
    EXPECT_EQ(file, "");
    SysReleaseSingleCopyLock();
    EXPECT_NE(lstat(fifo.c_str(), &info), 0) << "the FIFO was left behind";

    // A holder that takes no requests (an older game) is said to.
    int lock = open(("runtime/" + name + ".lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EXPECT_EQ(InChild([&] {
                  std::string childWhy;
                  if (SysTakeSingleCopyLock(name.c_str(), childWhy) != SYS_LOCK_HELD) return 1;
                  return childWhy.find("cannot be asked") != std::string::npos ? 0 : 2;
              }),
              0);
    close(lock);
}

TEST(SingleCopyLock, WithoutARuntimeFolderItLivesInAPrivateFolderOfTheUser) {
    ScratchFolder folder;
    mkdir("home", 0755);
    std::string home = folder.path() + "/home";
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv homeVariable("HOME", home.c_str());
    std::string name = "lock-test-" + std::to_string(getpid());
    std::string why;
    ASSERT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_TAKEN) << why;
    EXPECT_TRUE(SysHoldsSingleCopyLock());
    std::string lockFolder = home + "/.cache/mirukaro";
    EXPECT_EQ(ModeOf(lockFolder.c_str()), 0700u);
    EXPECT_EQ(access((lockFolder + "/" + name + ".lock").c_str(), F_OK), 0);
    EXPECT_NE(access(("/tmp/" + name + ".lock").c_str(), F_OK), 0);
    // A second copy finds it held.
    EXPECT_EQ(InChild([&] {
                  std::string childWhy;
                  return SysTakeSingleCopyLock(name.c_str(), childWhy) == SYS_LOCK_HELD ? 0 : 1;
              }),
              0);
    SysReleaseSingleCopyLock();
    EXPECT_FALSE(SysHoldsSingleCopyLock());

    // A runtime folder others may write (as /tmp) is passed over for the private one.
    ScopedEnv shared("XDG_RUNTIME_DIR", "/tmp");
    ASSERT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_TAKEN) << why;
    EXPECT_NE(access(("/tmp/" + name + ".lock").c_str(), F_OK), 0);
    SysReleaseSingleCopyLock();

    // A lock folder others could write, or a link in its place, is not used.
    chmod(lockFolder.c_str(), 0777);
    EXPECT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_UNAVAILABLE);
    rename(lockFolder.c_str(), (home + "/.cache/moved").c_str());
    chmod((home + "/.cache/moved").c_str(), 0700);
    ASSERT_EQ(symlink("moved", lockFolder.c_str()), 0);
    EXPECT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_UNAVAILABLE);
    EXPECT_FALSE(SysHoldsSingleCopyLock());
}
