// A game controller's state as the keys the game reads, shared by the backends.
#pragma once

#include <cstdint>

struct GamepadState {
    bool dpadUp, dpadDown, dpadLeft, dpadRight;
    bool buttonA, buttonB, buttonY, buttonStart, buttonBack;
    int16_t leftX, leftY;  // -32768 .. 32767, y growing downwards
};

constexpr int16_t gamepadDeadZone = 8000;

// Adds the controller to the 256 scan-code bytes: the D-pad and the left stick
// give the arrows, A and Start give Return, Y and B the erase question's Y and
// N, Back gives A.
void AddGamepadKeys(const GamepadState &pad, unsigned char keys[256]);
