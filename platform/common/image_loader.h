// PNG decoding shared by the backends: every image becomes 8-bit RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int maxImageSide = 4096;
constexpr size_t maxImageFileBytes = 32u << 20;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes PNG bytes; false with the reason in why for anything unreadable or too large.
bool DecodePng(const unsigned char *data, size_t size, DecodedImage &image, std::string &why);
// Reads and decodes a PNG file.
bool LoadPngFile(const char *path, DecodedImage &image, std::string &why);
