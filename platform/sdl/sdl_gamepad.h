// Game controllers. Not part of the platform API.
#pragma once

#include <SDL.h>

// Plugged in and out as events come (sdl_gamepad.cpp).
void StartGamepads();  // starts SDL's controller subsystem
void EndGamepads();
void HandleGamepadEvent(const SDL_Event &event);
bool AnyGamepadOpen();  // while one is open, its state is read by SDL's event pump
void ReadGamepadKeys(unsigned char keys[256]);
// Whether a Back held for a second asked for the settings since the last
// call; the backend opens them.
bool TakeMenuRequest();

// Their start, where there are threads or not (sdl/desktop/, or
// sdl/browser/): runs start (StartGamepads) without holding up the first
// frame; false (logged) when that cannot start. EndGamepads waits for it
// first (WaitForGamepadStart).
bool InitGamepads(void (*start)());
void WaitForGamepadStart();
// The buttons held now are the menu's that closed it: none of them reaches
// the game until it is let go.
void SwallowHeldButtons();
