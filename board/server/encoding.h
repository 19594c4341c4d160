// Text forms of bytes and times: base64url (RFC 4648, section 5), lowercase
// hex, and ISO-8601 times in UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string EncodeBase64Url(const uint8_t *bytes, size_t size);
// Accepts the alphabet of base64url alone, with or without '=' padding;
// false for anything else.
bool DecodeBase64Url(const std::string &text, std::vector<uint8_t> &bytes);

std::string EncodeHex(const uint8_t *bytes, size_t size);
// Exactly size bytes as 2 * size lowercase hex digits; false otherwise.
bool DecodeLowerHex(const std::string &text, uint8_t *bytes, size_t size);

// "2026-12-18T10:20:30Z" for milliseconds since 1970 (the milliseconds dropped).
std::string FormatIsoTime(int64_t milliseconds);
