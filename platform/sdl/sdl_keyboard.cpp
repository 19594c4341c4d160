// SDL's keyboard state in the game's scan codes (the DirectInput numbering of
// a standard PC keyboard), and the actions the player binds keys to. The
// letters follow the labels of the player's layout (the game and its texts
// name them: A, Y, N, W); every other key, the arrows and Return among them,
// is read by its position.
#include <algorithm>

#include "key_codes.h"
#include "sdl_keyboard.h"

namespace {

// Turns the keys held or tapped since the last read into 256 bytes indexed by the game's scan
// codes, and keeps the table of which keys stand for which action. The event side calls
// NoteKeyPressed and SwallowHeldKeys, which only mark tapped and withheld; ReadMappedKeys combines
// those marks with SDL's live state, applies the bindings and then clears what has been used up.
// BindDefaultKeys has to run before the first read, and BindKeys then changes the bindings as a
// whole or not at all. The 26 codes here stand in alphabetical order, because they are indexed by
// key - SDLK_a.
const unsigned char letterCodes[26] = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
};

// Keys pressed since the last read: a tap that came and went between two
// passes still counts as held for one pass.
bool tapped[SDL_NUM_SCANCODES];
// Keys that give the game nothing until they are let go: Return pressed with
// Alt (the fullscreen chord), and the keys held when the menu closed.
bool withheld[SDL_NUM_SCANCODES];

// Pairs a key's position with the game's code for it. A letter's row counts only where the layout
// has no Latin label at that position; otherwise letterCodes decides.
struct KeyMapping {
    SDL_Scancode sdl;
    // Used as an index into the 256 bytes of ReadMappedKeys, which an unsigned char cannot
    // overrun.
    unsigned char code;
};

