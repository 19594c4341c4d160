// The four-byte record files: reading, improving, erasing, and surviving a kill.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>

#include "game_fixture.h"
#include "records.h"
#include "system.h"

namespace {

using RecordTest = HeadlessGame;

// Lists hidden files too, so a leftover temporary file whose name starts with a dot would show up.
// The order is whatever readdir gives, which is enough for the callers here, as each expects a
// single entry. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const char *path = ".") {
    std::vector<std::string> names;
    if (DIR *folder = opendir(path)) {
        while (dirent *entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(folder);
    }
    return names;
}

}  // namespace

// Files shorter than four bytes count as 0, while a longer one is read by its first four. The
// short row would be 10000 (0x2710) if missing bytes were taken as zero, so it shows that a
// partial value is not used.
TEST(RecordFiles, ReadCountsAnythingButFourBytesAsZero) {
    ScratchFolder folder;
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;  // empty name: no file at all
        int32_t expected;
    } cases[] = {
        {"four", {0xB8, 0x00, 0x00, 0x00}, 184},
        {"big", {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"negative", {0xF9, 0xFF, 0xFF, 0xFF}, -7},
        {"longer", {0x10, 0x00, 0x00, 0x00, 0xAA, 0xBB}, 16},
        {"empty", {}, 0},
        {"short", {0x10, 0x27}, 0},
        {"three", {0x10, 0x27, 0x00}, 0},
    };
    for (const Case &c : cases) {
        WriteBytes(c.name, c.bytes);
        EXPECT_EQ(ReadRecordFile(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(ReadRecordFile("missing"), 0);
    mkdir("folder", 0755);
    EXPECT_EQ(ReadRecordFile("folder"), 0);
}

TEST(RecordFiles, WriteIsFourLittleEndianBytesAndLeavesNothingElse) {
    ScratchFolder folder;
    for (int32_t value : {184, 0, -1, 0x7FFFFFFF}) {
        ASSERT_TRUE(WriteRecordFile("record.dat", value));
        std::vector<unsigned char> bytes = ReadBytes("record.dat");
        // The expected bytes come from shifts of an unsigned copy, so they do not depend on the
        // byte order of the machine running the test, and -1 becomes four 0xFF bytes.
        uint32_t bits = static_cast<uint32_t>(value);
        EXPECT_EQ(bytes, std::vector<unsigned char>({static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                                     static_cast<unsigned char>(bits >> 16),
                                                     static_cast<unsigned char>(bits >> 24)}));
    }
    // Checked after all the writes: no temporary file may remain beside the record.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>({"record.dat"}));
}

TEST(RecordFiles, UnwritablePlacesAreSkippedAndTheOldRecordKept) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteRecordFile("locked.dat", 300));
    // The folder is still writable, so a rename over this file would be permitted despite its
    // mode. The write has to respect the mode of the file itself.
    chmod("locked.dat", 0444);
    EXPECT_FALSE(WriteRecordFile("locked.dat", 400));
    EXPECT_EQ(ReadRecordFile("locked.dat"), 300);

    mkdir("a-folder.dat", 0755);
    EXPECT_FALSE(WriteRecordFile("a-folder.dat", 400));
    struct stat info;
    ASSERT_EQ(stat("a-folder.dat", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // In a read-only folder a writable record is written in place; no new one is made.
    mkdir("readonly", 0755);
    ASSERT_EQ(chdir("readonly"), 0);
    ASSERT_TRUE(WriteRecordFile("kept.dat", 12));
    // Without write permission on the folder no file can be created in it, so kept.dat can only be
    // changed in place and new.dat has to fail.
    chmod(".", 0555);
    EXPECT_TRUE(WriteRecordFile("kept.dat", 99));
    EXPECT_FALSE(WriteRecordFile("new.dat", 99));
    EXPECT_EQ(ReadRecordFile("kept.dat"), 99);
    // Makes the folder writable again, since its entries could not be removed otherwise.
    chmod(".", 0755);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>({"kept.dat"}));
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(RecordTest, ARecordThatExistsButCannotBeReadIsNeverOverwritten) {
    Start();
    chmod(".", 0711);  // so that a child without root's rights can reach its folder
    mkdir("セーブデータ1.dat", 0755);
    ASSERT_EQ(mkfifo("セーブデータ2.dat", 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer appears. If that happens, SIGALRM
    // ends the process after 20 seconds.
    alarm(20);  // a FIFO must not hang the read
    for (int32_t chosen : {DIFFICULTY_NORMAL, DIFFICULTY_HARD}) {
        difficulty = chosen;
        ReadBestRecord();
        EXPECT_EQ(bestRecord, 0);
        frameCount = 500;
        // 500 frames would beat a best of 0, so the refusal shows that an unreadable record is
        // told apart from an absent one, although bestRecord is 0 for both.
        EXPECT_FALSE(ImproveBestRecord());
    }
    // Cancels the pending alarm, which would otherwise end the process during a later test.
    alarm(0);
    struct stat info;
    ASSERT_EQ(lstat("セーブデータ1.dat", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    ASSERT_EQ(lstat("セーブデータ2.dat", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // No read permission, write permission: checked as a user root's rights do not cover.
    mkdir("open", 0777);
    WriteBytes("open/セーブデータ3.dat", {0x10, 0x27, 0, 0});  // a best of 10000 frames
    chmod("open/セーブデータ3.dat", 0222);
    // The user change cannot be undone within a process that gives up root, so it happens in a
    // child, which reports through its exit status: 2 or 3 when the setup failed, 4 when
    // bestRecord was not 0.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is changed, the process has lost the right to change
        // its group.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        if (chdir("open") != 0) _exit(3);
        difficulty = DIFFICULTY_EXTREME;
        ReadBestRecord();
        frameCount = 500;
        ImproveBestRecord();
        // _exit leaves without running the exit handlers or flushing the output buffers inherited
        // from the parent.
        _exit(bestRecord == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Had the unreadable record been taken as 0, the 500 frames would have replaced the 10000
    // stored here.
    EXPECT_EQ(ReadBytes("open/セーブデータ3.dat"), std::vector<unsigned char>({0x10, 0x27, 0, 0}));
}

TEST_F(RecordTest, ASymlinkedRecordIsWrittenThroughAndStaysALink) {
    Start();
    mkdir("kept", 0755);
    WriteBytes("kept/normal.dat", {100, 0, 0, 0});
    // A rename onto the link's own name would replace the link and leave the target at 100. The
    // checks below require the opposite: still a link, with 300 in the target and no other file
    // beside it.
    ASSERT_EQ(symlink("kept/normal.dat", "セーブデータ1.dat"), 0);
    difficulty = DIFFICULTY_NORMAL;
    ReadBestRecord();
    EXPECT_EQ(bestRecord, 100);
    frameCount = 300;
    ImproveBestRecord();
    struct stat info;
    ASSERT_EQ(lstat("セーブデータ1.dat", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadRecordFile("kept/normal.dat"), 300);
    EXPECT_EQ(FolderEntries("kept"), std::vector<std::string>({"normal.dat"}));
}

TEST_F(RecordTest, EraseInAReadOnlyFolderLeavesThreeRecordsOfFourZeroBytes) {
    Start();
    const char *names[] = {"セーブデータ1.dat", "セーブデータ2.dat", "セーブデータ3.dat"};
    for (const char *name : names) ASSERT_TRUE(WriteRecordFile(name, 1234));
    // The three records exist and are writable, but nothing can be created or renamed here, so the
    // zeros have to be written in place.
    chmod(".", 0555);
    EraseBestRecords();
    chmod(".", 0755);
    for (const char *name : names) EXPECT_EQ(ReadBytes(name), std::vector<unsigned char>({0, 0, 0, 0})) << name;
}

TEST_F(RecordTest, StartUpSweepsWhatACrashedRecordWriteLeftOnlyUnderTheLock) {
    mkdir("runtime", 0700);
    const char *oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the pointer from getenv may no longer be valid after setenv.
    std::string savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", (folder.path() + "/runtime").c_str(), 1);
    const char *leftover = ".セーブデータ2.dat.q7w8e9r0t1y2.tmp";
    WriteBytes(leftover, {1, 2, 3, 4});
    Start();  // the headless backend takes no lock: nothing is swept
    EXPECT_EQ(access(leftover, F_OK), 0);
    EndGame();
    std::string why;
    // Takes the lock by hand, which is the only difference from the first start as far as the
    // leftover is concerned: that start kept the file, this one has to remove it.
    ASSERT_EQ(SysTakeSingleCopyLock("sweep-at-start", why), SYS_LOCK_TAKEN) << why;
    ResetHeadless();
    Start();
    SysReleaseSingleCopyLock();
    // Puts the environment back for later tests in the same process. A variable that was not set
    // is removed, since an empty one would not be the same.
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_NE(access(leftover, F_OK), 0);
}

// The record of 5000 is read first so that a stale value would show. If it carried over to Hard,
// the 184 frames would not count as better and the empty file would stay empty.
TEST_F(RecordTest, AnEmptyRecordCountsAsZeroNotAsTheLastRecordRead) {
    Start();
    ASSERT_TRUE(WriteRecordFile("セーブデータ1.dat", 5000));
    WriteBytes("セーブデータ2.dat", {});
    difficulty = DIFFICULTY_NORMAL;
    ReadBestRecord();
    EXPECT_EQ(bestRecord, 5000);
    difficulty = DIFFICULTY_HARD;
    ReadBestRecord();
    EXPECT_EQ(bestRecord, 0);
    frameCount = 184;
    ImproveBestRecord();
    EXPECT_EQ(ReadRecordFile("セーブデータ2.dat"), 184);
}

TEST_F(RecordTest, ImproveWritesOnlyABetterTime) {
    Start();
    difficulty = DIFFICULTY_EXTREME;
    ASSERT_TRUE(WriteRecordFile("セーブデータ3.dat", 100));
    struct stat before, after;
    ASSERT_EQ(stat("セーブデータ3.dat", &before), 0);
    // A worse time and an equal one; neither may cause a write.
    for (int32_t frames : {50, 100}) {
        ReadBestRecord();
        frameCount = frames;
        EXPECT_FALSE(ImproveBestRecord());
    }
    ASSERT_EQ(stat("セーブデータ3.dat", &after), 0);
    // Replacing the file by renaming a new one over it would give the name another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
    frameCount = 101;
    EXPECT_TRUE(ImproveBestRecord());
    EXPECT_EQ(ReadRecordFile("セーブデータ3.dat"), 101);
    EXPECT_EQ(bestRecord, 100);  // the write leaves the value read alone
}

// Only the second record exists beforehand, so erasing also has to create the other two.
TEST_F(RecordTest, EraseWritesZeroIntoAllThreeRecords) {
    Start();
    ASSERT_TRUE(WriteRecordFile("セーブデータ2.dat", 999));
    EraseBestRecords();
    for (const char *name : {"セーブデータ1.dat", "セーブデータ2.dat", "セーブデータ3.dat"})
        EXPECT_EQ(ReadBytes(name), std::vector<unsigned char>({0, 0, 0, 0})) << name;
    // The next attempt becomes the best, however short.
    difficulty = DIFFICULTY_NORMAL;
    ReadBestRecord();
    frameCount = 1;
    ImproveBestRecord();
    EXPECT_EQ(ReadRecordFile("セーブデータ1.dat"), 1);
}

TEST(RecordFiles, AKillDuringAWriteLeavesTheOldRecordOrTheNew) {
    ScratchFolder folder;
    std::mt19937 random(20261218u);
    // Holds every value the file may legitimately contain, beginning with the one written before
    // the first round.
    std::set<int32_t> written = {1};
    ASSERT_TRUE(WriteRecordFile("record.dat", 1));
    for (int round = 0; round < 200; ++round) {
        // Gives each round its own range, 1000 to 1999 and then 2000 to 2999, so a value found
        // tells which round wrote it.
        int32_t base = 1000 * (round + 1);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int32_t value = base; value < base + 1000; ++value) WriteRecordFile("record.dat", value);
            _exit(0);
        }
        // Waits up to 2999 microseconds, so the kill lands at varying points of the writes.
        usleep(random() % 3000);
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. A child that has
        // already finished keeps its process number until waitpid, so no other process can be hit.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The parent cannot know how far the child got, so the whole range becomes valid. Earlier
        // values stay valid too, for a child killed before its first write completed.
        for (int32_t value = base; value < base + 1000; ++value) written.insert(value);
        std::vector<unsigned char> bytes = ReadBytes("record.dat");
        // A size other than four would mean that a half-written record became visible under the
        // real name.
        ASSERT_EQ(bytes.size(), 4u) << "round " << round;
        int32_t value = ReadRecordFile("record.dat");
        ASSERT_TRUE(written.count(value)) << "round " << round << " found " << value;
    }
}
