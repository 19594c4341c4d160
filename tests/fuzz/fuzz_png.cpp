// libFuzzer target: the PNG loader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DecodedImage image;
    std::string why;
    DecodePng(data, size, image, why);
    return 0;
}
