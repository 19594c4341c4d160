// A page has no threads, and its controllers (the Gamepad API) start at once.
#include "sdl_internal.h"

bool InitGamepads() {
    StartGamepads();
    return true;
}

void WaitForGamepadStart() {}
