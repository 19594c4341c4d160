#include "image_loader.h"

#include <png.h>

#include "system.h"

bool DecodePng(const unsigned char *data, size_t size, DecodedImage &image, std::string &why) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        why = png.message[0] ? png.message : "not a PNG image";
        png_image_free(&png);
        return false;
    }
    // Refuse oversized images before anything is allocated for their pixels.
    if (png.width == 0 || png.height == 0 || png.width > maxImageSide ||
        png.height > maxImageSide) {
        why = "image size " + std::to_string(png.width) + "x" + std::to_string(png.height) +
              " outside 1.." + std::to_string(maxImageSide);
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        why = png.message[0] ? png.message : "PNG decoding failed";
        png_image_free(&png);
        image = DecodedImage{};
        return false;
    }
    png_image_free(&png);
    return true;
}

bool LoadPngFile(const char *path, DecodedImage &image, std::string &why) {
    std::vector<unsigned char> bytes;
    if (!SysReadWholeFile(path, maxImageFileBytes, bytes, why)) return false;
    return DecodePng(bytes.data(), bytes.size(), image, why);
}
