#include "settings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "platform.h"
#include "system.h"

namespace {

// A change noted for the next write.
struct Change {
    std::string section, key, value, comment;
};

struct SettingsState {
    std::string path = settingsFile;
    std::vector<std::string> lines;  // the file as it was read, with this run's changes, without line ends
    bool crlf = false;               // the file's lines end in CR LF
    bool unread = false;             // the file is there but was not read: it is never written
    std::set<std::string> reported;  // section.key of the bad values already logged
    std::vector<Change> waiting;     // the changes not yet written, one a setting
};
SettingsState settings;
// Between the frame loop's changes and a writer on another thread.
std::mutex guard;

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
int FindEntry(const std::vector<std::string> &lines, const char *section, const char *key, int &end) {
    std::string current, wantSection = Lower(section), wantKey = Lower(key);
    int found = -1;
    end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = Trim(lines[i]), name, entryKey, value;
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

// The lines of a file's text, and whether they end in CR LF.
std::vector<std::string> LinesOf(std::string text, bool &crlf) {
    std::vector<std::string> lines;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    crlf = text.find("\r\n") != std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Reads the file at path within the limit: false, with why, when it is there
// but cannot be read or is too large; a missing file is no lines.
bool ReadLines(const char *path, std::vector<std::string> &lines, bool &crlf, std::string &why) {
    lines.clear();
    crlf = false;
    // One read, of a byte more than a settings file may hold.
    std::vector<unsigned char> bytes(maxSettingsFileBytes + 1);
    size_t got = 0;
    SysReadResult result = SysReadFileStart(path, bytes.data(), bytes.size(), got, why);
    if (result == SYS_READ_MISSING) return true;
    if (result == SYS_READ_OK && got > maxSettingsFileBytes) why = "larger than a settings file may be";
    if (result != SYS_READ_OK || got > maxSettingsFileBytes) return false;
    lines = LinesOf(std::string(bytes.begin(), bytes.begin() + static_cast<long>(got)), crlf);
    return true;
}

// Puts a change into lines: the line in place when it is there, else a new
// line with its comment at the end of its section, or a new section at the end.
void Apply(std::vector<std::string> &lines, const Change &change) {
    int end = 0;
    int line = FindEntry(lines, change.section.c_str(), change.key.c_str(), end);
    std::string entry = change.key + " = " + change.value;
    if (line >= 0) {
        lines[line] = entry;
    } else if (end >= 0) {
        lines.insert(lines.begin() + end, {"; " + change.comment, entry});
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + change.section + "]");
        lines.push_back("; " + change.comment);
        lines.push_back(entry);
    }
}

bool SameSetting(const Change &a, const Change &b) {
    return Lower(a.section) == Lower(b.section) && Lower(a.key) == Lower(b.key);
}

// Notes a change to write, in place of an older one of the same setting.
void Wait(std::vector<Change> &waiting, const Change &change) {
    for (Change &each : waiting)
        if (SameSetting(each, change)) {
            each = change;
            return;
        }
    waiting.push_back(change);
}

}  // namespace

void LoadSettings(const char *path) {
    std::lock_guard<std::mutex> lock(guard);
    settings = SettingsState{};
    settings.path = path;
    std::string why;
    if (!ReadLines(path, settings.lines, settings.crlf, why)) {
        settings.unread = true;
        LogError("%s cannot be read (%s); the settings are the defaults, and what is changed in the game "
                 "will not be kept in it",
                 path, why.c_str());
    }
}

bool HasSetting(const char *section, const char *key) {
    int end = 0;
    return FindEntry(settings.lines, section, key, end) >= 0;
}

std::string GetSettingText(const char *section, const char *key) {
    int end = 0;
    int line = FindEntry(settings.lines, section, key, end);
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

void ChangeSetting(const char *section, const char *key, const std::string &value, const char *comment) {
    std::lock_guard<std::mutex> lock(guard);
    Change change{section, key, value, comment};
    Apply(settings.lines, change);
    Wait(settings.waiting, change);
    settings.reported.erase(std::string(section) + "." + key);
}

bool SettingChangesWaiting() {
    std::lock_guard<std::mutex> lock(guard);
    return !settings.waiting.empty();
}

bool WriteSettingChanges() {
    std::vector<Change> changes;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (settings.unread) settings.waiting.clear();  // said once, when it was not read
        if (settings.unread || settings.waiting.empty()) return !settings.unread;
        changes.swap(settings.waiting);
        path = settings.path;
    }
    // The file as it is now: the player may have edited it while the game ran.
    std::vector<std::string> lines;
    bool crlf = false;
    std::string why;
    if (!ReadLines(path.c_str(), lines, crlf, why)) {
        LogError("%s cannot be read now (%s); it is left as it is, and the setting holds until the game ends",
                 path.c_str(), why.c_str());
    } else {
        for (const Change &change : changes) Apply(lines, change);
        std::string text;
        for (const std::string &each : lines) text += each + (crlf ? "\r\n" : "\n");
        if (SysReplaceFile(path.c_str(), text.data(), text.size(), why) == SYS_WRITE_OK) return true;
        LogError("%s cannot be written (%s); the setting holds until the game ends", path.c_str(), why.c_str());
    }
    // Tried again with the next change, under any newer value.
    std::lock_guard<std::mutex> lock(guard);
    for (const Change &newer : settings.waiting) Wait(changes, newer);
    settings.waiting.swap(changes);
    return false;
}
