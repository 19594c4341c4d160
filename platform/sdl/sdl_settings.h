// The player's settings and their F1 menu, shared between the units of the
// SDL backend; not part of the platform API.
#pragma once

#include <SDL.h>

#include <string>

// ---- The settings (sdl_settings.cpp) -------------------------------------------

// One table, settingRows: a row for each setting of mirukaro.ini, and for
// each kind of binding a row that stands for one setting per action
// (keyActions in sdl_keyboard.h). Loading, the F1 menu, the browser's panel,
// saving and the documents' lists of settings (tools/settings_docs.cpp) all
// read it. Adding a setting is one row, its variable in PlayerSettings and
// its effect where the variable is read (or in ApplyChange, when it acts at once).
enum SettingKind {
    SETTING_NUMBER,  // a whole number from low to high in steps of step
    SETTING_CHOICE,  // one of its choices, held as the choice's index (a switch: false, true)
    SETTING_KEYS,    // for each action: up to maxBoundKeys SDL key names, comma-separated
    SETTING_BUTTON,  // for each action: one SDL controller button name
    SETTING_TEXT,    // a line of text of at most high characters, typed in the menu
    SETTING_DEED,    // no setting: a line of the menu that does its deed, asked twice
};

// Where a setting is shown besides the file.
enum SettingPlace {
    SHOWN_EVERYWHERE,  // the F1 menu and the browser's panel
    SHOWN_IN_MENU,     // the F1 menu; the page has its own (fullscreen, scaling)
    SHOWN_IN_FILE,     // the file alone
};

// A choice as the file has it, and as the menu shows it in each language.
struct SettingChoice {
    const char *value, *japanese, *english;
};

struct SettingRow {
    const char *section;
    const char *key;  // null for a row of each action: the actions' names are its keys
    SettingKind kind;
    int *variable;  // what a number or a choice sets
    int byDefault;  // the number, or the choice's index
    int low, high, step;
    const SettingChoice *choices;  // ended by a null value
    // The menu's label; a row of each action's comes before the action's own.
    const char *japanese, *english;
    const char *help;  // the comment written above the setting when the file first gets it
    SettingPlace shown;
    // A default the system chooses (the index of a choice), where it has one;
    // systemDefaultWords say which for the documents.
    int (*systemDefault)();
    const char *systemDefaultWords;
    std::string *text;             // what a text sets
    std::string (*systemText)();   // a text's default, the system's (null: empty)
    void (*deed)();                // what a deed's line does
};
extern const SettingRow settingRows[];
extern const int settingRowCount;

// The settings' values, each read where it takes effect; LoadPlayerSettings
// sets them all, from the file or the rows' defaults. Switches are 0 or 1.
struct PlayerSettings {
    int music;  // the music's volume, 0 to 100
    int mute;
    int language;  // a Language (language.h)
    int fullscreen;
    int wholeScale;  // 0: as large as the window allows; 1: whole-number scales only
    int pauseOnFocusLoss;
    std::string boardAddress;  // the online board's; empty: off
    std::string boardName;     // the player's name on it; empty: none given
};
extern PlayerSettings playerSettings;

// Reads mirukaro.ini once the log is open and puts it into effect; the
// window's part is applied once the renderer is made, and the scaling again
// whenever it changes.
void LoadPlayerSettings();
// The settings file's path (mirukaro.ini where the game runs, or the one the
// launcher names), beside which the board's token lies.
std::string SettingsFilePath();
void ApplyWindowSettings();
bool StartsFullscreen();
bool PausesOnFocusLoss();
void ToggleMute();  // the mute action, from any screen
// A row's default: its system's where it has one.
int DefaultOf(const SettingRow &row);

// The settings as the F1 menu and the browser's panel show them: one item a
// line, for each row shown (and for each action, for a row of each action),
// in the table's order.
int SettingItemCount();
std::string SettingLabel(int item);
std::string SettingValue(int item);
bool SettingItemIsKey(int item);   // a key's line, bound with BindSettingKey
bool SettingItemIsText(int item);  // a text's line, set with SetSettingText
bool SettingItemIsDeed(int item);  // a deed's line, done with DoSettingDeed
bool SettingItemInPage(int item);  // shown in the browser's panel too
// A text item set to text (trimmed, cut to its most characters, without
// control characters); applied and written at once.
void SetSettingText(int item, const std::string &text);
// The most characters a text item takes, and its text as it is.
int SettingTextLength(int item);
std::string SettingText(int item);
// The item's deed, done.
void DoSettingDeed(int item);
// A text setting changed by the platform itself (the board's address
// emptied once the board forgot the player): applied and written at once.
void ChangeTextSetting(const std::string *text, const std::string &value);
// Left (-1) or Right (+1) on an item; applied and written at once.
void StepSetting(int item, int direction);
// A key item bound to key alone; SDLK_UNKNOWN gives it its default key again.
// What the player is to be told, in the player's language: a key taken from
// another action, or why the key was refused (nothing changed then); empty
// when there is nothing to say.
std::string BindSettingKey(int item, SDL_Keycode key);
// The same, asked from outside the frame loop (the browser page): queued as
// an SDL user event that HandleSettingEvent applies within the next pass.
void PushSettingStep(int item, int direction);
void PushSettingKey(int item, SDL_Keycode key);
void PushSettingText(int item, const std::string &text);
void PushSettingDeed(int item);
void HandleSettingEvent(const SDL_UserEvent &event);

// ---- Writing the file (sdl/desktop/, or sdl/browser/) ---------------------------

// Has the changes noted (ChangeSetting) written into the file without the
// frame loop waiting for the disk: on a thread of its own on the desktop, at
// once in the page, whose storage's write the system layer makes without
// holding the page.
void KeepSettingChanges();
// Returns once every change noted so far is written, or has failed: before
// the file is read again, and at the end.
void WaitForSettingWrites();

// ---- The settings menu (sdl_settings_menu.cpp) ---------------------------------

// Opened by the menu's action (F1) or a controller's Back held, over the
// paused game: while it is open the frame loop stands still as in a pause
// (the music plays on), the keys go to the menu, and the backend draws it
// over the overlay.
bool MenuOpen();
void OpenMenu();
// Closes it; the keys and buttons held then never reach the game.
void CloseMenu();
// Whether the menu waits for the key of an action, or a text's line is
// typed: every key is then its.
bool MenuWaitsForKey();
// A key pressed while the menu is open; false when the menu has no use for
// it (the backend's actions may), else true: the picture is to be shown again.
bool HandleMenuKey(const SDL_KeyboardEvent &key);
// Text typed (SDL's text input) while the menu is open: true when a text's
// line took it.
bool HandleMenuText(const char *text);
void DrawMenu();
