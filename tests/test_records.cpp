// The four-byte record files: reading, improving, erasing, and surviving a kill.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "game_fixture.h"
#include "records.h"

namespace {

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
        uint32_t bits = static_cast<uint32_t>(value);
        EXPECT_EQ(bytes, std::vector<unsigned char>({static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                                     static_cast<unsigned char>(bits >> 16),
                                                     static_cast<unsigned char>(bits >> 24)}));
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>({"record.dat"}));
}

TEST(RecordFiles, UnwritablePlacesAreSkippedAndTheOldRecordKept) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteRecordFile("locked.dat", 300));
    chmod("locked.dat", 0444);
    EXPECT_FALSE(WriteRecordFile("locked.dat", 400));
    EXPECT_EQ(ReadRecordFile("locked.dat"), 300);

    mkdir("a-folder.dat", 0755);
    EXPECT_FALSE(WriteRecordFile("a-folder.dat", 400));
    struct stat info;
    ASSERT_EQ(stat("a-folder.dat", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    mkdir("readonly", 0755);
    ASSERT_EQ(chdir("readonly"), 0);
    ASSERT_TRUE(WriteRecordFile("kept.dat", 12));
    chmod(".", 0555);
    EXPECT_FALSE(WriteRecordFile("kept.dat", 99));
    EXPECT_FALSE(WriteRecordFile("new.dat", 99));
    EXPECT_EQ(ReadRecordFile("kept.dat"), 12);
    chmod(".", 0755);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>({"kept.dat"}));
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(GameTest, AnEmptyRecordCountsAsZeroNotAsTheLastRecordRead) {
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

TEST_F(GameTest, ImproveWritesOnlyABetterTime) {
    Start();
    difficulty = DIFFICULTY_EXTREME;
    ASSERT_TRUE(WriteRecordFile("セーブデータ3.dat", 100));
    struct stat before, after;
    ASSERT_EQ(stat("セーブデータ3.dat", &before), 0);
    for (int32_t frames : {50, 100}) {
        ReadBestRecord();
        frameCount = frames;
        ImproveBestRecord();
    }
    ASSERT_EQ(stat("セーブデータ3.dat", &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
    frameCount = 101;
    ImproveBestRecord();
    EXPECT_EQ(ReadRecordFile("セーブデータ3.dat"), 101);
    EXPECT_EQ(bestRecord, 100);  // the write leaves the value read alone
}

TEST_F(GameTest, EraseWritesZeroIntoAllThreeRecords) {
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
    std::set<int32_t> written = {1};
    ASSERT_TRUE(WriteRecordFile("record.dat", 1));
    for (int round = 0; round < 200; ++round) {
        int32_t base = 1000 * (round + 1);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int32_t value = base; value < base + 1000; ++value) WriteRecordFile("record.dat", value);
            _exit(0);
        }
        usleep(random() % 3000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        for (int32_t value = base; value < base + 1000; ++value) written.insert(value);
        std::vector<unsigned char> bytes = ReadBytes("record.dat");
        ASSERT_EQ(bytes.size(), 4u) << "round " << round;
        int32_t value = ReadRecordFile("record.dat");
        ASSERT_TRUE(written.count(value)) << "round " << round << " found " << value;
    }
}