// Searched from the front by NaturalCode and walked whole on every read. A key without a row gives
// the game nothing by itself, though it can still be bound to an action.
const KeyMapping keyMappings[] = {
    {SDL_SCANCODE_ESCAPE, KEY_ESCAPE}, {SDL_SCANCODE_1, KEY_1}, {SDL_SCANCODE_2, KEY_2},
    {SDL_SCANCODE_3, KEY_3}, {SDL_SCANCODE_4, KEY_4}, {SDL_SCANCODE_5, KEY_5},
    {SDL_SCANCODE_6, KEY_6}, {SDL_SCANCODE_7, KEY_7}, {SDL_SCANCODE_8, KEY_8},
    {SDL_SCANCODE_9, KEY_9}, {SDL_SCANCODE_0, KEY_0}, {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_EQUALS, KEY_EQUALS}, {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE}, {SDL_SCANCODE_TAB, KEY_TAB},
    {SDL_SCANCODE_Q, KEY_Q}, {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_E, KEY_E},
    {SDL_SCANCODE_R, KEY_R}, {SDL_SCANCODE_T, KEY_T}, {SDL_SCANCODE_Y, KEY_Y},
    {SDL_SCANCODE_U, KEY_U}, {SDL_SCANCODE_I, KEY_I}, {SDL_SCANCODE_O, KEY_O},
    {SDL_SCANCODE_P, KEY_P}, {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACKET}, {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACKET},
    {SDL_SCANCODE_RETURN, KEY_RETURN}, {SDL_SCANCODE_LCTRL, KEY_LEFTCONTROL}, {SDL_SCANCODE_A, KEY_A},
    {SDL_SCANCODE_S, KEY_S}, {SDL_SCANCODE_D, KEY_D}, {SDL_SCANCODE_F, KEY_F},
    {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H}, {SDL_SCANCODE_J, KEY_J},
    {SDL_SCANCODE_K, KEY_K}, {SDL_SCANCODE_L, KEY_L}, {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE}, {SDL_SCANCODE_GRAVE, KEY_GRAVE}, {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT},
    {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH}, {SDL_SCANCODE_Z, KEY_Z}, {SDL_SCANCODE_X, KEY_X},
    {SDL_SCANCODE_C, KEY_C}, {SDL_SCANCODE_V, KEY_V}, {SDL_SCANCODE_B, KEY_B},
    {SDL_SCANCODE_N, KEY_N}, {SDL_SCANCODE_M, KEY_M}, {SDL_SCANCODE_COMMA, KEY_COMMA},
    {SDL_SCANCODE_PERIOD, KEY_PERIOD}, {SDL_SCANCODE_SLASH, KEY_SLASH}, {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, KEY_KEYPADMULTIPLY}, {SDL_SCANCODE_LALT, KEY_LEFTALT}, {SDL_SCANCODE_SPACE, KEY_SPACE},
    {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK}, {SDL_SCANCODE_F1, KEY_F1}, {SDL_SCANCODE_F2, KEY_F2},
    {SDL_SCANCODE_F3, KEY_F3}, {SDL_SCANCODE_F4, KEY_F4}, {SDL_SCANCODE_F5, KEY_F5},
    {SDL_SCANCODE_F6, KEY_F6}, {SDL_SCANCODE_F7, KEY_F7}, {SDL_SCANCODE_F8, KEY_F8},
    {SDL_SCANCODE_F9, KEY_F9}, {SDL_SCANCODE_F10, KEY_F10}, {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK}, {SDL_SCANCODE_KP_7, KEY_KEYPAD7}, {SDL_SCANCODE_KP_8, KEY_KEYPAD8},
    {SDL_SCANCODE_KP_9, KEY_KEYPAD9}, {SDL_SCANCODE_KP_MINUS, KEY_KEYPADMINUS}, {SDL_SCANCODE_KP_4, KEY_KEYPAD4},
    {SDL_SCANCODE_KP_5, KEY_KEYPAD5}, {SDL_SCANCODE_KP_6, KEY_KEYPAD6}, {SDL_SCANCODE_KP_PLUS, KEY_KEYPADPLUS},
    {SDL_SCANCODE_KP_1, KEY_KEYPAD1}, {SDL_SCANCODE_KP_2, KEY_KEYPAD2}, {SDL_SCANCODE_KP_3, KEY_KEYPAD3},
    {SDL_SCANCODE_KP_0, KEY_KEYPAD0}, {SDL_SCANCODE_KP_PERIOD, KEY_KEYPADPERIOD}, {SDL_SCANCODE_NONUSBACKSLASH, KEY_EXTRABACKSLASH},
    {SDL_SCANCODE_F11, KEY_F11}, {SDL_SCANCODE_F12, KEY_F12}, {SDL_SCANCODE_F13, KEY_F13},
    {SDL_SCANCODE_F14, KEY_F14}, {SDL_SCANCODE_F15, KEY_F15}, {SDL_SCANCODE_INTERNATIONAL2, KEY_KANA},
    {SDL_SCANCODE_INTERNATIONAL1, KEY_RO}, {SDL_SCANCODE_INTERNATIONAL4, KEY_HENKAN},
    {SDL_SCANCODE_INTERNATIONAL5, KEY_MUHENKAN}, {SDL_SCANCODE_INTERNATIONAL3, KEY_YEN},
    {SDL_SCANCODE_KP_EQUALS, KEY_KEYPADEQUALS}, {SDL_SCANCODE_AUDIOPREV, KEY_PREVIOUSTRACK},
    {SDL_SCANCODE_AUDIONEXT, KEY_NEXTTRACK}, {SDL_SCANCODE_KP_ENTER, KEY_KEYPADENTER}, {SDL_SCANCODE_RCTRL, KEY_RIGHTCONTROL},
    {SDL_SCANCODE_MUTE, KEY_MUTE}, {SDL_SCANCODE_CALCULATOR, KEY_CALCULATOR}, {SDL_SCANCODE_AUDIOPLAY, KEY_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, KEY_MEDIASTOP}, {SDL_SCANCODE_VOLUMEDOWN, KEY_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, KEY_VOLUMEUP}, {SDL_SCANCODE_AC_HOME, KEY_WEBHOME}, {SDL_SCANCODE_KP_COMMA, KEY_KEYPADCOMMA},
    {SDL_SCANCODE_KP_DIVIDE, KEY_KEYPADDIVIDE}, {SDL_SCANCODE_PRINTSCREEN, KEY_PRINTSCREEN}, {SDL_SCANCODE_RALT, KEY_RIGHTALT},
    {SDL_SCANCODE_PAUSE, KEY_PAUSE}, {SDL_SCANCODE_HOME, KEY_HOME}, {SDL_SCANCODE_UP, KEY_UP},
    {SDL_SCANCODE_PAGEUP, KEY_PAGEUP}, {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {SDL_SCANCODE_END, KEY_END}, {SDL_SCANCODE_DOWN, KEY_DOWN}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN},
    {SDL_SCANCODE_INSERT, KEY_INSERT}, {SDL_SCANCODE_DELETE, KEY_DELETE}, {SDL_SCANCODE_LGUI, KEY_LEFTWINDOWS},
    {SDL_SCANCODE_RGUI, KEY_RIGHTWINDOWS}, {SDL_SCANCODE_APPLICATION, KEY_APPLICATION}, {SDL_SCANCODE_POWER, KEY_POWER},
    {SDL_SCANCODE_SLEEP, KEY_SLEEP},
};

