// The PNG and Ogg loaders, on good, missing, corrupt and oversized files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "fixtures.h"
#include "headless.h"
#include "image_loader.h"
#include "platform.h"
#include "sound_mixer.h"

namespace {

// A valid PNG whose header claims another size (with its checksum mended).
std::vector<unsigned char> PngClaimingSize(uint32_t width, uint32_t height) {
    WriteTestPng("small.png", 2, 2);
    std::vector<unsigned char> bytes = ReadBytes("small.png");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    uint32_t crc = crc32(0, bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return bytes;
}

}  // namespace

TEST(PngLoader, DecodesToRgbaWithAlpha) {
    ScratchFolder folder;
    WriteTestPng("a.png", 3, 2);
    DecodedImage image;
    std::string why;
    ASSERT_TRUE(LoadPngFile("a.png", image, why)) << why;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.rgba.size(), 24u);
    EXPECT_EQ(image.rgba[0], 200);
    EXPECT_EQ(image.rgba[3], 255);
}

TEST(PngLoader, RefusesWhatItCannotRead) {
    ScratchFolder folder;
    WriteTestPng("good.png", 4, 4);
    std::vector<unsigned char> good = ReadBytes("good.png");
    WriteBytes("empty.png", {});
    WriteBytes("garbage.png", std::vector<unsigned char>(300, 0x5A));
    WriteBytes("truncated.png", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2));
    WriteBytes("huge.png", PngClaimingSize(100000, 100000));
    WriteBytes("wide.png", PngClaimingSize(maxImageSide + 1, 1));
    mkdir("folder.png", 0755);
    for (const char *path : {"missing.png", "empty.png", "garbage.png", "truncated.png", "huge.png",
                             "wide.png", "folder.png"}) {
        DecodedImage image;
        std::string why;
        EXPECT_FALSE(LoadPngFile(path, image, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_TRUE(image.rgba.empty()) << path;
    }
}

TEST(PngLoader, HeadlessLoadGivesMinusOneAndDrawsNothingForIt) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestPng("a.png", 2, 2);
    int good = LoadImage("a.png");
    int missing = LoadImage("missing.png");
    EXPECT_GE(good, 0);
    EXPECT_EQ(missing, -1);
    ClearHeadlessCalls();
    DrawRotatedImage(1, 2, 1.0, 0.0, missing, true, false);
    DrawRotatedImage(1, 2, 1.0, 0.0, good, true, false);
    ASSERT_EQ(GetHeadlessCalls().size(), 1u);
    EXPECT_EQ(GetHeadlessCalls()[0].handle, good);
    ResetHeadless();
}

TEST(OggLoader, OpensWithoutDecodingAndDescribesTheTrack) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestOgg("tone.ogg", 1.0, 22050, 1);
    std::string why;
    int sound = MixerLoadSound("tone.ogg", 3, why);
    ASSERT_GE(sound, 0) << why;
    SoundInfo info;
    ASSERT_TRUE(MixerGetSoundInfo(sound, info));
    EXPECT_EQ(info.rate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 22050);
    EXPECT_EQ(info.voices, 3);
    ResetHeadless();
}

TEST(OggLoader, RefusesWhatItCannotRead) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestOgg("good.ogg", 0.5, 8000, 1);
    std::vector<unsigned char> good = ReadBytes("good.ogg");
    WriteBytes("empty.ogg", {});
    WriteBytes("garbage.ogg", std::vector<unsigned char>(5000, 0x4F));
    WriteBytes("headers-only.ogg", std::vector<unsigned char>(good.begin(), good.begin() + 60));
    WriteTestPng("image.ogg", 2, 2);
    mkdir("folder.ogg", 0755);
    for (const char *path : {"missing.ogg", "empty.ogg", "garbage.ogg", "headers-only.ogg", "image.ogg",
                             "folder.ogg"}) {
        std::string why;
        EXPECT_EQ(MixerLoadSound(path, 3, why), -1) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_EQ(LoadSound(path, 3), -1) << path;
    }
    ResetHeadless();
}

TEST(OggLoader, ATrackLongerThan180SecondsGetsOneVoice) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestOgg("long.ogg", 181.0, 8000, 1, 200);
    WriteTestOgg("short.ogg", 179.0, 8000, 1, 200);
    std::string why;
    int longTrack = MixerLoadSound("long.ogg", 3, why);
    int shortTrack = MixerLoadSound("short.ogg", 3, why);
    SoundInfo info;
    ASSERT_TRUE(MixerGetSoundInfo(longTrack, info));
    EXPECT_EQ(info.voices, 1);
    ASSERT_TRUE(MixerGetSoundInfo(shortTrack, info));
    EXPECT_EQ(info.voices, 3);
    MixerPlay(longTrack);
    MixerPlay(longTrack);
    EXPECT_EQ(MixerCountSounding(longTrack), 1);  // a restart, not an overlap
    ResetHeadless();
}
