/*
 * Turns a controller's state into held scan codes, merged into the caller's key table.
 */
#include "gamepad_map.h"

void AddGamepadKeys(const GamepadState &pad, unsigned char keys[256]) {
    auto press = [&](bool held, int code) {
        // Never writes 0, so keys already held stay held.
        if (held) keys[code] = 1;
    };
    // A stick exactly at the dead zone presses nothing.
    press(pad.dpadUp || pad.leftY < -gamepadDeadZone, 0xC8);
    press(pad.dpadDown || pad.leftY > gamepadDeadZone, 0xD0);
    press(pad.dpadLeft || pad.leftX < -gamepadDeadZone, 0xCB);
    press(pad.dpadRight || pad.leftX > gamepadDeadZone, 0xCD);
    press(pad.buttonA || pad.buttonStart, 0x1C);
    press(pad.buttonY, 0x15);
    press(pad.buttonB, 0x31);
    press(pad.buttonBack, 0x1E);
}
