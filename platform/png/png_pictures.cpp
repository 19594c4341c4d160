// The picture files as PNG, through libpng's simplified reading.
#include <png.h>

#include "image_loader.h"

namespace {

// Starts reading the PNG bytes; false with libpng's reason.
bool Begin(png_image &png, const unsigned char *data, size_t size, std::string &why) {
    png = png_image{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size)) return true;
    why = png.message[0] ? png.message : "not a PNG image";
    png_image_free(&png);
    return false;
}

}  // namespace

bool ReadPictureSize(const unsigned char *data, size_t size, int &width, int &height, std::string &why) {
    png_image png;
    if (!Begin(png, data, size, why)) return false;
    // libpng refuses sides above a million by itself; the loader checks ours.
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    png_image_free(&png);
    return true;
}

bool ReadPicturePixels(const unsigned char *data, size_t size, uint8_t *rgba, std::string &why) {
    png_image png;
    if (!Begin(png, data, size, why)) return false;
    png.format = PNG_FORMAT_RGBA;
    bool read = png_image_finish_read(&png, nullptr, rgba, 0, nullptr) != 0;
    if (!read) why = png.message[0] ? png.message : "PNG decoding failed";
    png_image_free(&png);
    return read;
}
