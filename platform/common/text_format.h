// printf formatting shared by the backends, cut to the game's 2048-byte limit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr size_t maxFormattedBytes = 2048;

// Formats into out (maxFormattedBytes + 1 bytes); a longer result is cut at the
// last whole UTF-8 character that fits. Returns the length written.
size_t FormatText(char *out, const char *format, va_list args);

// Returns the length of the longest prefix of text[0..length) that ends on a
// UTF-8 character boundary.
size_t TrimToCharacterBoundary(const char *text, size_t length);

// Decodes one UTF-8 character at *text and advances it; malformed bytes give U+FFFD.
uint32_t DecodeUtf8(const char **text);
