// The player's settings file (mirukaro.ini), shared by the backends: plain
// INI, read once at start-up and written only when the player changes a
// setting, keeping the player's comments and every line it does not know. A
// missing file is the defaults; a bad value is its default, with one line in
// the log; a broken file never stops the game. The settings themselves (what
// a key name means, what a volume does) are the backend's.
#pragma once

#include <string>
#include <vector>

// The most a settings file may hold; a larger one is left unread.
constexpr size_t maxSettingsFileBytes = 64 * 1024;
constexpr const char *settingsFile = "mirukaro.ini";

// Reads the file at path (settingsFile unless another is given); any earlier
// settings are forgotten. Called at start-up, before the window opens.
void LoadSettings(const char *path = settingsFile);

// A value as the file has it, trimmed; empty when the file has none.
std::string GetSettingText(const char *section, const char *key);
// The value as a comma-separated list, each item trimmed ("Up, W": "Up", "W");
// empty when the file has none.
std::vector<std::string> GetSettingList(const char *section, const char *key);
// The value as a whole number from low to high in steps of step, or fallback
// (logged once) when it is missing or not one.
int GetSettingNumber(const char *section, const char *key, int low, int high, int step, int fallback);
// The value as true or false, or fallback (logged once).
bool GetSettingSwitch(const char *section, const char *key, bool fallback);
// One of choices (a null-terminated list): its index, or fallback (logged once).
int GetSettingChoice(const char *section, const char *key, const char *const *choices, int fallback);

// Changes a setting and writes the file at once: the line in place when it is
// there, else a new line (with comment above it) at the end of its section,
// or a new section at the end. False, logged, when the file cannot be written;
// the setting holds for this run anyway.
bool ChangeSetting(const char *section, const char *key, const std::string &value, const char *comment);
