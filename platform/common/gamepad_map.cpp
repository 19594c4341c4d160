/*
 * Sets key bytes to 1 from a controller's state and never clears one, so keys already held stay
 * held; a stick axis at exactly 8000 still presses nothing.
 */
#include "gamepad_map.h"

#include "key_codes.h"

void AddGamepadKeys(const GamepadState &pad, unsigned char keys[256]) {
    auto press = [&](bool held, int code) {
        if (held) keys[code] = 1;
    };
    press(pad.dpadUp || pad.leftY < -gamepadDeadZone, KEY_UP);
    press(pad.dpadDown || pad.leftY > gamepadDeadZone, KEY_DOWN);
    press(pad.dpadLeft || pad.leftX < -gamepadDeadZone, KEY_LEFT);
    press(pad.dpadRight || pad.leftX > gamepadDeadZone, KEY_RIGHT);
    press(pad.buttonA || pad.buttonStart, KEY_RETURN);
    press(pad.buttonY, KEY_Y);
    press(pad.buttonB, KEY_N);
    press(pad.buttonBack, KEY_A);
}
