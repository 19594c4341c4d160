// The drawing calls of platform.h that the backends share: colour values, and
// formatted text drawn with the backend's own DrawString. Kept apart from
// text_format.cpp, which the log uses in programs that draw nothing.
#include <cstdarg>

#include "language.h"
#include "platform.h"
#include "text_format.h"

uint32_t GetColour(int red, int green, int blue) {
    return 0xFF000000u | static_cast<uint32_t>(red & 0xFF) << 16 |
           static_cast<uint32_t>(green & 0xFF) << 8 | static_cast<uint32_t>(blue & 0xFF);
}

void DrawFormatString(int x, int y, uint32_t colour, const char *format, ...) {
    char text[maxFormattedBytes + 1];
    va_list args;
    va_start(args, format);
    FormatText(text, InLanguage(format), args);
    va_end(args);
    DrawString(x, y, text, colour, 0);
}
