// The keyboard, the actions a player may bind and the player's bindings of
// keys and controller buttons to them, shared between the units of the SDL
// backend; not part of the platform API.
#pragma once

#include <SDL.h>

// ---- The keyboard (sdl_keyboard.cpp) -------------------------------------------

// Fills the 256 scan-code bytes from SDL's keyboard state.
void ReadMappedKeys(unsigned char keys[256]);
// Called for every key press the event pump sees, with the modifiers held
// then, before the next read: a tap that comes and goes between two reads
// still counts, and a Return pressed with Alt (the fullscreen chord) is never
// Return while it is held, however soon Alt is let go.
void NoteKeyPressed(SDL_Scancode scancode, Uint16 modifiers);
// The keys held now are the menu's that closed it: none of them reaches the
// game until it is let go, and the taps since the last read are forgotten.
void SwallowHeldKeys();
// The key SDL names so ("W", "Space", "Up"), its letters small as SDL's key
// codes are; SDLK_UNKNOWN for none.
SDL_Keycode KeyFromName(const char *name);
// Whether a key may stand alone for an action: a modifier (Shift, Ctrl, Alt,
// the system's keys, AltGr) goes with other keys and may not.
bool CanStandAlone(SDL_Keycode key);

// ---- The actions and their bindings (sdl_keyboard.cpp) --------------------------

// The actions the player may bind keys and buttons to, one row each of
// keyActions, in the settings' order: the game's, whose scan code the game
// reads, then the platform's own, which the backend does itself.
enum KeyAction {
    KEY_ACTION_UP,
    KEY_ACTION_DOWN,
    KEY_ACTION_LEFT,
    KEY_ACTION_RIGHT,
    KEY_ACTION_START,
    KEY_ACTION_ERASE,
    KEY_ACTION_YES,
    KEY_ACTION_NO,
    KEY_ACTION_WATCH,
    KEY_ACTION_BOARD,
    KEY_ACTION_MUTE,
    KEY_ACTION_MENU,
    KEY_ACTION_FULLSCREEN,
    KEY_ACTION_SCREENSHOT,
    keyActionCount
};
constexpr int maxBoundKeys = 2;
constexpr int noGameCode = -1;  // a platform action's code: the game never sees it

// An action: its name (its key in mirukaro.ini's [keys] and [pad]), the
// game's scan code it holds (key_codes.h) or noGameCode, its default key,
// whether it may never be left without a key (the arrows and start), whether
// the browser's panel shows it (the page has its own fullscreen and no
// screenshots), and its label in the menu. The default key gives the code by
// the key's place (a letter by its label); the controller gives it by the
// controller map's buttons for the code (gamepad_map.h).
struct KeyActionRow {
    const char *name;
    int code;
    SDL_Keycode defaultKey;
    bool alwaysBound;
    bool inPage;
    const char *japanese, *english;
};
extern const KeyActionRow keyActions[keyActionCount];

// The player's bindings, one an action: each key stands for one action
// alone, and stands for it alone. Every action starts with its default key.
void BindDefaultKeys();
// Why a binding was refused.
enum BindRefusal {
    BIND_DONE,
    BIND_MODIFIER,   // key cannot stand alone (CanStandAlone)
    BIND_NO_KEY,     // an action that is always bound was given none
    BIND_LAST_KEY,   // key is other's only key, and nothing is left to give it
};
// A key taken from the action that had it.
struct KeyTaken {
    SDL_Keycode key;
    KeyAction from;
};
struct BindOutcome {
    BindRefusal refusal = BIND_DONE;
    SDL_Keycode key = SDLK_UNKNOWN;         // the key refused
    KeyAction other = keyActionCount;       // BIND_LAST_KEY: the action it would leave without a key
    int takenCount = 0;
    KeyTaken taken[maxBoundKeys];
};
// Binds count keys (none for count 0) to action. A key another action had is
// taken from it; an always-bound action left with none gets the keys action
// had before (the two swap), else its default key where that is free, else
// the binding is refused. A refused binding changes nothing.
BindOutcome BindKeys(KeyAction action, const SDL_Keycode *keys, int count);
// The keys bound to action now; 0 for none.
int BoundKeys(KeyAction action, SDL_Keycode keys[maxBoundKeys]);
// Whether action has its default key, alone.
bool HasDefaultKey(KeyAction action);
// The action key is bound to; keyActionCount for none.
KeyAction ActionOfKey(SDL_Keycode key);

// The controller's buttons: SDL_CONTROLLER_BUTTON_INVALID gives an action its
// default buttons; a button bound gives that action alone.
void BindPadButton(KeyAction action, SDL_GameControllerButton button);
SDL_GameControllerButton BoundPadButton(KeyAction action);

// The menu's key for a controller button (the D-pad, A to choose, B or Back
// to leave); SDLK_UNKNOWN for none (sdl_gamepad.cpp).
SDL_Keycode MenuKeyOfButton(Uint8 button);
// The platform's action a controller button is bound to; keyActionCount for
// none (sdl_gamepad.cpp).
KeyAction PlatformActionOfButton(Uint8 button);
