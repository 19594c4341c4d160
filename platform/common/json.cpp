/*
 * Parses a JSON text by recursive descent into a tree, looks members up by name and quotes strings
 * for writing. ReadJson sets up a Reader whose one position moves through the text while Value
 * chooses a parse by the first character and calls itself for members and items. A failure records
 * its reason and travels up as false, so the first fault ends the reading. The typed lookups build
 * on JsonMember and leave their output untouched when they return false.
 */
#include "json.h"

#include <cstdio>
#include <cstring>

namespace {

// Refers to the text without copying it, so the text must outlive the reader. The position must
// never pass text.size(), because compare and substr throw when they start beyond the end.
struct Reader {
    const std::string &text;
    size_t at = 0;
    std::string why;

    // Returns false so that callers can fail in one statement. The byte reported is where reading
    // stands, which for an unknown escape is just after its letter.
    bool Fail(const char *what) {
        if (why.empty()) why = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }
    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    bool Literal(const char *word) {
        size_t length = std::strlen(word);
        // A cut-off "tru" compares unequal without reading past the end. "truex" passes here and
        // is refused by whoever finds the x next.
        if (text.compare(at, length, word) != 0) return Fail("an unknown word");
        at += length;
        return true;
    }
    // 0x20AC becomes E2 82 AC. The code is never a surrogate here: String joins pairs and refuses
    // lone halves.
    static void PutUtf8(uint32_t code, std::string &out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool Hex4(uint32_t &code) {
        if (at + 4 > text.size()) return Fail("a short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[at++];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return Fail("a bad \\u escape");
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }
    // One UTF-8 character as it stands, checked: no overlong forms, no surrogates.
    bool CopyUtf8(std::string &out) {
        unsigned char first = static_cast<unsigned char>(text[at]);
        // The leading bits give the length: 0xE2 >> 4 is 14, so 3 bytes. A continuation byte in
        // first place matches none and gives 0.
        int length = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : (first >> 3) == 30 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return Fail("text that is not UTF-8");
        // Keeps only the payload bits of the first byte: for length 3 the mask is 0x0F, and 0xE2
        // leaves 2.
        uint32_t code = length == 1 ? first : first & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next >> 6) != 2) return Fail("text that is not UTF-8");
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code that needs each length. C0 AF decodes to 0x2F, below the 0x80 for two
        // bytes, so it is refused as overlong.
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return Fail("text that is not UTF-8");
        out.append(text, at, length);
        at += length;
        return true;
    }
    // Expects the position on the opening quote and leaves it after the closing one. An escaped
    // zero is accepted, so out may hold zero bytes and only its size tells where it ends.
    bool String(std::string &out) {
        ++at;  // the opening quote
        for (;;) {
            if (at >= text.size()) return Fail("a string without its end");
            char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                if (!CopyUtf8(out)) return false;
                continue;
            }
            if (++at >= text.size()) return Fail("a string without its end");
            char escape = text[at++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = 0;
                if (!Hex4(code)) return false;
                // A low half is valid only after a high one, and the branch below consumes it
                // there; one met here has no partner.
                if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a lone low surrogate");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint32_t low = 0;
                    if (text.compare(at, 2, "\\u") != 0) return Fail("a lone high surrogate");
                    at += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(code, out);
                break;
            }
            default: return Fail("an unknown escape");
            }
        }
    }
    // Fractions and exponents are checked but not converted: the number as written stays in
    // value.text, and integer is set only when integral is true.
    bool Number(JsonValue &value) {
        size_t start = at;
        bool negative = text[at] == '-';
        if (negative) ++at;
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return Fail("a bad number");
        if (text[at] == '0' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9')
            return Fail("a number with a leading zero");
        uint64_t magnitude = 0;
        bool fits = true;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            uint64_t digit = static_cast<uint64_t>(text[at++] - '0');
            // Tests before multiplying, so magnitude cannot wrap. After 1844674407370955161 a 5
            // still fits and a 6 does not; from then on the loop only passes over the remaining
            // digits, as fits never turns true again.
            if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
            else magnitude = magnitude * 10 + digit;
        }
        bool whole = true;
        if (at < text.size() && text[at] == '.') {
            whole = false;
            ++at;
            if (at >= text.size() || text[at] < '0' || text[at] > '9') return Fail("a bad number");
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            whole = false;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            if (at >= text.size() || text[at] < '0' || text[at] > '9') return Fail("a bad number");
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        }
        value.kind = JSON_NUMBER;
        value.text = text.substr(start, at - start);
        // The negative side reaches one further: -9223372036854775808 is integral, while the same
        // digits without the sign are not.
        uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        value.integral = whole && fits && magnitude <= limit;
        // Negated while unsigned, since the magnitude of INT64_MIN has no positive int64_t to
        // negate.
        if (value.integral) value.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    bool Value(JsonValue &value, int depth) {
        // Bounds the recursion, and so the stack that a text can use. The outermost value is depth
        // 1: sixteen nested arrays pass if the innermost is empty, but a number inside it would be
        // depth 17.
        if (depth > maxJsonDepth) return Fail("nesting deeper than allowed");
        SkipSpace();
        if (at >= text.size()) return Fail("nothing where a value should be");
        char c = text[at];
        switch (c) {
        case '{': {
            value.kind = JSON_OBJECT;
            ++at;
            SkipSpace();
            if (at < text.size() && text[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                SkipSpace();
                if (at >= text.size() || text[at] != '"') return Fail("an object's member without a name");
                std::string name;
                if (!String(name)) return false;
                SkipSpace();
                if (at >= text.size() || text[at] != ':') return Fail("a member without ':'");
                ++at;
                // Added before its value is read, so the value is built in place. The reference
                // stays good because deeper calls grow only that value's own vectors.
                value.members.emplace_back(std::move(name), JsonValue{});
                if (!Value(value.members.back().second, depth + 1)) return false;
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    // The loop now insists on another name, so {"a":1,} is refused.
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == '}') {
                    ++at;
                    return true;
                }
                return Fail("an object without its end");
            }
        }
        case '[': {
            value.kind = JSON_ARRAY;
            ++at;
            SkipSpace();
            if (at < text.size() && text[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                // After a comma a value must follow: in [1,] the bracket reaches Value, which
                // refuses it.
                value.items.emplace_back();
                if (!Value(value.items.back(), depth + 1)) return false;
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == ']') {
                    ++at;
                    return true;
                }
                return Fail("an array without its end");
            }
        }
        case '"': value.kind = JSON_STRING; return String(value.text);
        case 't': value.kind = JSON_BOOLEAN; value.boolean = true; return Literal("true");
        // The boolean is left at its default of false, just as null relies on the default kind.
        case 'f': value.kind = JSON_BOOLEAN; return Literal("false");
        case 'n': return Literal("null");
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return Number(value);
            return Fail("a character no value begins with");
        }
    }
};

}  // namespace

