// Game controllers, plugged in and out while the game runs, read into the
// same key state the keyboard fills. How the controller subsystem is started
// is the business of InitGamepads (sdl/desktop/sdl_desktop_threads.cpp, or
// sdl/browser/sdl_browser_page.cpp).
#include "gamepad_map.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_state.h"
#include "sdl_keyboard.h"
#include "sdl_settings.h"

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

int backPasses = 0;  // passes Back has been held

bool AnyGamepadOpen() {
    for (SDL_GameController *controller : controllers)
        if (controller) return true;
    return false;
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
    // Back held for a second opens the settings, as F1 does.
    constexpr int menuPasses = 60;
    bool backHeld = false;
    for (SDL_GameController *controller : controllers)
        if (controller && SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_BACK)) backHeld = true;
    backPasses = backHeld ? backPasses + 1 : 0;
    if (backPasses == menuPasses && !MenuOpen()) OpenMenu();
    for (SDL_GameController *controller : controllers) {
        if (!controller) continue;
        auto button = [&](SDL_GameControllerButton which) {
            return SDL_GameControllerGetButton(controller, which) != 0;
        };
        // A button the player bound gives its action alone: its default role is taken away.
        auto unbound = [&](SDL_GameControllerButton which) {
            for (int action = 0; action < keyActionCount; ++action)
                if (BoundPadButton(static_cast<KeyAction>(action)) == which) return false;
            return button(which);
        };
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
            if (bound != SDL_CONTROLLER_BUTTON_INVALID) own[keyActions[action].code] = button(bound) ? 1 : 0;
        }
        for (int k = 0; k < 256; ++k) keys[k] |= own[k];
    }
}