// The player's bindings, one an action.
struct Binding {
    // Only the first count entries mean anything; later ones may be left over from an earlier
    // binding.
    SDL_Keycode keys[maxBoundKeys] = {};
    int count = 0;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;  // the default buttons
};
// Indexed by KeyAction. No key stands under two actions, and BindKeys relies on that when it
// counts the keys it takes.
Binding bindings[keyActionCount];

// The game's key that an SDL key gives by its label or place.
int NaturalCode(SDL_Keycode key) {
    // A letter goes by its label: SDLK_a gives KEY_A even on a layout that puts A where Q is on a
    // US keyboard.
    if (key >= SDLK_a && key <= SDLK_z) return letterCodes[key - SDLK_a];
    SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
    for (const KeyMapping &mapping : keyMappings)
        if (mapping.sdl == scancode) return mapping.code;
    // No code in the table; callers must test for this before using the result as an index.
    return -1;
}

// Looks at the first count keys alone, so setting count to 0 is enough to empty a binding.
bool Holds(const Binding &binding, SDL_Keycode key) {
    return std::find(binding.keys, binding.keys + binding.count, key) != binding.keys + binding.count;
}

}  // namespace

// The rows must stay in the order of KeyAction, since the enum value is the index. Each game
// action's default key already gives that action's code by label or place, which is why
// ReadMappedKeys leaves an action with its default key alone.
const KeyActionRow keyActions[keyActionCount] = {
    {"up", KEY_UP, SDLK_UP, true, true, "上", "up"},
    {"down", KEY_DOWN, SDLK_DOWN, true, true, "下", "down"},
    {"left", KEY_LEFT, SDLK_LEFT, true, true, "左", "left"},
    {"right", KEY_RIGHT, SDLK_RIGHT, true, true, "右", "right"},
    {"start", KEY_RETURN, SDLK_RETURN, true, true, "開始", "start"},
    {"erase", KEY_A, SDLK_a, false, true, "消去", "erase"},
    {"yes", KEY_Y, SDLK_y, false, true, "はい", "yes"},
    {"no", KEY_N, SDLK_n, false, true, "いいえ", "no"},
    {"watch", KEY_W, SDLK_w, false, true, "ベストのリプレイ", "best replay"},
    {"board", KEY_B, SDLK_b, false, true, "ボードのページ", "board's page"},
    {"mute", noGameCode, SDLK_m, false, true, "消音", "mute"},
    {"menu", noGameCode, SDLK_F1, false, true, "設定", "settings"},
    {"fullscreen", noGameCode, SDLK_F11, false, false, "全画面", "fullscreen"},
    {"screenshot", noGameCode, SDLK_F12, false, false, "画面の保存", "screenshot"},
};

SDL_Keycode KeyFromName(const char *name) {
    // Null and the empty name both end as SDLK_UNKNOWN without asking SDL.
    SDL_Keycode key = name && *name ? SDL_GetKeyFromName(name) : SDLK_UNKNOWN;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';  // a letter's key code is its small letter
    return key;
}

bool CanStandAlone(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE: return false;
    default: return key != SDLK_UNKNOWN;
    }
}

// Resets keys only; a bound controller button stays. Until this has run every count is 0,
// HasDefaultKey is false for all actions, and ReadMappedKeys would hold every game action's code
// at 0.
void BindDefaultKeys() {
    for (int action = 0; action < keyActionCount; ++action) {
        bindings[action].keys[0] = keyActions[action].defaultKey;
        bindings[action].count = 1;
    }
}