bool ReadJson(const std::string &text, JsonValue &value, std::string &why) {
    value = JsonValue{};
    if (text.size() > maxJsonBytes) {
        why = "larger than " + std::to_string(maxJsonBytes) + " bytes";
        return false;
    }
    Reader reader{text, 0, std::string()};
    bool ok = reader.Value(value, 1);
    if (ok) {
        reader.SkipSpace();
        // Trailing space is allowed, but a second value, as in "1 2", fails the whole text.
        if (reader.at != text.size()) ok = reader.Fail("more after the value");
    }
    if (!ok) {
        why = reader.why;
        // Drops the half-built tree, so a failed read leaves a plain null value.
        value = JsonValue{};
    }
    return ok;
}

// The result points into object and is good only while that stands unchanged. Any other kind of
// value has no members and gives null.
const JsonValue *JsonMember(const JsonValue &object, const char *name) {
    const JsonValue *found = nullptr;
    for (const auto &member : object.members)
        if (member.first == name) found = &member.second;
    return found;
}

// Both bounds are included. 1.0 and 1e3 are refused, since a fraction or exponent makes a number
// not integral.
bool JsonInteger(const JsonValue &object, const char *name, int64_t low, int64_t high, int64_t &value) {
    const JsonValue *member = JsonMember(object, name);
    if (!member || member->kind != JSON_NUMBER || !member->integral || member->integer < low || member->integer > high)
        return false;
    value = member->integer;
    return true;
}

bool JsonString(const JsonValue &object, const char *name, size_t maxBytes, std::string &value) {
    const JsonValue *member = JsonMember(object, name);
    if (!member || member->kind != JSON_STRING || member->text.size() > maxBytes) return false;
    value = member->text;
    return true;
}

bool JsonBoolean(const JsonValue &object, const char *name, bool &value) {
    const JsonValue *member = JsonMember(object, name);
    if (!member || member->kind != JSON_BOOLEAN) return false;
    value = member->boolean;
    return true;
}

std::string JsonQuote(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
