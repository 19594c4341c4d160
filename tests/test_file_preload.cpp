// Reading ahead at start-up: what a load takes from it is what it would have
// read itself, each named file is taken once, and nothing depends on whether
// a worker or the load did the work.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_preload.h"
#include "fixtures.h"

namespace {

// Good and bad images and tracks, named ahead; each load's result beside a
// direct load's.
void ExpectPreloadsAsDirectLoads(bool startWorkers) {
    ScratchFolder folder;
    WriteTestPng("good.png", 3, 2);
    WriteBytes("garbage.png", std::vector<unsigned char>(300, 0x89));
    WriteTestOgg("good.ogg", 0.5, 8000, 1);
    WriteBytes("garbage.ogg", std::vector<unsigned char>(5000, 0x4F));
    mkdir("folder.ogg", 0755);
    const char *images[] = {"good.png", "garbage.png", "missing.png"};
    const char *sounds[] = {"good.ogg", "garbage.ogg", "folder.ogg", "missing.ogg"};
    for (const char *path : images) AddImagePreload(path);
    for (const char *path : sounds) AddSoundPreload(path);
    AddImagePreload("good.png");  // a second naming counts once
    if (startWorkers) StartPreloads();

    for (const char *path : images) {
        DecodedImage direct, ahead;
        std::string directWhy, aheadWhy;
        bool directOk = LoadPngFile(path, direct, directWhy);
        bool aheadOk = !directOk;
        ASSERT_TRUE(TakePreloadedImage(path, aheadOk, ahead, aheadWhy)) << path;
        EXPECT_EQ(aheadOk, directOk) << path;
        EXPECT_EQ(aheadWhy, directWhy) << path;
        EXPECT_EQ(ahead.width, direct.width) << path;
        EXPECT_EQ(ahead.rgba, direct.rgba) << path;
        EXPECT_FALSE(TakePreloadedImage(path, aheadOk, ahead, aheadWhy)) << path << " taken twice";
    }
    for (const char *path : sounds) {
        CheckedSound direct, ahead;
        std::string directWhy, aheadWhy;
        bool directOk = MixerReadSound(path, direct, directWhy);
        bool aheadOk = !directOk;
        ASSERT_TRUE(TakePreloadedSound(path, aheadOk, ahead, aheadWhy)) << path;
        EXPECT_EQ(aheadOk, directOk) << path;
        EXPECT_EQ(aheadWhy, directWhy) << path;
        EXPECT_EQ(ahead.bytes, direct.bytes) << path;
        EXPECT_EQ(ahead.frames, direct.frames) << path;
        EXPECT_FALSE(TakePreloadedSound(path, aheadOk, ahead, aheadWhy)) << path << " taken twice";
    }
    DecodedImage image;
    CheckedSound sound;
    std::string why;
    bool ok = false;
    EXPECT_FALSE(TakePreloadedImage("good.ogg", ok, image, why)) << "a track taken as an image";
    EXPECT_FALSE(TakePreloadedSound("never-named.ogg", ok, sound, why));
    EndPreloads();
    EXPECT_FALSE(TakePreloadedImage("good.png", ok, image, why)) << "a name outlived EndPreloads";
}

}  // namespace

TEST(FilePreload, WhatALoadTakesIsWhatItWouldHaveRead) {
    ExpectPreloadsAsDirectLoads(true);   // the workers do it, or the load when it comes first
    ExpectPreloadsAsDirectLoads(false);  // no worker: every load does its own
}

TEST(FilePreload, UntakenResultsAreDroppedAndNamesAfterTheStartIgnored) {
    ScratchFolder folder;
    WriteTestOgg("good.ogg", 0.5, 8000, 1);
    AddSoundPreload("good.ogg");
    StartPreloads();
    AddSoundPreload("late.ogg");
    CheckedSound sound;
    std::string why;
    bool ok = false;
    EXPECT_FALSE(TakePreloadedSound("late.ogg", ok, sound, why));
    EndPreloads();  // good.ogg was never taken: waited for and freed
    AddSoundPreload("good.ogg");  // named afresh for the next start
    EXPECT_TRUE(TakePreloadedSound("good.ogg", ok, sound, why));
    EXPECT_TRUE(ok) << why;
    EndPreloads();
}
