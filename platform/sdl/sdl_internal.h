// The player's settings, their menu and the keyboard, for the SDL backend's
// units; not part of the platform API. Until they have headers of their own,
// this one declares them and brings in what their units use. Every other
// concern of the backend has its own header (sdl_state.h, sdl_images.h, ...).
#pragma once

#include <SDL.h>

#include <string>

#include "sdl_gamepad.h"
#include "sdl_overlay.h"
#include "sdl_state.h"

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

// Keyboard (sdl_keyboard.cpp): fills the 256 scan-code bytes from SDL's keyboard state.
void ReadMappedKeys(unsigned char keys[256]);
// Called for every key press the event pump sees, before the next read.
void NoteKeyPressed(SDL_Scancode scancode);
// The game's actions the player may bind keys to, in the settings' order.
enum KeyAction {
    KEY_ACTION_UP,
    KEY_ACTION_DOWN,
    KEY_ACTION_LEFT,
    KEY_ACTION_RIGHT,
    KEY_ACTION_START,
    KEY_ACTION_ERASE,
    KEY_ACTION_YES,
    KEY_ACTION_NO,
    keyActionCount
};
constexpr int maxBoundKeys = 2;
// Binds up to two keys (by label) to an action; none gives the action its key of old.
void BindKeys(KeyAction action, const SDL_Keycode *keys, int count);
// Forgets the keys tapped since the last read: the menu's keys are not the game's.
void ForgetTappedKeys();
// The game's key of an action.
int KeyCodeOfAction(KeyAction action);
// Binds a controller button to an action (sdl_gamepad.cpp); INVALID gives it the buttons of old.
void BindPadButton(KeyAction action, SDL_GameControllerButton button);
// The menu's key for a controller button (the D-pad, A to choose, B or Back to leave); SDLK_UNKNOWN for none.
SDL_Keycode MenuKeyOfButton(Uint8 button);
