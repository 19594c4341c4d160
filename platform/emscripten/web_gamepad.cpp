// Game controllers are not read in the browser build yet: the keyboard only.
#include "platform.h"
#include "sdl_internal.h"

bool InitGamepads() {
    LogMessage("game controllers: not read in the browser");
    return true;
}
void EndGamepads() {}
void HandleGamepadEvent(const SDL_Event &) {}
void ReadGamepadKeys(unsigned char[256]) {}
