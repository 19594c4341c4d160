// Controllers plugged in and out while the game runs, with SDL's virtual joystick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "key_codes.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_keyboard.h"
#include "sdl_settings.h"

namespace {

void Pump() {
    SDL_GameControllerUpdate();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleGamepadEvent(event);
}

// A pass's read of the keys, as the frame loop makes it: the controllers' too,
// and the settings opened when Back asked for them.
bool Held(int code) {
    unsigned char keys[256] = {};
    GetKeyStates(keys);
    return keys[code] != 0;
}

}  // namespace

TEST(SdlGamepad, AVirtualControllerIsPluggedInPressedAndPulledOut) {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    Pump();
    SDL_Joystick *joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joystick, nullptr) << "the controller was not opened on being plugged in";

    EXPECT_FALSE(Held(KEY_RETURN));
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    Pump();
    EXPECT_TRUE(Held(KEY_RETURN));
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    Pump();
    EXPECT_FALSE(Held(KEY_RETURN));
    EXPECT_TRUE(Held(KEY_LEFT));

    SDL_JoystickDetachVirtual(device);
    Pump();
    EXPECT_FALSE(Held(KEY_LEFT));  // pulled out: nothing held any more
    EndGamepads();
    SDL_Quit();
}

// A virtual controller plugged in for a test, pulled out after it.
struct PluggedController : ::testing::Test {
    int device = -1;
    SDL_Joystick *joystick = nullptr;
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        Pump();
        joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        ASSERT_NE(joystick, nullptr);
    }
    void TearDown() override {
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        Pump();
        EndGamepads();
        SDL_Quit();
    }
    void Set(SDL_GameControllerButton button, bool held) {
        SDL_JoystickSetVirtualButton(joystick, button, held ? 1 : 0);
        Pump();
    }
};

// A button bound to an action gives that action alone; unbinding gives the default buttons back.
TEST_F(PluggedController, ABoundButtonStandsForItsActionAlone) {
    // As mirukaro.ini says it (names as SDL spells them, in any case).
    std::string settings = testing::TempDir() + "mirukaro-pad.ini";
    FILE *file = std::fopen(settings.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("[pad]\nerase = a\nstart = X\nno = nonsense\n", file);
    std::fclose(file);
    setenv("MIRUKARO_SETTINGS_FILE", settings.c_str(), 1);
    LoadPlayerSettings();
    unsetenv("MIRUKARO_SETTINGS_FILE");
    std::remove(settings.c_str());
    Set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(Held(KEY_A));
    EXPECT_FALSE(Held(KEY_RETURN));
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    Set(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_FALSE(Held(KEY_RETURN));  // start is X's now
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 0);
    Set(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(Held(KEY_RETURN));
    BindPadButton(KEY_ACTION_ERASE, SDL_CONTROLLER_BUTTON_INVALID);
    BindPadButton(KEY_ACTION_START, SDL_CONTROLLER_BUTTON_INVALID);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 0);
    Set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(Held(KEY_RETURN));
    EXPECT_FALSE(Held(KEY_A));
}

// Back held for a second opens the settings and does nothing else: never the
// erase question first. A shorter press of Back is the erase question's A,
// when it is let go. The controller then moves through the settings, and the
// B that closes them never reaches the game.
TEST_F(PluggedController, BackHeldForASecondOpensTheSettingsAndNothingElse) {
    Set(SDL_CONTROLLER_BUTTON_BACK, true);
    for (int pass = 1; pass < 60; ++pass) EXPECT_FALSE(Held(KEY_A)) << "pass " << pass;
    EXPECT_FALSE(MenuOpen());
    EXPECT_FALSE(Held(KEY_A));
    EXPECT_TRUE(MenuOpen());
    EXPECT_EQ(MenuKeyOfButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN), SDLK_DOWN);
    Set(SDL_CONTROLLER_BUTTON_B, true);
    SDL_KeyboardEvent close{};
    close.keysym.sym = MenuKeyOfButton(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(HandleMenuKey(close));
    EXPECT_FALSE(MenuOpen());
    Set(SDL_CONTROLLER_BUTTON_BACK, false);
    EXPECT_FALSE(Held(KEY_A)) << "Back let go after opening the settings gave the erase question";
    EXPECT_FALSE(Held(KEY_N)) << "the B that closed the settings reached the game";
    Set(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_FALSE(Held(KEY_N));
    Set(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_TRUE(Held(KEY_N));
    Set(SDL_CONTROLLER_BUTTON_B, false);

    Set(SDL_CONTROLLER_BUTTON_BACK, true);
    for (int pass = 1; pass <= 10; ++pass) EXPECT_FALSE(Held(KEY_A));
    Set(SDL_CONTROLLER_BUTTON_BACK, false);
    EXPECT_TRUE(Held(KEY_A)) << "a short press of Back is no erase question";
    EXPECT_FALSE(Held(KEY_A));
    EXPECT_FALSE(MenuOpen());
}
