// The player's settings file (mirukaro.ini), shared by the backends: plain
// INI, read once at start-up and written only when the player changes a
// setting, keeping the player's comments and every line it does not know. A
// missing file is the defaults; a bad value is its default, with one line in
// the log; a broken file never stops the game. A file that was there but
// could not be read (too large, not a regular file) is never written. The
// settings themselves (what a key name means, what a volume does) are the
// backend's, and so is when the changes are written (off the frame loop where
// there are threads).
#pragma once

#include <string>
#include <vector>

// The most a settings file may hold; a larger one is left unread.
constexpr size_t maxSettingsFileBytes = 64 * 1024;
constexpr const char *settingsFile = "mirukaro.ini";

// Reads the file at path (settingsFile unless another is given); any earlier
// settings are forgotten. Called at start-up, before the window opens.
void LoadSettings(const char *path = settingsFile);

// Whether the file has the setting, even an empty one.
bool HasSetting(const char *section, const char *key);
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

// Changes a setting for this run and notes it for WriteSettingChanges; any
// thread may call the two, one at a time or together.
void ChangeSetting(const char *section, const char *key, const std::string &value, const char *comment);
// Whether changes wait to be written.
bool SettingChangesWaiting();
// Writes the changes noted since the last write into the file as it is on the
// disk now, so that what the player edited meanwhile stays: each line in
// place when it is there, else a new line (with comment above it) at the end
// of its section, or a new section at the end. False, logged, when the file
// cannot be written (the changes wait for the next write) or is one the game
// may not write (it was not read, or cannot be read now); the settings hold
// for this run anyway.
bool WriteSettingChanges();