// Works on a copy of all the bindings and writes it back only at the end, so each early return
// leaves the old ones intact.
BindOutcome BindKeys(KeyAction action, const SDL_Keycode *keys, int count) {
    BindOutcome outcome;
    // Copied rather than made empty, so that the action keeps its controller button.
    Binding chosen = bindings[action];
    chosen.count = 0;
    // Stops once two different keys are chosen; keys after that are neither used nor checked. One
    // modifier met before then refuses the whole request, even after a good key.
    for (int i = 0; i < count && chosen.count < maxBoundKeys; ++i) {
        if (!CanStandAlone(keys[i])) {
            outcome.refusal = BIND_MODIFIER;
            outcome.key = keys[i];
            return outcome;
        }
        // A key given twice counts once, which leaves room for another.
        if (!Holds(chosen, keys[i])) chosen.keys[chosen.count++] = keys[i];
    }
    if (chosen.count == 0 && keyActions[action].alwaysBound) {
        outcome.refusal = BIND_NO_KEY;
        return outcome;
    }
    // The new state is judged as a whole: next already holds action's new keys when the other
    // actions are gone through.
    Binding next[keyActionCount];
    std::copy(bindings, bindings + keyActionCount, next);
    next[action] = chosen;
    // What action leaves behind, for an always-bound action it takes the last key from.
    Binding freed = bindings[action];
    freed.count = 0;
    for (int i = 0; i < bindings[action].count; ++i)
        if (!Holds(chosen, bindings[action].keys[i])) freed.keys[freed.count++] = bindings[action].keys[i];
    // Example: Up has the up arrow, Down the down arrow, and Up is given the down arrow. Down
    // loses its only key, freed holds the up arrow, and Down receives it: the two have swapped.
    for (int other = 0; other < keyActionCount; ++other) {
        if (other == action) continue;
        Binding &left = next[other];
        int kept = 0;
        for (int i = 0; i < left.count; ++i) {
            if (!Holds(chosen, left.keys[i])) {
                // Closes the gaps in place; kept never passes i, so no key is overwritten before
                // it is looked at.
                left.keys[kept++] = left.keys[i];
            } else if (outcome.takenCount < maxBoundKeys) {
                outcome.taken[outcome.takenCount++] = {left.keys[i], static_cast<KeyAction>(other)};
            }
        }
        // Has to be worked out before count is overwritten on the next line.
        bool tookAny = kept < left.count;
        left.count = kept;
        // An action that is not always bound may end here with no key at all.
        if (!tookAny || kept > 0 || !keyActions[other].alwaysBound) continue;
        if (freed.count > 0) {
            std::copy(freed.keys, freed.keys + freed.count, left.keys);
            left.count = freed.count;
            // The freed keys can be given away once only; a second action left empty has to fall
            // back on its default key.
            freed.count = 0;
            continue;
        }
        SDL_Keycode own = keyActions[other].defaultKey;
        bool ownIsFree = true;
        // Checks every action's new keys, the chosen ones included. If Up is given both the down
        // and left arrows, Down gets the up arrow, but Left's default is among the chosen keys, so
        // the binding is refused.
        for (const Binding &binding : next) ownIsFree = ownIsFree && !Holds(binding, own);
        if (!ownIsFree) {
            outcome.refusal = BIND_LAST_KEY;
            // The last key recorded was taken from other, as this point is reached only after a
            // key was taken from it in this pass.
            outcome.key = outcome.taken[outcome.takenCount - 1].key;
            outcome.other = static_cast<KeyAction>(other);
            // Nothing was changed, so no key may be reported as taken.
            outcome.takenCount = 0;
            return outcome;
        }
        left.keys[0] = own;
        left.count = 1;
    }
    // The only place where the outcome takes effect.
    std::copy(next, next + keyActionCount, bindings);
    return outcome;
}

// Writes only as many entries as it returns; the rest of the caller's array is left untouched.
int BoundKeys(KeyAction action, SDL_Keycode keys[maxBoundKeys]) {
    const Binding &binding = bindings[action];
    for (int i = 0; i < binding.count; ++i) keys[i] = binding.keys[i];
    return binding.count;
}

bool HasDefaultKey(KeyAction action) {
    // The default key together with a second one does not count, so ReadMappedKeys then works the
    // code out from both keys.
    return bindings[action].count == 1 && bindings[action].keys[0] == keyActions[action].defaultKey;
}

