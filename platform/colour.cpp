/*
 * Packs red, green and blue into an opaque 0xAARRGGBB word; 256 wraps to 0.
 */
#include "platform.h"

uint32_t GetColour(int red, int green, int blue) {
    return 0xFF000000u | static_cast<uint32_t>(red & 0xFF) << 16 |
           static_cast<uint32_t>(green & 0xFF) << 8 | static_cast<uint32_t>(blue & 0xFF);
}
