// Game controllers, plugged in and out while the game runs, read into the
// same key state the keyboard fills. How the controller subsystem is started
// is the business of InitGamepads (sdl_gamepad_start.cpp, or the browser's).
#include "gamepad_map.h"
#include "platform.h"
#include "sdl_internal.h"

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

bool AnyGamepadOpen() {
    for (SDL_GameController *controller : controllers)
        if (controller) return true;
    return false;
}

void ReadGamepadKeys(unsigned char keys[256]) {
    for (SDL_GameController *controller : controllers) {
        if (!controller) continue;
        auto button = [&](SDL_GameControllerButton which) {
            return SDL_GameControllerGetButton(controller, which) != 0;
        };
        GamepadState pad{button(SDL_CONTROLLER_BUTTON_DPAD_UP),
                         button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                         button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                         button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                         button(SDL_CONTROLLER_BUTTON_A),
                         button(SDL_CONTROLLER_BUTTON_B),
                         button(SDL_CONTROLLER_BUTTON_Y),
                         button(SDL_CONTROLLER_BUTTON_START),
                         button(SDL_CONTROLLER_BUTTON_BACK),
                         SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX),
                         SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)};
        AddGamepadKeys(pad, keys);
    }
}
