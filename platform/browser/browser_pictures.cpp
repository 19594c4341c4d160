// The picture files in a page: the pixels its build decoded ahead
// (browser_pictures.h).
#include "browser_pictures.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "image_loader.h"

namespace {

uint32_t TakeWord(const unsigned char *at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The picture's sides, once the bytes are one whole picture of a side the
// loader takes; false with the reason.
bool ReadSides(const unsigned char *data, size_t size, uint32_t &width, uint32_t &height, std::string &why) {
    if (size < decodedPictureHeader || std::memcmp(data, decodedPictureMagic, sizeof decodedPictureMagic) != 0) {
        why = "not a picture of the page's build";
        return false;
    }
    width = TakeWord(data + 8);
    height = TakeWord(data + 12);
    if (width == 0 || height == 0 || width > maxImageSide || height > maxImageSide) return true;  // the loader says
    if (size - decodedPictureHeader != size_t(width) * height * 4) {
        why = "the picture's pixels are not as many as its size";
        return false;
    }
    return true;
}

}  // namespace

bool ReadPictureSize(const unsigned char *data, size_t size, int &width, int &height, std::string &why) {
    uint32_t sideX = 0, sideY = 0;
    if (!ReadSides(data, size, sideX, sideY, why)) return false;
    width = static_cast<int>(std::min<uint32_t>(sideX, INT_MAX));
    height = static_cast<int>(std::min<uint32_t>(sideY, INT_MAX));
    return true;
}

bool ReadPicturePixels(const unsigned char *data, size_t size, uint8_t *rgba, std::string &why) {
    uint32_t width = 0, height = 0;
    if (!ReadSides(data, size, width, height, why)) return false;
    if (width == 0 || height == 0 || width > maxImageSide || height > maxImageSide) {
        why = "the picture's size is outside what the loader takes";
        return false;
    }
    std::memcpy(rgba, data + decodedPictureHeader, size - decodedPictureHeader);
    return true;
}
