// Picture loading shared by the backends: every image becomes 8-bit RGBA.
// The files are PNG, read through libpng (platform/png/); in a page they are
// the pixels its build decoded from the PNG files ahead
// (platform/browser/browser_pictures.cpp), so that the page carries no PNG
// decoder. Each system's CMake file chooses the unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int maxImageSide = 4096;
constexpr size_t maxImageFileBytes = 32u << 20;
// A loaded picture keeps at most this many pixels a side (4 MiB): one of the
// game's draws, a quarter-size bullet of the largest picture the loader takes,
// shows no more, and it bounds what a picture costs to keep and to draw.
constexpr int maxKeptImageSide = 1024;
// Full-size pixels being decoded at once, on every thread together: a load
// waits for room rather than taking more. One largest picture fits, so that
// pictures never take more than this and what they keep (16 pictures of
// maxKeptImageSide, 64 MiB, is more than a game names).
constexpr size_t maxDecodingImageBytes = size_t(maxImageSide) * maxImageSide * 4;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
    // The file's own size, which the picture is drawn at: larger than width
    // and height when LoadPngFile shrank the pixels to maxKeptImageSide.
    int shownWidth = 0;
    int shownHeight = 0;
};

// The picture format's unit: a file's size, and its pixels into rgba (width *
// height * 4 bytes); false with the reason in why for anything unreadable.
bool ReadPictureSize(const unsigned char *data, size_t size, int &width, int &height, std::string &why);
bool ReadPicturePixels(const unsigned char *data, size_t size, uint8_t *rgba, std::string &why);

// Decodes a picture file's bytes (PNG, or a page's decoded form); false with
// the reason in why for anything unreadable or too large.
bool DecodePng(const unsigned char *data, size_t size, DecodedImage &image, std::string &why);
// Reads and decodes a picture file, and shrinks a picture larger than
// maxKeptImageSide to fit it (averaging the pixels each kept one covers). A
// picture that cannot be allocated is one that cannot be loaded: false, "out
// of memory".
bool LoadPngFile(const char *path, DecodedImage &image, std::string &why);
// Shrinks the pixels to fit maxSide a side, keeping the proportions; the shown size stays.
void ShrinkImage(DecodedImage &image, int maxSide);
