/*
 * Turns bytes into base64url or lowercase hex and back, and times into ISO-8601 text. The decoders
 * are strict: they refuse foreign characters, wrong lengths and, in base64url, stray trailing
 * bits. When one returns false, its output may already hold part of the data and must not be used.
 */
#include "encoding.h"

#include <ctime>

namespace {

const char base64UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Uppercase digits are refused, so that a value has one spelling.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string EncodeBase64Url(const uint8_t *bytes, size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < size) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < size) group |= bytes[i + 2];
        // A last group of one byte needs 2 characters and one of two bytes needs 3; no padding is
        // written.
        size_t chars = size - i >= 3 ? 4 : size - i + 1;
        for (size_t k = 0; k < chars; ++k) text += base64UrlAlphabet[(group >> (18 - 6 * k)) & 63];
    }
    return text;
}

bool DecodeBase64Url(const std::string &text, std::vector<uint8_t> &bytes) {
    size_t length = text.size();
    // Padding counts only when it fills the text up to a multiple of four, and at most two signs
    // are taken off.
    if (length % 4 == 0)
        for (int pad = 0; pad < 2 && length > 0 && text[length - 1] == '='; ++pad) --length;
    // A single character left over carries 6 bits, too few for a byte.
    if (length % 4 == 1) return false;
    bytes.clear();
    bytes.reserve(length * 3 / 4);
    uint32_t group = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        int value = Base64UrlValue(text[i]);
        if (value < 0) return false;
        // Bits already used are shifted out at the top; the cast to uint8_t below keeps just the
        // newest whole byte. "QQ" gives 0x41 with four zero bits left, while "QR" leaves a 1 and
        // is refused at the end.
        group = group << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    // The bits left over must be zero, so that one text stands for one value.
    return (group & ((1u << bits) - 1)) == 0;
}

std::string EncodeHex(const uint8_t *bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool DecodeLowerHex(const std::string &text, uint8_t *bytes, size_t size) {
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::string FormatIsoTime(int64_t milliseconds) {
    // The division rounds towards zero, so a time half a second before 1970 also shows as its
    // first second.
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm parts;
    // gmtime_r fills the caller's own struct, where gmtime would share one between threads.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