KeyAction ActionOfKey(SDL_Keycode key) {
    for (int action = 0; action < keyActionCount; ++action)
        if (key != SDLK_UNKNOWN && Holds(bindings[action], key)) return static_cast<KeyAction>(action);
    return keyActionCount;
}

void BindPadButton(KeyAction action, SDL_GameControllerButton button) { bindings[action].button = button; }

SDL_GameControllerButton BoundPadButton(KeyAction action) { return bindings[action].button; }

void NoteKeyPressed(SDL_Scancode scancode, Uint16 modifiers) {
    // The scancode indexes tapped and withheld. Leaving out SDL_SCANCODE_UNKNOWN also keeps a
    // bound key that the layout lacks, which SDL maps to that scancode, from ever seeming tapped.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
    tapped[scancode] = true;
    bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    // Decided at the moment of the press; the mark then lasts until a read finds the key up.
    if (enter && (modifiers & KMOD_ALT)) withheld[scancode] = true;
}

void SwallowHeldKeys() {
    int count = 0;
    const Uint8 *state = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // Marks are only added here, so a Return already withheld stays so.
        if (scancode < count && state[scancode]) withheld[scancode] = true;
        tapped[scancode] = false;
    }
}

void ReadMappedKeys(unsigned char keys[256]) {
    int count = 0;
    const Uint8 *state = SDL_GetKeyboardState(&count);
    auto down = [&](int scancode) { return scancode < count && state[scancode]; };
    // Withholding outweighs both the live state and a tap.
    auto held = [&](SDL_Scancode scancode) { return (down(scancode) || tapped[scancode]) && !withheld[scancode]; };
    for (int k = 0; k < 256; ++k) keys[k] = 0;
    for (const KeyMapping &mapping : keyMappings) {
        if (!held(mapping.sdl)) continue;
        SDL_Keycode label = SDL_GetKeyFromScancode(mapping.sdl);
        // On a French layout the US M position is labelled with a comma: a letter's position with
        // a Latin label that is no letter, so it gives nothing, while the key labelled M gives
        // KEY_M wherever it sits.
        bool letterPosition = mapping.sdl >= SDL_SCANCODE_A && mapping.sdl <= SDL_SCANCODE_Z;
        // A layout without Latin letters (Cyrillic, Greek) keeps them by position.
        bool latinLabel = label > SDLK_UNKNOWN && label < 128;
        if (label >= SDLK_a && label <= SDLK_z)
            keys[letterCodes[label - SDLK_a]] = 1;
        else if (!letterPosition || !latinLabel)
            keys[mapping.code] = 1;
    }
    // A key bound to an action gives only that action: what it would give by
    // its place or label is taken away.
    bool boundHeld[keyActionCount] = {};
    // Only notes what is held and clears codes; the bound codes are set further down, after all
    // the clearing, so that two swapped keys do not wipe out each other's result.
    for (int action = 0; action < keyActionCount; ++action)
        for (int i = 0; i < bindings[action].count; ++i) {
            SDL_Keycode key = bindings[action].keys[i];
            if (held(SDL_GetScancodeFromKey(key))) boundHeld[action] = true;
            int natural = NaturalCode(key);
            // A platform action's code is noGameCode, which no natural code equals, so its keys
            // are always hidden from the game: with mute on M, KEY_M stays 0.
            if (natural >= 0 && natural != keyActions[action].code) keys[natural] = 0;
        }
    // Keypad Enter works as Return where it is no action's.
    if (keys[KEY_KEYPADENTER] && ActionOfKey(SDLK_KP_ENTER) == keyActionCount) keys[KEY_RETURN] = 1;
    // A game's action moved to other keys is held by those keys alone.
    for (int action = 0; action < keyActionCount; ++action)
        if (keyActions[action].code != noGameCode && !HasDefaultKey(static_cast<KeyAction>(action)))
            keys[keyActions[action].code] = boundHeld[action] ? 1 : 0;
    // Return also reads as keypad Enter, as the main Return key does on the original platform.
    if (keys[KEY_RETURN]) keys[KEY_KEYPADENTER] = 1;
    // Comes last because held depends on both marks. Taps are used up by this read, so a second
    // call straight after sees only keys still down; a withheld key is freed once it is up, and
    // counts again from its next press.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        tapped[scancode] = false;
        if (!down(scancode)) withheld[scancode] = false;
    }
}
