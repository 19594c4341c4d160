// Game controllers, plugged in and out while the game runs, read into the
// same key state the keyboard fills. How the controller subsystem is started
// is the business of InitGamepads (sdl/desktop/sdl_desktop_threads.cpp, or
// sdl/browser/sdl_browser_page.cpp).
#include "gamepad_map.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_keyboard.h"
#include "sdl_state.h"

namespace {

constexpr int maxControllers = 8;
SDL_GameController *controllers[maxControllers];

void Open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController *controller : controllers)
        if (controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id) return;
    for (SDL_GameController *&slot : controllers)
        if (!slot) {
            slot = SDL_GameControllerOpen(deviceIndex);
            if (slot) LogMessage("game controller: %s", SDL_GameControllerName(slot));
            return;
        }
}

void Close(SDL_JoystickID id) {
    for (SDL_GameController *&slot : controllers)
        if (slot && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
            LogMessage("game controller removed: %s", SDL_GameControllerName(slot));
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
}

}  // namespace

void StartGamepads() {
    if (StartSdlSubsystem(SDL_INIT_GAMECONTROLLER) != 0)
        LogError("no game controllers: %s", SDL_GetError());
}

void EndGamepads() {
    WaitForGamepadStart();
    for (SDL_GameController *&slot : controllers)
        if (slot) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void HandleGamepadEvent(const SDL_Event &event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) Open(event.cdevice.which);
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) Close(event.cdevice.which);
}

// Back stands for its action (A, unless bound) when it is let go within a
// second; held for a second it opens the settings and does nothing else.
constexpr int menuPasses = 60;
int backPasses = 0;  // passes Back has been held
bool menuRequested = false;
// Buttons held when the menu closed, one set a controller: they give the
// game nothing until they are let go.
bool swallowed[maxControllers][SDL_CONTROLLER_BUTTON_MAX];

bool AnyGamepadOpen() {
    for (SDL_GameController *controller : controllers)
        if (controller) return true;
    return false;
}

void SwallowHeldButtons() {
    for (int slot = 0; slot < maxControllers; ++slot)
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            swallowed[slot][button] =
                controllers[slot] &&
                SDL_GameControllerGetButton(controllers[slot], static_cast<SDL_GameControllerButton>(button));
    backPasses = menuPasses;  // a Back held through the menu is no tap when let go
}

KeyAction PlatformActionOfButton(Uint8 button) {
    for (int action = 0; action < keyActionCount; ++action)
        if (keyActions[action].code == noGameCode && BoundPadButton(static_cast<KeyAction>(action)) == button)
            return static_cast<KeyAction>(action);
    return keyActionCount;
}

bool TakeMenuRequest() {
    bool asked = menuRequested;
    menuRequested = false;
    return asked;
}

SDL_Keycode MenuKeyOfButton(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    case SDL_CONTROLLER_BUTTON_A: return SDLK_RETURN;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return SDLK_ESCAPE;
    default: return SDLK_UNKNOWN;
    }
}

void ReadGamepadKeys(unsigned char keys[256]) {
    // What each controller holds, but for the buttons swallowed by the menu.
    auto held = [&](int slot, SDL_GameControllerButton which) {
        bool down = SDL_GameControllerGetButton(controllers[slot], which) != 0;
        if (!down) swallowed[slot][which] = false;
        return down && !swallowed[slot][which];
    };
    bool backHeld = false;
    for (int slot = 0; slot < maxControllers; ++slot)
        if (controllers[slot] && held(slot, SDL_CONTROLLER_BUTTON_BACK)) backHeld = true;
    bool backTapped = !backHeld && backPasses > 0 && backPasses < menuPasses;
    backPasses = backHeld ? backPasses + 1 : 0;
    if (backPasses == menuPasses) menuRequested = true;
    for (int slot = 0; slot < maxControllers; ++slot) {
        if (!controllers[slot]) continue;
        auto button = [&](SDL_GameControllerButton which) {
            return which == SDL_CONTROLLER_BUTTON_BACK ? backTapped : held(slot, which);
        };
        // A button the player bound gives its action alone: its default role is taken away.
        auto unbound = [&](SDL_GameControllerButton which) {
            for (int action = 0; action < keyActionCount; ++action)
                if (BoundPadButton(static_cast<KeyAction>(action)) == which) return false;
            return button(which);
        };
        SDL_GameController *controller = controllers[slot];
        GamepadState pad{unbound(SDL_CONTROLLER_BUTTON_DPAD_UP),
                         unbound(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                         unbound(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                         unbound(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                         unbound(SDL_CONTROLLER_BUTTON_A),
                         unbound(SDL_CONTROLLER_BUTTON_B),
                         unbound(SDL_CONTROLLER_BUTTON_Y),
                         unbound(SDL_CONTROLLER_BUTTON_START),
                         unbound(SDL_CONTROLLER_BUTTON_BACK),
                         SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX),
                         SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)};
        unsigned char own[256] = {};
        AddGamepadKeys(pad, own);
        for (int action = 0; action < keyActionCount; ++action) {
            SDL_GameControllerButton bound = BoundPadButton(static_cast<KeyAction>(action));
            if (bound != SDL_CONTROLLER_BUTTON_INVALID && keyActions[action].code != noGameCode)
                own[keyActions[action].code] = button(bound) ? 1 : 0;
        }
        for (int k = 0; k < 256; ++k) keys[k] |= own[k];
    }
}
