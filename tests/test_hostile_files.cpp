// What a player's folder may hold or deny, on the system layer's files and the
// picture loader: a Log.txt with other names, too few file descriptors to
// replace it, a shared folder that refuses a rename over another user's
// record, and pictures larger than the game keeps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "asset_writers.h"
#include "fixtures.h"
#include "image_loader.h"
#include "system.h"

namespace {

nlink_t LinksOf(const char *path) {
    struct stat info;
    return lstat(path, &info) == 0 ? info.st_nlink : 0;
}

// Runs check in a child process; its exit status (0 for success).
int InChild(const std::function<int()> &check) {
    pid_t child = fork();
    if (child == 0) _exit(check());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::vector<unsigned char> Text(const char *text) { return std::vector<unsigned char>(text, text + std::strlen(text)); }

}  // namespace

TEST(HostileFiles, TheLogReplacesAHardLinkAndLeavesTheOtherName) {
    ScratchFolder folder;
    WriteBytes("notes.txt", Text("the player's"));
    ASSERT_EQ(link("notes.txt", "Log.txt"), 0);
    std::string why;
    FILE *log = SysCreateLogFile("Log.txt", why);
    ASSERT_NE(log, nullptr) << why;
    std::fputs("new", log);
    std::fclose(log);
    EXPECT_EQ(ReadBytes("notes.txt"), Text("the player's"));
    EXPECT_EQ(ReadBytes("Log.txt"), Text("new"));
    EXPECT_EQ(LinksOf("notes.txt"), 1u);
    EXPECT_EQ(LinksOf("Log.txt"), 1u);

    // A log of its own is emptied where it is (so that a folder we may not
    // write keeps its log).
    WriteBytes("Log.txt", Text("last run"));
    struct stat before;
    ASSERT_EQ(stat("Log.txt", &before), 0);
    log = SysCreateLogFile("Log.txt", why);
    ASSERT_NE(log, nullptr) << why;
    std::fclose(log);
    struct stat after;
    ASSERT_EQ(stat("Log.txt", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
    for (const char *name : {"notes.txt", "Log.txt"}) EXPECT_EQ(LinksOf(name), 1u) << name;
}

TEST(HostileFiles, ALogThatCannotBeMadeRemovesNothing) {
    ScratchFolder folder;
    WriteBytes("Log.txt", Text("last run"));
    WriteBytes("target", Text("linked"));
    ASSERT_EQ(symlink("target", "linked.txt"), 0);
    WriteBytes("other", Text("shared"));
    ASSERT_EQ(link("other", "shared.txt"), 0);
    // With no file descriptor to spare, nothing can be opened: every kind
    // of Log.txt stays as it was (a link and a file of other names may be
    // replaced, but only by a new file ready to take their place).
    EXPECT_EQ(InChild([] {
                  int lowest = dup(0);
                  if (lowest < 0) return 1;
                  close(lowest);
                  struct rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
                  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
                  for (const char *name : {"Log.txt", "linked.txt", "shared.txt"}) {
                      std::string why;
                      if (SysCreateLogFile(name, why) != nullptr) return 3;
                      if (why.find("Too many open files") == std::string::npos) return 4;
                  }
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadBytes("Log.txt"), Text("last run"));
    EXPECT_EQ(ReadBytes("linked.txt"), Text("linked"));
    EXPECT_EQ(ReadBytes("shared.txt"), Text("shared"));
    EXPECT_EQ(LinksOf("other"), 2u);
}

TEST(HostileFiles, ARenameRefusedInAStickyFolderWritesInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user in a shared folder";
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
    WriteBytes("record.dat", {10, 0, 0, 0});  // root's, writable by all
    ASSERT_EQ(chmod("record.dat", 0666), 0);
    EXPECT_EQ(InChild([] {
                  if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
                  const unsigned char best[4] = {200, 0, 0, 0};
                  std::string why;
                  SysWriteResult result = SysReplaceFile("record.dat", best, sizeof best, why);
                  if (result != SYS_WRITE_OK) {
                      std::fprintf(stderr, "%s\n", why.c_str());
                      return 2;
                  }
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadBytes("record.dat"), std::vector<unsigned char>({200, 0, 0, 0}));
    struct stat info;
    ASSERT_EQ(stat("record.dat", &info), 0);
    EXPECT_EQ(info.st_uid, 0u);  // the same file, written in place
    ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
}

TEST(HostileFiles, ALargePictureIsKeptAtTheLargestSizeItIsDrawnAt) {
    ScratchFolder folder;
    // Left half opaque red, right half clear: the kept pixels average what they cover.
    const int width = 4096, height = 2048;
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t *p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = 250;
            p[3] = 255;
        }
    ASSERT_TRUE(WritePngFile("large.png", width, height, rgba));
    DecodedImage image;
    std::string why;
    ASSERT_TRUE(LoadPngFile("large.png", image, why)) << why;
    EXPECT_EQ(image.width, maxKeptImageSide);
    EXPECT_EQ(image.height, maxKeptImageSide / 2);
    EXPECT_EQ(image.shownWidth, width);
    EXPECT_EQ(image.shownHeight, height);
    ASSERT_EQ(image.rgba.size(), size_t(image.width) * image.height * 4);
    const uint8_t *left = &image.rgba[0], *right = &image.rgba[(size_t(image.width) - 1) * 4];
    EXPECT_EQ(std::vector<int>(left, left + 4), std::vector<int>({250, 0, 0, 255}));
    EXPECT_EQ(right[3], 0);

    // A picture within the size is kept as it is.
    WriteTestPng("small.png", 300, 200);
    ASSERT_TRUE(LoadPngFile("small.png", image, why)) << why;
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.shownWidth, 300);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.shownHeight, 200);
}
