/*
 * Formats printf-style text into a fixed buffer and reads UTF-8 a character at a time; FormatText
 * lets vsnprintf cut at the byte limit, then has TrimToCharacterBoundary drop a character the cut
 * split.
 */
#include "text_format.h"

#include <cstdio>

size_t TrimToCharacterBoundary(const char *text, size_t length) {
    // Step back over up to three continuation bytes to the last lead byte, and
    // drop that character if not all of its bytes are there.
    size_t lead = length;
    size_t continuation = 0;
    while (lead > 0 && continuation < 3 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0u) == 0x80u) {
        --lead;
        ++continuation;
    }
    if (lead == 0) return length;
    unsigned char byte = static_cast<unsigned char>(text[lead - 1]);
    size_t need = byte < 0x80u               ? 1
                  : (byte & 0xE0u) == 0xC0u ? 2
                  : (byte & 0xF0u) == 0xE0u ? 3
                  : (byte & 0xF8u) == 0xF0u ? 4
                                            : 1;
    // For a tail of E2 82, continuation is 1 and need is 3, so 2 < 3 and the cut moves to just
    // before E2.
    return continuation + 1 >= need ? length : lead - 1;
}

size_t FormatText(char *out, const char *format, va_list args) {
    int written = std::vsnprintf(out, maxFormattedBytes + 1, format, args);
    if (written < 0) {
        out[0] = '\0';
        return 0;
    }
    size_t length = static_cast<size_t>(written);
    // vsnprintf returns the length the whole text needed, not what it stored, so a larger value
    // means it was cut.
    if (length > maxFormattedBytes) {
        length = TrimToCharacterBoundary(out, maxFormattedBytes);
        out[length] = '\0';
    }
    return length;
}

uint32_t DecodeUtf8(const char **text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(*text);
    uint32_t c = p[0];
    int extra = 0;
    if (c < 0x80u) {
        extra = 0;
    } else if ((c & 0xE0u) == 0xC0u) {
        c &= 0x1Fu;
        extra = 1;
    } else if ((c & 0xF0u) == 0xE0u) {
        c &= 0x0Fu;
        extra = 2;
    } else if ((c & 0xF8u) == 0xF0u) {
        c &= 0x07u;
        extra = 3;
    } else {
        *text += 1;
        return 0xFFFDu;
    }
    for (int i = 1; i <= extra; ++i) {
        // A terminating zero fails this test too, so a truncated character never reads past the
        // string's end; the offending byte is left for the next call.
        if ((p[i] & 0xC0u) != 0x80u) {
            *text += i;
            return 0xFFFDu;
        }
        c = (c << 6) | (p[i] & 0x3Fu);
    }
    *text += extra + 1;
    return c;
}
