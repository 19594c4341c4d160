// The player's settings as the SDL backend applies them: the music's volume
// and mute (M, anywhere), the window's fullscreen and scaling at start, and
// whether losing the focus pauses. Defaults are the game as it always was.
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
