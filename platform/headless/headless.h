// Control of the headless backend, for tests and the replay tool: scripted
// keys, a seed, a pass limit, and a record of every call the game made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum HeadlessCallKind {
    HEADLESS_SET_TITLE,
    HEADLESS_WINDOW_MODE,
    HEADLESS_SCREEN_MODE,
    HEADLESS_RESIZABLE,
    HEADLESS_INIT,
    HEADLESS_PRELOAD_IMAGE,
    HEADLESS_PRELOAD_SOUND,
    HEADLESS_PRELOAD_TEXT,
    HEADLESS_LOAD_IMAGE,
    HEADLESS_LOAD_SOUND,
    HEADLESS_DRAW_TARGET,
    HEADLESS_FONT_SIZE,
    HEADLESS_IMAGE,
    HEADLESS_TEXT,
    HEADLESS_PLAY,
    HEADLESS_STOP,
    HEADLESS_OVERLAY_MARK,
    HEADLESS_OVERLAY_MESSAGE,
    HEADLESS_OPEN_BOARD,
    HEADLESS_END,
};

// One call the game made. Each field means one thing; the ones a kind does not
// use keep their defaults.
struct HeadlessCall {
    HeadlessCallKind kind = HEADLESS_INIT;
    int pass = 0;             // the pass it happened in; 0 during start-up
    int handle = -1;          // graph or sound handle (the result, for loads)
    int result = 0;           // init: what InitPlatform returned
    bool enabled = false;     // window mode: windowed; resizable: resizable
    int width = 0, height = 0, colourBits = 0, refreshRate = 0;  // screen mode
    int x = 0, y = 0;         // image centre or text corner
    double scale = 0, angle = 0;  // image
    int fontSize = 0;         // text: the size in force; font size: the new size; preloaded text: its size
    uint32_t colour = 0;      // text
    std::string text;         // text after formatting; path for loads and preloads; the title; an overlay's text
    bool gameText = false;    // an overlay's text: one of the game's texts (by its address, see SetGameTexts)
};

// Puts the backend back to its first state: no handles, keys, calls or limit.
void ResetHeadless();
// Seed for the random numbers at InitPlatform (5489 unless set).
void SetHeadlessSeed(uint32_t seed);
// Makes the next InitPlatform fail (true) or succeed.
void SetHeadlessInitFails(bool fails);
// The pump reports the window closed on pass passes + 1; a negative limit never does.
void SetHeadlessPassLimit(int passes);
// Holds a key (scan code) during passes first to last inclusive; pass 1 is the first.
void HoldHeadlessKey(int first, int last, int scanCode);
// Holds a game controller's state during passes first to last inclusive.
struct GamepadState;
void HoldHeadlessGamepad(int first, int last, const GamepadState &pad);
// A file dropped onto the window, taken by the game's next TakeDroppedFile.
void DropHeadlessFile(const std::string &path);
// The bytes of a file handed over without a path, as a page does, taken by
// the game's next TakeDroppedBytes.
void DropHeadlessBytes(const std::vector<unsigned char> &bytes);
// The pass the loop is in: the number of flips so far.
int GetHeadlessPass();
// Every call recorded since the last ClearHeadlessCalls, in order.
const std::vector<HeadlessCall> &GetHeadlessCalls();
void ClearHeadlessCalls();
// The path a graph or sound handle was loaded from; empty for an unknown one.
std::string GetHeadlessImagePath(int graph);
std::string GetHeadlessSoundPath(int sound);
