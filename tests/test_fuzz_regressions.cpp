// Every input the fuzzers ever crashed on, and their seeds, through the same
// code the fuzz targets drive: none may crash, hang or leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ogg_craft.h"
#include "headless.h"
#include "image_loader.h"
#include "key_script.h"
#include "records.h"
#include "replay_file.h"
#include "sound_mixer.h"

namespace {

std::vector<std::filesystem::path> Inputs(const std::string &target) {
    std::vector<std::filesystem::path> found;
    for (const char *kind : {"seeds", "regressions"}) {
        std::filesystem::path folder = std::filesystem::path(MIRUKARO_SOURCE_DIR) / "tests/fuzz" / kind / target;
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.is_regular_file()) found.push_back(entry.path());
    }
    return found;
}

std::vector<unsigned char> Bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FuzzRegressions, PngInputs) {
    for (const auto &path : Inputs("png")) {
        std::vector<unsigned char> bytes = Bytes(path);
        DecodedImage image;
        std::string why;
        if (DecodePng(bytes.data(), bytes.size(), image, why)) {
            EXPECT_EQ(image.rgba.size(), static_cast<size_t>(image.width) * image.height * 4) << path;
        }
    }
}

TEST(FuzzRegressions, OggInputs) {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> inputs;
    for (const auto &path : Inputs("ogg")) inputs.emplace_back(path.string(), Bytes(path));
    // Too big to keep in the tree: 30,000 tiny chained links, about 6 MB, which
    // overflowed libvorbisfile's stack while it opened.
    inputs.emplace_back("chain of 30,000 links", CraftOggChain(30000));
    for (const auto &[name, bytes] : inputs) {
        ResetHeadless();
        std::string why;
        int sound = MixerLoadSoundBytes(bytes, 3, why);
        if (sound < 0) continue;
        MixerSetOutputRate(48000);
        MixerPlay(sound);
        std::vector<float> out(2048);
        for (int block = 0; block < 3000 && MixerCountSounding(sound) > 0; ++block) {
            MixerFeed();
            MixerRender(out.data(), 1024);
        }
        for (float sample : out) ASSERT_TRUE(sample >= -1.0f && sample <= 1.0f) << name;
    }
    ResetHeadless();
}

TEST(FuzzRegressions, RecordInputs) {
    for (const auto &path : Inputs("record")) {
        int32_t value = ReadRecordFile(path.string().c_str());
        if (std::filesystem::file_size(path) < 4) {
            EXPECT_EQ(value, 0) << path;
        }
    }
}

TEST(FuzzRegressions, ReplayInputs) {
    static uint64_t checks[maxReplayChecks];
    for (const auto &path : Inputs("replay")) {
        std::vector<unsigned char> bytes = Bytes(path);
        ReplayAttempt attempt;
        std::string why;
        if (DecodeReplay(bytes.data(), bytes.size(), attempt, checks, why)) {
            EXPECT_EQ(attempt.checkCount, ReplayCheckCount(attempt.passes)) << path;
        } else {
            EXPECT_FALSE(why.empty()) << path;
        }
    }
}

TEST(FuzzRegressions, KeyScriptInputs) {
    for (const auto &path : Inputs("key_script")) {
        std::vector<unsigned char> bytes = Bytes(path);
        std::vector<KeyScriptEntry> entries;
        std::string error;
        ParseKeyScript(std::string(bytes.begin(), bytes.end()), entries, error);
    }
}
