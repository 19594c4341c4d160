// A game controller drives the game through the same key state as the keyboard.
#include "game_fixture.h"
#include "gamepad_map.h"

namespace {

using GamepadTest = HeadlessGame;

GamepadState Pad() { return GamepadState{}; }

}  // namespace

TEST(GamepadMap, ButtonsAndStickGiveTheGamesKeys) {
    struct Case {
        const char *what;
        GamepadState pad;
        std::vector<int> keys;
    } cases[] = {
        {"nothing", Pad(), {}},
        {"D-pad up", [] { auto p = Pad(); p.dpadUp = true; return p; }(), {KEY_UP}},
        {"D-pad down and right", [] { auto p = Pad(); p.dpadDown = p.dpadRight = true; return p; }(), {KEY_DOWN, KEY_RIGHT}},
        {"D-pad left", [] { auto p = Pad(); p.dpadLeft = true; return p; }(), {KEY_LEFT}},
        {"stick left, past the dead zone", [] { auto p = Pad(); p.leftX = -20000; return p; }(), {KEY_LEFT}},
        {"stick up and right", [] { auto p = Pad(); p.leftX = 32767; p.leftY = -32768; return p; }(), {KEY_UP, KEY_RIGHT}},
        {"stick inside the dead zone", [] { auto p = Pad(); p.leftX = gamepadDeadZone; p.leftY = -gamepadDeadZone; return p; }(), {}},
        {"A", [] { auto p = Pad(); p.buttonA = true; return p; }(), {KEY_RETURN}},
        {"Start", [] { auto p = Pad(); p.buttonStart = true; return p; }(), {KEY_RETURN}},
        {"Y", [] { auto p = Pad(); p.buttonY = true; return p; }(), {KEY_Y}},
        {"B", [] { auto p = Pad(); p.buttonB = true; return p; }(), {KEY_N}},
        {"Back", [] { auto p = Pad(); p.buttonBack = true; return p; }(), {KEY_A}},
    };
    for (const Case &c : cases) {
        unsigned char keys[256] = {};
        AddGamepadKeys(c.pad, keys);
        std::vector<int> held;
        for (int k = 0; k < 256; ++k)
            if (keys[k]) held.push_back(k);
        std::vector<int> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(held, expected) << c.what;
    }
}

TEST_F(GamepadTest, AGamepadPlaysThroughTheScenes) {
    Start();
    GamepadState down = Pad(), a = Pad(), back = Pad(), y = Pad();
    down.dpadDown = true;
    a.buttonA = true;
    back.buttonBack = true;
    y.buttonY = true;
    HoldHeadlessGamepad(2, 2, back);  // Back: the erase question
    HoldHeadlessGamepad(4, 4, y);     // Y: erase, back to the title
    HoldHeadlessGamepad(6, 6, down);  // D-pad down: Hard
    HoldHeadlessGamepad(8, 8, a);     // A: start the attempt
    Pass(2);
    EXPECT_EQ(scene, SCENE_ERASE);
    Pass(2);
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(ReadBytes("セーブデータ1.dat"), std::vector<unsigned char>({0, 0, 0, 0}));
    Pass(2);
    EXPECT_EQ(difficulty, DIFFICULTY_HARD);
    Pass(2);
    EXPECT_EQ(scene, SCENE_PLAY);
}
