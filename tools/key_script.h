// The replay tool's key files: one entry a line, "FIRST[-LAST] [KEY ...]".
#pragma once

#include <string>
#include <vector>

struct KeyScriptEntry {
    int first;
    int last;
    std::vector<int> scanCodes;
};

// Returns the scan code for a key name (Return A Y N Up Down Left Right) or a
// decimal scan code from 0 to 255; -1 for anything else.
int ParseKeyName(const std::string &word);
// Parses a whole key file; false with "line N: why" in error for a malformed line.
bool ParseKeyScript(const std::string &text, std::vector<KeyScriptEntry> &entries,
                    std::string &error);
