// JSON as the board's client reads and writes it: a whole text read into a
// tree within limits (its size, its depth, valid UTF-8 only), and strings
// quoted for writing. What a server answers is hostile until read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum JsonKind { JSON_NULL, JSON_BOOLEAN, JSON_NUMBER, JSON_STRING, JSON_ARRAY, JSON_OBJECT };

struct JsonValue {
    JsonKind kind = JSON_NULL;
    bool boolean = false;
    bool integral = false;  // a number without fraction or exponent that fits 64 bits...
    int64_t integer = 0;    // ...and its value
    std::string text;       // a string, in UTF-8
    std::vector<JsonValue> items;                             // an array's
    std::vector<std::pair<std::string, JsonValue>> members;   // an object's, in order
};

constexpr size_t maxJsonBytes = 1 << 20;
constexpr int maxJsonDepth = 16;

// Reads text as one JSON value; false with the reason in why for anything
// that is not exactly that, within the limits.
bool ReadJson(const std::string &text, JsonValue &value, std::string &why);
// The member of an object of that name (the last when there are several), or null.
const JsonValue *JsonMember(const JsonValue &object, const char *name);
// A member as an integer from low to high; false when it is missing or not one.
bool JsonInteger(const JsonValue &object, const char *name, int64_t low, int64_t high, int64_t &value);
// A member as a string of at most maxBytes; false when it is missing or not one.
bool JsonString(const JsonValue &object, const char *name, size_t maxBytes, std::string &value);
// A member as true or false; false when it is missing or not one.
bool JsonBoolean(const JsonValue &object, const char *name, bool &value);
// text as a JSON string, quotes included: '"', '\\' and control characters escaped.
std::string JsonQuote(const std::string &text);
