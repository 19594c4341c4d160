// The player's settings as the SDL backend applies them: the music's volume
// and mute (M, anywhere), the window's fullscreen and scaling at start, and
// whether losing the focus pauses. Defaults are the game as it always was.
#include <string>

#include "platform.h"
#include "sdl_internal.h"
#include "settings.h"
#include "sound_mixer.h"

namespace {

struct PlayerSettings {
    int music = 100;
    bool mute = false;
    bool fullscreen = false;
    bool wholeScale = false;
    bool pauseOnFocusLoss = true;
};
PlayerSettings player;

const char *const actionNames[keyActionCount] = {"up", "down", "left", "right", "start", "erase", "yes", "no"};

// [keys] ACTION = up to two SDL key names, comma-separated ("Up, W").
void LoadKeyBindings() {
    for (int action = 0; action < keyActionCount; ++action) {
        std::string text = GetSettingText("keys", actionNames[action]);
        if (text.empty()) continue;
        SDL_Keycode keys[maxBoundKeys];
        int count = 0;
        bool sound = true;
        size_t start = 0;
        while (sound && start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            std::string name = text.substr(start, comma - start);
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            SDL_Keycode key = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
            if (key >= 'A' && key <= 'Z') key += 'a' - 'A';  // a letter's key code is its small letter
            if (key == SDLK_UNKNOWN || count == maxBoundKeys) sound = false;
            else keys[count++] = key;
            start = comma + 1;
        }
        if (sound && count > 0) {
            BindKeys(static_cast<KeyAction>(action), keys, count);
        } else {
            BindKeys(static_cast<KeyAction>(action), nullptr, 0);
            LogError("mirukaro.ini: [keys] %s = %s is not up to two key names; the key of old is used",
                     actionNames[action], text.c_str());
        }
    }
}

void ApplyVolume() { MixerSetGain(player.mute ? 0.0f : static_cast<float>(player.music) / 100.0f); }

}  // namespace

void LoadPlayerSettings() {
    LoadSettings();
    static const char *const scales[] = {"fit", "whole", nullptr};
    player.music = GetSettingNumber("sound", "music", 0, 100, 10, 100);
    player.mute = GetSettingSwitch("sound", "mute", false);
    player.fullscreen = GetSettingSwitch("window", "fullscreen", false);
    player.wholeScale = GetSettingChoice("window", "scale", scales, 0) == 1;
    player.pauseOnFocusLoss = GetSettingSwitch("window", "pause_on_focus_loss", true);
    ApplyVolume();
    LoadKeyBindings();
}

void ApplyWindowSettings() {
    if (player.wholeScale) SDL_RenderSetIntegerScale(sdl.renderer, SDL_TRUE);
}

bool StartsFullscreen() { return player.fullscreen; }

bool PausesOnFocusLoss() { return player.pauseOnFocusLoss; }

void ToggleMute() {
    player.mute = !player.mute;
    ApplyVolume();
    LogMessage("music %s", player.mute ? "muted" : "unmuted");
    ChangeSetting("sound", "mute", player.mute ? "true" : "false", "Music off (true) or on (false); M switches it.");
}
