#include "settings.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform.h"
#include "system.h"

namespace {

struct SettingsState {
    std::string path = settingsFile;
    std::vector<std::string> lines;  // the file as it was read, line by line, without line ends
    bool crlf = false;               // the file's lines end in CR LF
    std::set<std::string> reported;  // section.key of the bad values already logged
};
SettingsState settings;

std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsComment(const std::string &line) { return line.empty() || line[0] == ';' || line[0] == '#'; }

// A section's name when line opens one.
bool SectionOf(const std::string &line, std::string &name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = Lower(Trim(line.substr(1, line.size() - 2)));
    return true;
}

// The key and value of a "key = value" line.
bool EntryOf(const std::string &line, std::string &key, std::string &value) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    key = Lower(Trim(line.substr(0, equals)));
    value = Trim(line.substr(equals + 1));
    return !key.empty();
}

// The line that holds section's key (the last one when there are several),
// or -1; end is where a new key of the section would go (-1: no section).
int FindEntry(const char *section, const char *key, int &end) {
    std::string current, wantSection = Lower(section), wantKey = Lower(key);
    int found = -1;
    end = -1;
    for (size_t i = 0; i < settings.lines.size(); ++i) {
        std::string line = Trim(settings.lines[i]), name, entryKey, value;
        if (SectionOf(line, name)) {
            current = name;
            if (current == wantSection) end = static_cast<int>(i) + 1;
            continue;
        }
        if (current != wantSection) continue;
        if (!IsComment(line)) end = static_cast<int>(i) + 1;
        if (!IsComment(line) && EntryOf(line, entryKey, value) && entryKey == wantKey) found = static_cast<int>(i);
    }
    return found;
}

void ReportBad(const char *section, const char *key, const std::string &value, const std::string &fallback) {
    if (!settings.reported.insert(std::string(section) + "." + key).second) return;
    LogError("%s: [%s] %s = %s is not a value it takes; %s is used", settings.path.c_str(), section, key,
             value.c_str(), fallback.c_str());
}

}  // namespace

void LoadSettings(const char *path) {
    settings = SettingsState{};
    settings.path = path;
    // One read, of a byte more than a settings file may hold.
    std::vector<unsigned char> bytes(maxSettingsFileBytes + 1);
    size_t got = 0;
    std::string why;
    SysReadResult result = SysReadFileStart(path, bytes.data(), bytes.size(), got, why);
    if (result == SYS_READ_MISSING) return;
    if (result == SYS_READ_OK && got > maxSettingsFileBytes) why = "larger than a settings file may be";
    if (result != SYS_READ_OK || got > maxSettingsFileBytes) {
        LogError("%s cannot be read (%s); the settings are the defaults", path, why.c_str());
        return;
    }
    bytes.resize(got);
    std::string text(bytes.begin(), bytes.end());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    settings.crlf = text.find("\r\n") != std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        settings.lines.push_back(line);
        start = end + 1;
    }
}

std::string GetSettingText(const char *section, const char *key) {
    int end = 0;
    int line = FindEntry(section, key, end);
    std::string entryKey, value;
    if (line < 0 || !EntryOf(Trim(settings.lines[line]), entryKey, value)) return "";
    return value;
}

std::vector<std::string> GetSettingList(const char *section, const char *key) {
    std::vector<std::string> items;
    std::string text = GetSettingText(section, key);
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        items.push_back(Trim(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

int GetSettingNumber(const char *section, const char *key, int low, int high, int step, int fallback) {
    std::string text = GetSettingText(section, key);
    if (text.empty()) return fallback;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high || (value - low) % step != 0) {
        ReportBad(section, key, text, std::to_string(fallback));
        return fallback;
    }
    return static_cast<int>(value);
}

bool GetSettingSwitch(const char *section, const char *key, bool fallback) {
    static const char *const switches[] = {"false", "true", nullptr};
    return GetSettingChoice(section, key, switches, fallback ? 1 : 0) == 1;
}

int GetSettingChoice(const char *section, const char *key, const char *const *choices, int fallback) {
    std::string text = Lower(GetSettingText(section, key));
    if (text.empty()) return fallback;
    for (int i = 0; choices[i]; ++i)
        if (text == choices[i]) return i;
    ReportBad(section, key, text, choices[fallback]);
    return fallback;
}

bool ChangeSetting(const char *section, const char *key, const std::string &value, const char *comment) {
    int end = 0;
    int line = FindEntry(section, key, end);
    std::string entry = std::string(key) + " = " + value;
    if (line >= 0) {
        settings.lines[line] = entry;
    } else if (end >= 0) {
        settings.lines.insert(settings.lines.begin() + end, {std::string("; ") + comment, entry});
    } else {
        if (!settings.lines.empty() && !Trim(settings.lines.back()).empty()) settings.lines.push_back("");
        settings.lines.push_back(std::string("[") + section + "]");
        settings.lines.push_back(std::string("; ") + comment);
        settings.lines.push_back(entry);
    }
    settings.reported.erase(std::string(section) + "." + key);
    std::string text;
    for (const std::string &each : settings.lines) text += each + (settings.crlf ? "\r\n" : "\n");
    std::string why;
    if (SysReplaceFile(settings.path.c_str(), text.data(), text.size(), why) == SYS_WRITE_OK) return true;
    LogError("%s cannot be written (%s); the setting holds until the game ends", settings.path.c_str(), why.c_str());
    return false;
}
