// The player's settings as the SDL backend applies them: the music's volume
// and mute, the language, the window's fullscreen at start and its scaling,
// whether losing the focus pauses, and the keys and buttons bound to the
// actions. Defaults are the game as it always was, in the system's language.
// The overlay menu (sdl_settings_menu.cpp) and the browser's panel change
// them here; the file is written off the frame loop (KeepSettingChanges).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_client.h"
#include "language.h"
#include "platform.h"
#include "sdl_keyboard.h"
#include "sdl_overlay.h"
#include "sdl_settings.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "settings.h"
#include "sound_mixer.h"
#include "system.h"
#include "text_format.h"

// The rows of settingRows point into this object, and ApplyChange, RowOf and ChangeTextSetting
// recognise a setting by its member's address. A choice's member holds the place of the value in
// its list, not the value itself.
PlayerSettings playerSettings;

namespace {

// A choice list ends in an empty entry, whose null value stops ChoiceCount. The order counts:
// "false" stands at 0 and "true" at 1, so the table can give false or true as a default and the
// code can test the stored number as a flag.
const SettingChoice onOff[] = {{"false", "オフ", "off"}, {"true", "オン", "on"}, {}};
const SettingChoice yesNo[] = {{"false", "いいえ", "no"}, {"true", "はい", "yes"}, {}};
const SettingChoice languages[] = {{"ja", "日本語", "日本語"}, {"en", "English", "English"}, {}};
static_assert(LANGUAGE_JAPANESE == 0 && LANGUAGE_ENGLISH == 1, "the languages in their choices' order");
const SettingChoice scales[] = {{"fit", "合わせる", "fit"}, {"whole", "整数倍", "whole"}, {}};

// This and the builders after it fill SettingRow by position. A field moved or added there has to
// be followed in every builder, or a value lands in its neighbour's place.
constexpr SettingRow Number(const char *section, const char *key, int *variable, int byDefault, int low, int high,
                            int step, const char *japanese, const char *english, const char *help) {
    return {section, key,  SETTING_NUMBER,   variable, byDefault, low,     high,    step,   nullptr, japanese,
            english, help, SHOWN_EVERYWHERE, nullptr,  nullptr,   nullptr, nullptr, nullptr};
}

constexpr SettingRow Choice(const char *section, const char *key, int *variable, int byDefault,
                            const SettingChoice *choices, const char *japanese, const char *english, const char *help,
                            SettingPlace shown = SHOWN_EVERYWHERE) {
    // The low, high and step of a choice stay 0: its range is the length of its list, which Step
    // counts for itself.
    return {section, key,  SETTING_CHOICE, variable, byDefault, 0,       0,       0,      choices, japanese,
            english, help, shown,          nullptr,  nullptr,   nullptr, nullptr, nullptr};
}

// Japanese where the system's language is Japanese; English everywhere else.
int SystemLanguage() { return SysPreferredLanguage() == "ja" ? LANGUAGE_JAPANESE : LANGUAGE_ENGLISH; }

// The row keeps the function, not its result, so the system is asked when DefaultOf runs and not
// while the table is being built. The 0 in byDefault's place goes unread, since DefaultOf prefers
// systemDefault.
constexpr SettingRow SystemChoice(const char *section, const char *key, int *variable, int (*systemDefault)(),
                                  const char *words, const SettingChoice *choices, const char *japanese,
                                  const char *english, const char *help) {
    return {section, key,  SETTING_CHOICE,   variable,      0,     0,       0,       0,      choices, japanese,
            english, help, SHOWN_EVERYWHERE, systemDefault, words, nullptr, nullptr, nullptr};
}

// A null key marks a row that stands for one line per action. LinesOf, KeyOf, SettingLabel and
// SettingItemInPage test for it and take the action's own name or flags instead.
constexpr SettingRow EachAction(const char *section, SettingKind kind, const char *japanese, const char *english,
                                const char *help, SettingPlace shown) {
    return {section, nullptr, kind,  nullptr, 0,       0,       0,       0,      nullptr, japanese,
            english, help,    shown, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// A text of at most length characters; its default the system's, or empty.
constexpr SettingRow Text(const char *section, const char *key, std::string *text, int length,
                          std::string (*systemText)(), const char *words, const char *japanese, const char *english,
                          const char *help) {
    // The length travels in the row's high field, where FitText and SettingTextLength read it; the
    // number pointer stays null, as the value lives in text.
    return {section, key,  SETTING_TEXT,     nullptr, 0,     0,    length,     0,      nullptr, japanese,
            english, help, SHOWN_EVERYWHERE, nullptr, words, text, systemText, nullptr};
}

// A deed's line of the menu and the panel: key is its name, in no file.
constexpr SettingRow Deed(const char *section, const char *key, void (*deed)(), const char *japanese,
                          const char *english, const char *help) {
    // With neither a number nor a text to point at, a deed has nothing to load or save: LoadRow
    // passes over it and FileText gives an empty string.
    return {section, key,  SETTING_DEED,     nullptr, 0,       0,       0,       0,    nullptr, japanese,
            english, help, SHOWN_EVERYWHERE, nullptr, nullptr, nullptr, nullptr, deed};
}

}  // namespace

// The order here numbers the menu's items: music is 0, mute 1, language 2, fullscreen 3, scale 4,
// the pause 5, and the key lines start at 6, one for each action. The pad row takes no number, so
// the board's address comes at 6 + keyActionCount. Moving a row renumbers those after it. Rows are
// also loaded in this order.
const SettingRow settingRows[] = {
    Number("sound", "music", &playerSettings.music, 100, 0, 100, 10, "音楽の音量", "Music volume",
           "The music's volume, 0 to 100 in steps of 10."),
    Choice("sound", "mute", &playerSettings.mute, false, onOff, "消音", "Mute",
           "Music off (true) or on (false); the mute key (M) switches it."),
    SystemChoice("game", "language", &playerSettings.language, SystemLanguage, "the system's",
                 languages, "言語", "Language",
                 "ja or en: the language of the erase question and of this menu; without it, the system's."),
    Choice("window", "fullscreen", &playerSettings.fullscreen, false, yesNo, "全画面で始める", "Start in fullscreen",
           "Start in fullscreen: true or false.", SHOWN_IN_MENU),
    Choice("window", "scale", &playerSettings.wholeScale, false, scales, "拡大", "Scaling",
           "fit: as large as the window allows; whole: whole-number scales only.", SHOWN_IN_MENU),
    Choice("window", "pause_on_focus_loss", &playerSettings.pauseOnFocusLoss, true, yesNo, "背面で一時停止",
           "Pause when inactive", "Pause when the window loses the focus: true or false."),
    EachAction("keys", SETTING_KEYS, "キー: ", "Key: ",
               "Up to two SDL key names, comma-separated, or none; empty for the default key.", SHOWN_EVERYWHERE),
    EachAction("pad", SETTING_BUTTON, "ボタン: ", "Button: ",
               "One SDL controller button name; empty for the default buttons.", SHOWN_IN_FILE),
    Text("board", "address", &playerSettings.boardAddress, 200, HostBoardAddress,
         "empty: the board off (in the page, its host's board)", "ボードのアドレス", "Board's address",
         "The online board, https://... (or http:// on this machine); empty: off. Each played attempt's replay, the "
         "name and a random token made for this player (the file board-token beside this one) are sent there."),
    Text("board", "name", &playerSettings.boardName, 16, nullptr, "empty: the board says Player- and four hex digits",
         "ボードでの名前", "Name on the board", "Your name on the online board, 1 to 16 characters; the board keeps the first one given."),
    Deed("board", "forget", ForgetBoardPlayer, "ボードから自分を消す", "Forget me on the board",
         "Asks the board to remove the player and every entry, then forgets the token and turns the board off."),
};
const int settingRowCount = sizeof settingRows / sizeof settingRows[0];

namespace {

// A line of the menu: its row, and its action for a row of each action.
struct Item {
    // Null when the number asked for is no line of the menu; callers test it before they use the
    // rest.
    const SettingRow *row = nullptr;
    // keyActionCount means no action, for rows with a key of their own. It must not be used as an
    // index into keyActions.
    KeyAction action = keyActionCount;
};

// How many item numbers a row uses up: none when it is shown in the file alone, one when it has a
// key, otherwise one per action. ItemAt and SettingItemCount both count by this, which keeps them
// in step.
int LinesOf(const SettingRow &row) { return row.shown == SHOWN_IN_FILE ? 0 : row.key ? 1 : keyActionCount; }

// Walks the table, taking each row's lines off the number until what is left falls inside a row;
// the remainder is then the action. Item 7 passes six rows of one line, arrives at the key row as
// 1 and gives the action numbered 1. A negative number or one past the end matches no row and
// gives an empty Item.
Item ItemAt(int item) {
    for (const SettingRow &row : settingRows) {
        if (item >= 0 && item < LinesOf(row)) return {&row, row.key ? keyActionCount : static_cast<KeyAction>(item)};
        item -= LinesOf(row);
    }
    return {};
}

// The action is looked at only for a row without a key, so a keyed row may come with
// keyActionCount.
const char *KeyOf(const SettingRow &row, KeyAction action) { return row.key ? row.key : keyActions[action].name; }

int ChoiceCount(const SettingRow &row) {
    int count = 0;
    while (row.choices[count].value) ++count;
    return count;
}

// Muting sets the gain to 0 and leaves the music number alone, so unmuting brings back the volume
// as it was: 70 gives a gain of 0.7 again.
void ApplyVolume() {
    MixerSetGain(playerSettings.mute ? 0.0f : static_cast<float>(playerSettings.music) / 100.0f);
}

// What a change does at once; every other setting is read where it takes effect.
void ApplyChange(const int *variable) {
    if (variable == &playerSettings.music || variable == &playerSettings.mute) ApplyVolume();
    if (variable == &playerSettings.mute) LogMessage("music %s", playerSettings.mute ? "muted" : "unmuted");
    if (variable == &playerSettings.language) {
        SetLanguage(static_cast<Language>(playerSettings.language));
        // The overlay's textures hold words already drawn in the old language; without this they
        // would stay on show after the switch.
        ForgetOverlayTextures();
    }
    if (variable == &playerSettings.wholeScale) ApplyWindowSettings();
}

// Declared ahead because BindNote tells which keys an action has left.
std::string KeysText(KeyAction action, bool english);

std::string ActionLabel(KeyAction action, bool english) {
    return english ? keyActions[action].english : keyActions[action].japanese;
}

// What a binding did besides binding, or why it did not, in English (the
// log's) or Japanese.
std::string BindNote(const BindOutcome &outcome, bool english) {
    // A refusal returns its reason at once. A binding that was done goes on to the list of keys it
    // took from other actions, and the note is empty when it took none, which callers read as
    // nothing to tell.
    std::string key = SDL_GetKeyName(outcome.key);
    switch (outcome.refusal) {
    case BIND_MODIFIER:
        return english ? key + " is a modifier: it cannot stand alone for an action"
                       : key + " は修飾キーです。単独では使えません";
    case BIND_NO_KEY: return english ? "it may not be left without a key" : "キーなしにはできません";
    case BIND_LAST_KEY: {
        std::string other = ActionLabel(outcome.other, english);
        return english ? key + " is " + other + "'s only key" : key + " は「" + other + "」のただ一つのキーです";
    }
    case BIND_DONE: break;
    }
    std::string note;
    for (int i = 0; i < outcome.takenCount; ++i) {
        const KeyTaken &taken = outcome.taken[i];
        std::string from = ActionLabel(taken.from, english), name = SDL_GetKeyName(taken.key);
        if (!note.empty()) note += english ? "; " : "、";
        // KeysText reads the bindings as they are now, so the list after the colon is what the
        // other action has left. The note has to be made after BindKeys, before another binding
        // changes them.
        note += english ? name + " taken from " + from + ": " + KeysText(taken.from, true)
                        : "「" + from + "」から " + name + " を外しました: " + KeysText(taken.from, false);
    }
    return note;
}

std::string TextDefault(const SettingRow &row) { return row.systemText ? row.systemText() : ""; }

// A text as a text row keeps it: trimmed, without control characters, at most
// its characters.
std::string FitText(const SettingRow &row, const std::string &text) {
    std::string kept;
    int characters = 0;
    // The limit counts decoded characters, not bytes: sixteen Japanese characters fit a limit of
    // 16 though they take 48 bytes in UTF-8.
    for (const char *at = text.c_str(); *at && characters < row.high;) {
        // DecodeUtf8 moves at past the character, so its start is kept to copy the original bytes
        // afterwards.
        const char *start = at;
        uint32_t c = DecodeUtf8(&at);
        // Drops the control characters below 0x20, 0x7F and 0x80 to 0x9F. They are skipped before
        // the count, so they use up none of the length.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;
        kept.append(start, at);
        ++characters;
    }
    // Only plain spaces are trimmed, and after the cut, so leading spaces count towards the
    // length. A text of nothing but spaces has no first character to find and becomes empty.
    size_t first = kept.find_first_not_of(' '), last = kept.find_last_not_of(' ');
    return first == std::string::npos ? "" : kept.substr(first, last - first + 1);
}

// [keys] ACTION = up to two SDL key names, comma-separated ("Up, W"), none,
// or empty for the default key; bound in the table's order, each taking its
// keys from the actions that had them.
void LoadKeys(const SettingRow &row, KeyAction action) {
    // Without a line in the file the action keeps what LoadPlayerSettings bound before the rows
    // were read, less any key an earlier line has taken.
    if (!HasSetting(row.section, KeyOf(row, action))) return;
    std::string text = GetSettingText(row.section, KeyOf(row, action));
    std::vector<std::string> names = GetSettingList(row.section, KeyOf(row, action));
    SDL_Keycode keys[maxBoundKeys] = {};
    int count = 0;
    bool sound = names.size() <= maxBoundKeys;
    // "none" empties the list but not text. That is how the binding below tells it, a wish for no
    // key, from an empty line, a wish for the default.
    if (names.size() == 1 && SDL_strcasecmp(names[0].c_str(), "none") == 0) names.clear();
    // The length was checked first, so keys cannot overflow; the loop also stops at the first name
    // that KeyFromName does not know. "Up, W" ends with count at 2.
    for (size_t i = 0; sound && i < names.size(); ++i) {
        keys[count] = KeyFromName(names[i].c_str());
        sound = keys[count++] != SDLK_UNKNOWN;
    }
    if (!sound) {
        LogError("mirukaro.ini: [%s] %s = %s is not up to two key names; the default key is used", row.section,
                 KeyOf(row, action), text.c_str());
        return;
    }
    SDL_Keycode own = keyActions[action].defaultKey;
    // An empty line binds the default key anew instead of leaving things alone, because an earlier
    // action's line may have taken that key.
    BindOutcome outcome = text.empty() ? BindKeys(action, &own, 1) : BindKeys(action, keys, count);
    std::string note = BindNote(outcome, true);
    if (outcome.refusal != BIND_DONE)
        LogError("mirukaro.ini: [%s] %s = %s: %s; the default key is kept", row.section, KeyOf(row, action),
                 text.c_str(), note.c_str());
    else if (!note.empty())
        LogMessage("mirukaro.ini: [%s] %s = %s: %s", row.section, KeyOf(row, action), text.c_str(), note.c_str());
}

// [pad] ACTION = one SDL controller button name ("dpup", "a", "back").
void LoadButton(const SettingRow &row, KeyAction action) {
    std::string text = GetSettingText(row.section, KeyOf(row, action));
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    if (!text.empty()) {
        // Button names are compared in small letters, so "DPUP" in the file is found as "dpup".
        // Only A to Z are changed.
        for (char &c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        button = SDL_GameControllerGetButtonFromString(text.c_str());
        if (button == SDL_CONTROLLER_BUTTON_INVALID)
            LogError("mirukaro.ini: [%s] %s = %s is no controller button; the default buttons are used",
                     row.section, KeyOf(row, action), text.c_str());
    }
    // An invalid button stands for the default buttons, here as in FileText, so an empty or
    // unknown name still has to be passed on.
    BindPadButton(action, button);
}

// Only stores what the file says, or the default; volume and language take effect afterwards in
// LoadPlayerSettings. The bindings are the exception, made as their lines are read.
void LoadRow(const SettingRow &row) {
    switch (row.kind) {
    case SETTING_NUMBER:
        *row.variable = GetSettingNumber(row.section, row.key, row.low, row.high, row.step, row.byDefault);
        break;
    case SETTING_CHOICE: {
        std::vector<const char *> values;
        for (int i = 0; i < ChoiceCount(row); ++i) values.push_back(row.choices[i].value);
        // The list handed over ends in a null pointer, as the choices' own list does. The answer
        // is a place in that list, which is what the variable keeps.
        values.push_back(nullptr);
        *row.variable = GetSettingChoice(row.section, row.key, values.data(), DefaultOf(row));
        break;
    }
    case SETTING_KEYS:
        for (int action = 0; action < keyActionCount; ++action) LoadKeys(row, static_cast<KeyAction>(action));
        break;
    case SETTING_BUTTON:
        for (int action = 0; action < keyActionCount; ++action) LoadButton(row, static_cast<KeyAction>(action));
        break;
    case SETTING_TEXT: {
        *row.text = HasSetting(row.section, row.key) ? GetSettingText(row.section, row.key) : TextDefault(row);
        // The stored text is fitted as typed text is, so a long or odd line in the file cannot
        // bring in what the menu would refuse. HasSetting above keeps an empty line apart from a
        // missing one: empty stays empty, missing takes the default.
        std::string kept = FitText(row, *row.text);
        if (kept != *row.text)
            LogError("mirukaro.ini: [%s] %s is longer than %d characters or holds control characters; \"%s\" is used",
                     row.section, row.key, row.high, kept.c_str());
        *row.text = kept;
        break;
    }
    case SETTING_DEED: break;
    }
}

// The keys that stand for an action, as SDL names them ("Up, W"), or none.
std::string KeysText(KeyAction action, bool english) {
    SDL_Keycode keys[maxBoundKeys];
    int count = BoundKeys(action, keys);
    // In English this is the word LoadKeys understands, so an action left without keys is written
    // and read back as such.
    if (count == 0) return english ? "none" : "なし";
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += SDL_GetKeyName(keys[i]);
    }
    return text;
}

// The setting as the file has it; empty for an action's default keys or buttons.
std::string FileText(const Item &item) {
    // The counterpart of LoadRow: what it gives must be readable there. A choice is therefore
    // written as its value ("whole"), not its number, and key names are in English whatever the
    // game's language.
    const SettingRow &row = *item.row;
    switch (row.kind) {
    case SETTING_NUMBER: return std::to_string(*row.variable);
    case SETTING_CHOICE: return row.choices[*row.variable].value;
    case SETTING_KEYS: return HasDefaultKey(item.action) ? "" : KeysText(item.action, true);
    case SETTING_BUTTON: {
        SDL_GameControllerButton button = BoundPadButton(item.action);
        return button == SDL_CONTROLLER_BUTTON_INVALID ? "" : SDL_GameControllerGetStringForButton(button);
    }
    case SETTING_TEXT: return *row.text;
    case SETTING_DEED: break;
    }
    return "";
}

// Notes the item's change for the file; KeepSettingChanges writes it.
void Save(const Item &item) {
    // Reads the setting's present state through FileText, so the variable, text or binding must be
    // changed before this is called.
    ChangeSetting(item.row->section, KeyOf(*item.row, item.action), FileText(item), item.row->help);
}

// Falls back to the first row so that there is a row to refer to; callers should pass the address
// of a variable that is in the table.
const SettingRow &RowOf(const int *variable) {
    for (const SettingRow &row : settingRows)
        if (row.variable == variable) return row;
    return settingRows[0];
}

void Step(const SettingRow &row, int direction) {
    if (row.kind != SETTING_NUMBER && row.kind != SETTING_CHOICE) return;  // a binding changes by a key alone
    int value = *row.variable;
    if (row.kind == SETTING_NUMBER) {
        value += row.step * direction;
        // A number stops at its limits: music at 100 stepped up would be 110, so it stays, and
        // nothing is applied or saved.
        if (value < row.low || value > row.high) return;
    } else {
        // A choice goes round. Adding the count keeps the sum from going negative: from 0 back by
        // one, with two choices, (0 - 1 + 2) % 2 gives 1.
        value = (value + direction + ChoiceCount(row)) % ChoiceCount(row);
    }
    *row.variable = value;
    ApplyChange(row.variable);
    Save({&row});
    KeepSettingChanges();
}

}  // namespace

int DefaultOf(const SettingRow &row) { return row.systemDefault ? row.systemDefault() : row.byDefault; }

std::string SettingsFilePath() {
    // The installed Linux game keeps it in the player's configuration folder,
    // which its launcher names; elsewhere it lies beside the records.
    const char *named = std::getenv("MIRUKARO_SETTINGS_FILE");
    // Only an absolute path is taken from the environment; an unset, empty or relative one falls
    // back to settingsFile.
    return named && named[0] == '/' ? named : settingsFile;
}

void LoadPlayerSettings() {
    // Changes are written off the frame loop, so a write still under way has to finish before the
    // file is read again.
    WaitForSettingWrites();
    LoadSettings(SettingsFilePath().c_str());
    // Must come before the rows: LoadKeys leaves an action without a line as it finds it, and the
    // lines that are there take their keys from these defaults.
    BindDefaultKeys();
    for (const SettingRow &row : settingRows) LoadRow(row);
    // LoadRow stored the numbers without going through ApplyChange, so volume and language are
    // applied here. The window's scaling is left to ApplyWindowSettings, which needs the renderer.
    ApplyVolume();
    SetLanguage(static_cast<Language>(playerSettings.language));
}

void ApplyWindowSettings() {
    // The window's scaling, set on the window's own target: set while the
    // back screen is the target, it would wait for the next resize.
    SDL_Texture *target = SDL_GetRenderTarget(sdl.renderer);
    SDL_SetRenderTarget(sdl.renderer, nullptr);
    SDL_RenderSetIntegerScale(sdl.renderer, playerSettings.wholeScale ? SDL_TRUE : SDL_FALSE);
    // Puts back the target that was set on entry, so that drawing under way goes on where it was.
    SDL_SetRenderTarget(sdl.renderer, target);
}

bool StartsFullscreen() { return playerSettings.fullscreen != 0; }

bool PausesOnFocusLoss() { return playerSettings.pauseOnFocusLoss != 0; }

// Goes through Step like the menu, so the key also sets the gain, logs the switch and has it
// saved. With two choices, one step forward flips between them.
void ToggleMute() { Step(RowOf(&playerSettings.mute), +1); }

// Valid item numbers run from 0 to one below this.
int SettingItemCount() {
    int count = 0;
    for (const SettingRow &row : settingRows) count += LinesOf(row);
    return count;
}

std::string SettingLabel(int item) {
    Item line = ItemAt(item);
    if (!line.row) return "";
    std::string label = Pick(line.row->japanese, line.row->english);
    if (!line.row->key) label += Pick(keyActions[line.action].japanese, keyActions[line.action].english);
    return label;
}

std::string SettingValue(int item) {
    Item line = ItemAt(item);
    if (!line.row) return "";
    const SettingRow &row = *line.row;
    switch (row.kind) {
    case SETTING_NUMBER: return std::to_string(*row.variable);
    case SETTING_CHOICE: return Pick(row.choices[*row.variable].japanese, row.choices[*row.variable].english);
    // Names the keys even when they are the defaults, where FileText would leave the line empty;
    // the player is to see what to press.
    case SETTING_KEYS: return KeysText(line.action, CurrentLanguage() == LANGUAGE_ENGLISH);
    case SETTING_BUTTON: return FileText(line);
    case SETTING_TEXT: return row.text->empty() ? Pick("なし", "none") : *row.text;
    case SETTING_DEED: return BoardClientOn() ? Pick("Return で消す", "Return to forget") : Pick("(オフ)", "(off)");
    }
    return "";
}

bool SettingItemIsKey(int item) {
    Item line = ItemAt(item);
    return line.row && line.row->kind == SETTING_KEYS;
}

bool SettingItemIsText(int item) {
    Item line = ItemAt(item);
    return line.row && line.row->kind == SETTING_TEXT;
}

bool SettingItemIsDeed(int item) {
    Item line = ItemAt(item);
    return line.row && line.row->kind == SETTING_DEED;
}

// Counted in characters, as FitText counts them; 0 for a line that is no text.
int SettingTextLength(int item) {
    Item line = ItemAt(item);
    return line.row && line.row->kind == SETTING_TEXT ? line.row->high : 0;
}

std::string SettingText(int item) {
    Item line = ItemAt(item);
    return line.row && line.row->kind == SETTING_TEXT ? *line.row->text : "";
}

void SetSettingText(int item, const std::string &text) {
    Item line = ItemAt(item);
    if (!line.row || line.row->kind != SETTING_TEXT) return;
    *line.row->text = FitText(*line.row, text);
    LogMessage("[%s] %s = %s", line.row->section, line.row->key, line.row->text->c_str());
    Save(line);
    KeepSettingChanges();
}

void ChangeTextSetting(const std::string *text, const std::string &value) {
    // Finds the row by the address of its text, so other code can change a text without knowing
    // its item number. The numbers stay within the count, so ItemAt gives a row each time.
    for (int item = 0; item < SettingItemCount(); ++item)
        if (ItemAt(item).row->text == text) SetSettingText(item, value);
}

void DoSettingDeed(int item) {
    Item line = ItemAt(item);
    if (!line.row || line.row->kind != SETTING_DEED) return;
    LogMessage("%s", line.row->english);
    line.row->deed();
}

bool SettingItemInPage(int item) {
    Item line = ItemAt(item);
    // The action's flag is looked up only for a row without a key, since a keyed row's action is
    // keyActionCount and no index. A row shown in the menu alone is not in the page.
    bool actionInPage = line.row && (line.row->key || keyActions[line.action].inPage);
    return line.row && line.row->shown == SHOWN_EVERYWHERE && actionInPage;
}

void StepSetting(int item, int direction) {
    Item line = ItemAt(item);
    // Only the sign counts, and 0 steps forward, so a caller cannot skip over values with a larger
    // number.
    if (line.row) Step(*line.row, direction < 0 ? -1 : 1);
}

std::string BindSettingKey(int item, SDL_Keycode key) {
    Item line = ItemAt(item);
    if (!line.row || line.row->kind != SETTING_KEYS) return "";
    // SDLK_UNKNOWN asks for the action's default key.
    if (key == SDLK_UNKNOWN) key = keyActions[line.action].defaultKey;
    // Every action's line as it was, so that each one the binding changed is written.
    std::string before[keyActionCount];
    for (int action = 0; action < keyActionCount; ++action)
        before[action] = FileText({line.row, static_cast<KeyAction>(action)});
    // Binding may take the key from another action. Then two lines differ from before, and both
    // are saved below; saving the chosen action alone would leave the other's old key in the file.
    BindOutcome outcome = BindKeys(line.action, &key, 1);
    for (int action = 0; action < keyActionCount; ++action) {
        Item each{line.row, static_cast<KeyAction>(action)};
        if (FileText(each) != before[action]) Save(each);
    }
    KeepSettingChanges();
    // The player gets the note in the game's language, while the log has it in English.
    std::string note = BindNote(outcome, CurrentLanguage() == LANGUAGE_ENGLISH);
    if (!note.empty())
        LogMessage("key %s for %s: %s", SDL_GetKeyName(key), keyActions[line.action].name, BindNote(outcome, true).c_str());
    return note;
}

// A change sent from outside the frame loop (the browser page's panel): an
// SDL user event, so that it is applied, and written, within a pass.
namespace {
// The kinds decide what data2 holds: a direction, a key code, a pointer to text, or nothing of use
// for a deed.
constexpr Sint32 settingStepped = 1, settingBound = 2, settingTyped = 3, settingDone = 4;

void PushSettingEvent(Sint32 kind, int item, intptr_t value) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = kind;
    // The numbers travel in the event's pointer fields, widened to intptr_t first, and
    // HandleSettingEvent turns them back the same way. SDL copies the event into its queue, so a
    // local one will do.
    event.user.data1 = reinterpret_cast<void *>(static_cast<intptr_t>(item));
    event.user.data2 = reinterpret_cast<void *>(value);
    SDL_PushEvent(&event);
}
}  // namespace

void PushSettingStep(int item, int direction) { PushSettingEvent(settingStepped, item, direction < 0 ? -1 : 1); }

void PushSettingKey(int item, SDL_Keycode key) { PushSettingEvent(settingBound, item, key); }

// The text goes with the event, in a copy HandleSettingEvent frees.
void PushSettingText(int item, const std::string &text) {
    // The caller's string may be gone when the event is handled, hence the copy. It comes from
    // SDL's allocator because SDL_free gives it back.
    PushSettingEvent(settingTyped, item, reinterpret_cast<intptr_t>(SDL_strdup(text.c_str())));
}

void PushSettingDeed(int item) { PushSettingEvent(settingDone, item, 0); }

void HandleSettingEvent(const SDL_UserEvent &event) {
    int item = static_cast<int>(reinterpret_cast<intptr_t>(event.data1));
    intptr_t value = reinterpret_cast<intptr_t>(event.data2);
    // Typed text is dealt with before the range check below, because its copy must be freed even
    // when the item number is out of range. A null pointer, from a copy that failed, changes
    // nothing.
    if (event.code == settingTyped) {
        char *text = reinterpret_cast<char *>(value);
        if (item >= 0 && item < SettingItemCount() && text) SetSettingText(item, text);
        SDL_free(text);
        return;
    }
    // The item number comes from outside the frame loop, so it is checked here before it is acted
    // on.
    if (item < 0 || item >= SettingItemCount()) return;
    if (event.code == settingStepped) StepSetting(item, value < 0 ? -1 : 1);
    if (event.code == settingBound) BindSettingKey(item, static_cast<SDL_Keycode>(value));
    if (event.code == settingDone) DoSettingDeed(item);
}
