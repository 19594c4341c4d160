// The keyboard, the game's actions and the player's bindings of keys and
// controller buttons to them, shared between the units of the SDL backend;
// not part of the platform API.
#pragma once

#include <SDL.h>

// Keyboard (sdl_keyboard.cpp): fills the 256 scan-code bytes from SDL's keyboard state.
void ReadMappedKeys(unsigned char keys[256]);
// Called for every key press the event pump sees, before the next read.
void NoteKeyPressed(SDL_Scancode scancode);
// Forgets the keys tapped since the last read: the menu's keys are not the game's.
void ForgetTappedKeys();
// The key SDL names so ("W", "Space", "Up"), its letters small as SDL's key
// codes are; SDLK_UNKNOWN for none.
SDL_Keycode KeyFromName(const char *name);

// The game's actions the player may bind keys and buttons to, one row each
// of keyActions, in the settings' order.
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

// An action: its name (its key in mirukaro.ini's [keys] and [pad]), the
// game's scan code it holds (key_codes.h), its default key, and its label in
// the menu. Unbound, the keyboard gives the code by the key's place (a
// letter by its label), and the controller by the controller map's buttons
// for the code (gamepad_map.h); the default key is the one that gives it.
struct KeyActionRow {
    const char *name;
    unsigned char code;
    SDL_Keycode defaultKey;
    const char *japanese, *english;
};
extern const KeyActionRow keyActions[keyActionCount];

// The player's bindings, one an action (sdl_keyboard.cpp): the keys bound
// (by label) and the button bound stand for that action alone, and are no
// other action's. Binding no key gives the action its default key again;
// binding SDL_CONTROLLER_BUTTON_INVALID its default buttons.
void BindKeys(KeyAction action, const SDL_Keycode *keys, int count);
// The keys bound to action; 0 when it has its default key.
int BoundKeys(KeyAction action, SDL_Keycode keys[maxBoundKeys]);
void BindPadButton(KeyAction action, SDL_GameControllerButton button);
SDL_GameControllerButton BoundPadButton(KeyAction action);

// The menu's key for a controller button (the D-pad, A to choose, B or Back
// to leave); SDLK_UNKNOWN for none (sdl_gamepad.cpp).
SDL_Keycode MenuKeyOfButton(Uint8 button);
