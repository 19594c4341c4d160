// The keyboard, the game's actions and the player's bindings of keys and
// controller buttons to them, shared between the units of the SDL backend;
// not part of the platform API.
#pragma once

#include <SDL.h>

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
