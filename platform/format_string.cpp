// DrawFormatString for every backend: printf formatting, then the backend's DrawString.
#include <cstdarg>

#include "platform.h"
#include "text_format.h"

void DrawFormatString(int x, int y, uint32_t colour, const char *format, ...) {
    char text[maxFormattedBytes + 1];
    va_list args;
    va_start(args, format);
    FormatText(text, format, args);
    va_end(args);
    DrawString(x, y, text, colour, 0);
}
