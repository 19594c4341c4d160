#include "fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_files.h"
#include "asset_writers.h"

ScratchFolder::ScratchFolder() {
    char pattern[] = "/tmp/mirukaro-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    char here[4096];
    previous_ = getcwd(here, sizeof here) ? here : "/";
    EXPECT_EQ(chdir(path_.c_str()), 0);
}

ScratchFolder::~ScratchFolder() {
    if (chdir(previous_.c_str()) != 0) std::perror("chdir");
    std::error_code ignored;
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
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * i / rate));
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
    mkdir(imageFolder, 0755);
    WriteTestPng(bulletImageFile, 64, 64);
    WriteTestPng(playerImageFile, 150, 114);
    WriteTestPng(trapImageFile, 310, 240);
    WriteTestOgg(titleMusicFile, 0.5, 22050, 1, 330);
    WriteTestOgg(normalMusicFile, 0.5, 22050, 1, 440);
    WriteTestOgg(hardMusicFile, 0.5, 22050, 1, 550);
    WriteTestOgg(extremeMusicFile, 0.5, 22050, 1, 660);
}
