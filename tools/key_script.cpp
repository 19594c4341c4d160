/*
 * Reads key files for the replay tool: text in, a list of pass ranges with their scan codes out.
 * ParseKeyScript strips comments, splits each line into words, and hands the range to ParseCount
 * and the keys to ParseKeyName, both of which report failure as -1. Parsing stops at the first bad
 * line, with the entries before it already in the list.
 */
#include "key_script.h"

#include <cctype>
#include <sstream>

#include "key_codes.h"

namespace {

// A positive decimal number of at most 9 digits; -1 otherwise.
long ParseCount(const std::string &text) {
    // Nine digits at most means 999999999, which fits a 32-bit int, so the callers' casts lose
    // nothing. Zero passes here; callers set their own lower bound.
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

int ParseKeyName(const std::string &word) {
    static const struct {
        const char *name;
        int code;
    } names[] = {{"Return", KEY_RETURN}, {"A", KEY_A},       {"Y", KEY_Y},       {"N", KEY_N},
                 {"Up", KEY_UP},         {"Down", KEY_DOWN}, {"Left", KEY_LEFT}, {"Right", KEY_RIGHT}};
    for (const auto &entry : names)
        if (word == entry.name) return entry.code;
    // Names match by exact case, so "return" falls through to ParseCount and fails.
    long code = ParseCount(word);
    return code >= 0 && code <= 255 ? static_cast<int>(code) : -1;
}

bool ParseKeyScript(const std::string &text, std::vector<KeyScriptEntry> &entries,
                    std::string &error) {
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string range;
        if (!(words >> range)) continue;  // blank or comment only

        auto fail = [&](const std::string &why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        size_t dash = range.find('-');
        long first = ParseCount(range.substr(0, dash));
        // A lone "7" means 7-7. "7-", "-7" and "1-2-3" fail, as ParseCount takes neither an empty
        // string nor a dash.
        long last = dash == std::string::npos ? first : ParseCount(range.substr(dash + 1));
        if (first < 1 || last < 1) return fail("bad pass range '" + range + "'");
        if (last < first) return fail("range '" + range + "' ends before it starts");

        KeyScriptEntry entry{static_cast<int>(first), static_cast<int>(last), {}};
        std::string word;
        while (words >> word) {
            int code = ParseKeyName(word);
            if (code < 0) return fail("unknown key '" + word + "'");
            entry.scanCodes.push_back(code);
        }
        entries.push_back(entry);
    }
    return true;
}
