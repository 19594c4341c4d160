// The player's settings as the SDL backend applies them: the music's volume
// and mute (M, anywhere), the keys, the language, the window's fullscreen and
// scaling at start, and whether losing the focus pauses. Defaults are the game
// as it always was. The overlay menu (sdl_settings_menu.cpp) changes them here.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "language.h"
#include "platform.h"
#include "sdl_internal.h"
#include "sdl_keyboard.h"
#include "sdl_settings.h"
#include "settings.h"
#include "sound_mixer.h"

namespace {

struct PlayerSettings {
    int music = 100;
    bool mute = false;
    Language language = LANGUAGE_JAPANESE;
    bool fullscreen = false;
    bool wholeScale = false;
    bool pauseOnFocusLoss = true;
    SDL_Keycode keys[keyActionCount][maxBoundKeys] = {};
    int keyCounts[keyActionCount] = {};  // 0: the key of old
};
PlayerSettings player;
static_assert(settingItemCount == SETTING_KEY_FIRST + keyActionCount, "one menu item a key action");

const char *const actionNames[keyActionCount] = {"up", "down", "left", "right", "start", "erase", "yes", "no"};
// The keys of old, as their names are shown.
const char *const oldKeyNames[keyActionCount] = {"Up", "Down", "Left", "Right", "Return", "A", "Y", "N"};

const struct {
    const char *japanese, *english;
} itemLabels[settingItemCount] = {
    {"音楽の音量", "Music volume"},
    {"消音 (M)", "Mute (M)"},
    {"言語", "Language"},
    {"全画面で始める", "Start in fullscreen"},
    {"拡大", "Scaling"},
    {"背面で一時停止", "Pause when inactive"},
    {"キー: 上", "Key: up"},
    {"キー: 下", "Key: down"},
    {"キー: 左", "Key: left"},
    {"キー: 右", "Key: right"},
    {"キー: 開始", "Key: start"},
    {"キー: 消去", "Key: erase"},
    {"キー: はい", "Key: yes"},
    {"キー: いいえ", "Key: no"},
};

const char *SwitchText(bool on) { return on ? "true" : "false"; }

void ApplyVolume() { MixerSetGain(player.mute ? 0.0f : static_cast<float>(player.music) / 100.0f); }

void ApplyKeys(int action) { BindKeys(static_cast<KeyAction>(action), player.keys[action], player.keyCounts[action]); }

// [keys] ACTION = up to two SDL key names, comma-separated ("Up, W").
void LoadKeyBindings() {
    for (int action = 0; action < keyActionCount; ++action) {
        player.keyCounts[action] = 0;
        std::vector<std::string> names = GetSettingList("keys", actionNames[action]);
        bool sound = names.size() <= maxBoundKeys;
        for (size_t i = 0; sound && i < names.size(); ++i) {
            player.keys[action][i] = KeyFromName(names[i].c_str());
            sound = player.keys[action][i] != SDLK_UNKNOWN;
        }
        if (sound) {
            player.keyCounts[action] = static_cast<int>(names.size());
        } else {
            LogError("mirukaro.ini: [keys] %s = %s is not up to two key names; the key of old is used",
                     actionNames[action], GetSettingText("keys", actionNames[action]).c_str());
        }
        ApplyKeys(action);
    }
}

// [pad] ACTION = one SDL controller button name ("dpup", "a", "back").
void LoadPadBindings() {
    for (int action = 0; action < keyActionCount; ++action) {
        std::string text = GetSettingText("pad", actionNames[action]);
        SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
        if (!text.empty()) {
            for (char &c : text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            button = SDL_GameControllerGetButtonFromString(text.c_str());
            if (button == SDL_CONTROLLER_BUTTON_INVALID)
                LogError("mirukaro.ini: [pad] %s = %s is no controller button; the buttons of old are used",
                         actionNames[action], text.c_str());
        }
        BindPadButton(static_cast<KeyAction>(action), button);
    }
}

std::string KeysText(int action) {
    if (player.keyCounts[action] == 0) return oldKeyNames[action];
    std::string text;
    for (int i = 0; i < player.keyCounts[action]; ++i) {
        if (i > 0) text += ", ";
        text += SDL_GetKeyName(player.keys[action][i]);
    }
    return text;
}

void SaveKeys(int action) {
    ChangeSetting("keys", actionNames[action], player.keyCounts[action] ? KeysText(action) : "",
                  "Up to two SDL key names, comma-separated; empty for the key of old.");
}

}  // namespace

SDL_Keycode KeyFromName(const char *name) {
    SDL_Keycode key = name && *name ? SDL_GetKeyFromName(name) : SDLK_UNKNOWN;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';  // a letter's key code is its small letter
    return key;
}

void LoadPlayerSettings() {
    // The installed Linux game keeps it in the player's configuration folder,
    // which its launcher names; elsewhere it lies beside the records.
    const char *named = std::getenv("MIRUKARO_SETTINGS_FILE");
    LoadSettings(named && named[0] == '/' ? named : settingsFile);
    static const char *const scales[] = {"fit", "whole", nullptr};
    static const char *const languages[] = {"ja", "en", nullptr};
    player.music = GetSettingNumber("sound", "music", 0, 100, 10, 100);
    player.mute = GetSettingSwitch("sound", "mute", false);
    player.language = GetSettingChoice("game", "language", languages, 0) == 1 ? LANGUAGE_ENGLISH : LANGUAGE_JAPANESE;
    player.fullscreen = GetSettingSwitch("window", "fullscreen", false);
    player.wholeScale = GetSettingChoice("window", "scale", scales, 0) == 1;
    player.pauseOnFocusLoss = GetSettingSwitch("window", "pause_on_focus_loss", true);
    ApplyVolume();
    SetLanguage(player.language);
    LoadKeyBindings();
    LoadPadBindings();
}

void ApplyWindowSettings() { SDL_RenderSetIntegerScale(sdl.renderer, player.wholeScale ? SDL_TRUE : SDL_FALSE); }

bool StartsFullscreen() { return player.fullscreen; }

bool PausesOnFocusLoss() { return player.pauseOnFocusLoss; }

void ToggleMute() {
    player.mute = !player.mute;
    ApplyVolume();
    LogMessage("music %s", player.mute ? "muted" : "unmuted");
    ChangeSetting("sound", "mute", SwitchText(player.mute), "Music off (true) or on (false); M switches it.");
}

const char *SettingLabel(int item) { return Pick(itemLabels[item].japanese, itemLabels[item].english); }

std::string SettingValue(int item) {
    switch (item) {
    case SETTING_MUSIC: return std::to_string(player.music);
    case SETTING_MUTE: return Pick(player.mute ? "オン" : "オフ", player.mute ? "on" : "off");
    case SETTING_LANGUAGE: return player.language == LANGUAGE_ENGLISH ? "English" : "日本語";
    case SETTING_FULLSCREEN: return Pick(player.fullscreen ? "はい" : "いいえ", player.fullscreen ? "yes" : "no");
    case SETTING_SCALE:
        return Pick(player.wholeScale ? "整数倍" : "合わせる", player.wholeScale ? "whole" : "fit");
    case SETTING_PAUSE:
        return Pick(player.pauseOnFocusLoss ? "はい" : "いいえ", player.pauseOnFocusLoss ? "yes" : "no");
    default: return KeysText(item - SETTING_KEY_FIRST);
    }
}

void StepSetting(int item, int direction) {
    switch (item) {
    case SETTING_MUSIC: {
        int music = player.music + 10 * direction;
        if (music < 0 || music > 100) return;
        player.music = music;
        ApplyVolume();
        ChangeSetting("sound", "music", std::to_string(music), "The music's volume, 0 to 100 in steps of 10.");
        break;
    }
    case SETTING_MUTE: ToggleMute(); break;
    case SETTING_LANGUAGE:
        player.language = player.language == LANGUAGE_ENGLISH ? LANGUAGE_JAPANESE : LANGUAGE_ENGLISH;
        SetLanguage(player.language);
        ForgetOverlayTextures();
        ChangeSetting("game", "language", player.language == LANGUAGE_ENGLISH ? "en" : "ja",
                      "ja or en: the language of the erase question and of this menu.");
        break;
    case SETTING_FULLSCREEN:
        player.fullscreen = !player.fullscreen;
        ChangeSetting("window", "fullscreen", SwitchText(player.fullscreen), "Start in fullscreen: true or false.");
        break;
    case SETTING_SCALE:
        player.wholeScale = !player.wholeScale;
        ApplyWindowSettings();
        ChangeSetting("window", "scale", player.wholeScale ? "whole" : "fit",
                      "fit: as large as the window allows; whole: whole-number scales only.");
        break;
    case SETTING_PAUSE:
        player.pauseOnFocusLoss = !player.pauseOnFocusLoss;
        ChangeSetting("window", "pause_on_focus_loss", SwitchText(player.pauseOnFocusLoss),
                      "Pause when the window loses the focus: true or false.");
        break;
    default: break;
    }
}

void BindSettingKey(int item, SDL_Keycode key) {
    int action = item - SETTING_KEY_FIRST;
    if (action < 0 || action >= keyActionCount) return;
    player.keyCounts[action] = key == SDLK_UNKNOWN ? 0 : 1;
    player.keys[action][0] = key;
    ApplyKeys(action);
    SaveKeys(action);
}

// A change sent from outside the frame loop (the browser page's panel): an
// SDL user event, so that it is applied, and written, within a pass.
namespace {
constexpr Sint32 settingStepped = 1, settingBound = 2;

void PushSettingEvent(Sint32 kind, int item, intptr_t value) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = kind;
    event.user.data1 = reinterpret_cast<void *>(static_cast<intptr_t>(item));
    event.user.data2 = reinterpret_cast<void *>(value);
    SDL_PushEvent(&event);
}
}  // namespace

void PushSettingStep(int item, int direction) { PushSettingEvent(settingStepped, item, direction < 0 ? -1 : 1); }

void PushSettingKey(int item, SDL_Keycode key) { PushSettingEvent(settingBound, item, key); }

void HandleSettingEvent(const SDL_UserEvent &event) {
    int item = static_cast<int>(reinterpret_cast<intptr_t>(event.data1));
    intptr_t value = reinterpret_cast<intptr_t>(event.data2);
    if (item < 0 || item >= settingItemCount) return;
    if (event.code == settingStepped) StepSetting(item, value < 0 ? -1 : 1);
    if (event.code == settingBound) BindSettingKey(item, static_cast<SDL_Keycode>(value));
}
