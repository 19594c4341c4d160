// The player's settings and their F1 menu, shared between the units of the
// SDL backend; not part of the platform API.
#pragma once

#include <SDL.h>

#include <string>

// The player's settings (sdl_settings.cpp), from mirukaro.ini: read once the
// log is open; the window's part applied once the renderer is made.
void LoadPlayerSettings();
void ApplyWindowSettings();
bool StartsFullscreen();
bool PausesOnFocusLoss();
void ToggleMute();  // M, from any screen
// The settings as the overlay menu shows them, one item a line.
enum SettingItem {
    SETTING_MUSIC,
    SETTING_MUTE,
    SETTING_LANGUAGE,
    SETTING_FULLSCREEN,
    SETTING_SCALE,
    SETTING_PAUSE,
    SETTING_KEY_FIRST,  // then one item a key action
    settingItemCount = SETTING_KEY_FIRST + 8
};
const char *SettingLabel(int item);
std::string SettingValue(int item);
// Left (-1) or Right (+1) on an item; applied and written at once.
void StepSetting(int item, int direction);
// The key SDL names so ("W", "Space", "Up"), its letters small as SDL's key
// codes are; SDLK_UNKNOWN for none.
SDL_Keycode KeyFromName(const char *name);
// A key item bound to key alone; SDLK_UNKNOWN gives it its key of old again.
void BindSettingKey(int item, SDL_Keycode key);
// The same, asked from outside the frame loop (the browser page): queued as
// an SDL user event that HandleSettingEvent applies within the next pass.
void PushSettingStep(int item, int direction);
void PushSettingKey(int item, SDL_Keycode key);
void HandleSettingEvent(const SDL_UserEvent &event);

// The settings menu (sdl_settings_menu.cpp), opened with F1 over the paused
// game: while it is open the frame loop stands still as in a pause, the keys
// go to the menu, and DrawOverlay draws it.
bool MenuOpen();
void OpenMenu();
// A key pressed while the menu is open; true when the picture is to be shown again.
bool HandleMenuKey(const SDL_KeyboardEvent &key);
void DrawMenu();
