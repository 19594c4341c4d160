#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "asset_files.h"
#include "game_state.h"
#include "asset_writers.h"

ScratchFolder::ScratchFolder() {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::random_device noise;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path name = temporary / ("mirukaro-test-" + std::to_string(noise()));
        if (std::filesystem::create_directory(name, error)) path_ = name.string();
    }
    EXPECT_FALSE(path_.empty()) << "no scratch folder in " << temporary;
    previous_ = std::filesystem::current_path(error).string();
    std::filesystem::current_path(path_, error);
    EXPECT_FALSE(error) << "cannot change into " << path_;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Give back write permission that a test took away, so that all of it goes.
    for (auto &entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteTestPng(const std::string &path, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 1] = 100;
        rgba[i + 2] = 50;
        rgba[i + 3] = 255;
    }
    ASSERT_TRUE(WritePngFile(path, width, height, rgba)) << path;
}

void WriteTestOgg(const std::string &path, double seconds, int rate, int channels, double frequency) {
    constexpr double pi = 3.14159265358979323846;
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<float>(0.5 * std::sin(2 * pi * frequency * i / rate));
    ASSERT_TRUE(WriteOggFile(path, samples, channels, rate, 0.1f)) << path;
}

void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteGameAssets() {
    std::filesystem::create_directory(std::filesystem::u8path(imageFolder));
    WriteTestPng(bulletImageFile, 64, 64);
    WriteTestPng(playerImageFile, 150, 114);
    WriteTestPng(trapImageFile, 310, 240);
    WriteTestOgg(titleMusicFile, 0.5, 22050, 1, 330);
    double frequency = 440;
    for (const DifficultySettings &settings : difficultySettings) {
        WriteTestOgg(settings.musicFile, 0.5, 22050, 1, frequency);
        frequency += 110;
    }
}
