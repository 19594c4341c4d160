// Every variable of the game, read and written in place by the other units.
#pragma once

#include <cstdint>

#include "key_codes.h"

enum Scene : int32_t {
    SCENE_TITLE = 0,
    SCENE_PLAY = 1,
    SCENE_RESULT = 2,
    SCENE_ERASE = 3,
};

enum Difficulty : int32_t {
    DIFFICULTY_NORMAL = 0,
    DIFFICULTY_HARD = 1,
    DIFFICULTY_EXTREME = 2,
};

// What kind of attempt scene control started last: played from the keys, or
// watched from a replay, which never writes a record or a replay.
enum AttemptKind : int32_t {
    ATTEMPT_PLAYED = 0,
    ATTEMPT_WATCHED = 1,
};

// The keyboard scan codes the game reads (KEY_RETURN, KEY_A, KEY_Y, KEY_N and
// the arrows) are the platform's, in DirectInput numbering.

struct Bullet {
    int32_t graph;
    double x;
    double y;
    double angle;  // radians; the bullet moves by (cos, -sin) * speed
    double speed;
};

struct Player {
    int32_t graph;
    double x;
    double y;
};

struct Trap {
    int32_t graph;
    double x;
    double y;
};

// The corners the trap hops between, in order, a second at each.
constexpr int trapCornerCount = 4;
constexpr double trapCorners[trapCornerCount][2] = {{0, 0}, {0, 480}, {620, 480}, {620, 0}};

constexpr int bulletCount = 8;
constexpr int keyCount = 256;
constexpr int difficultyCount = 3;

// One difficulty: how it plays, where it keeps its best time, its track and
// its item on the title menu. Adding a row adds a difficulty (with a sound
// handle of its own below).
struct DifficultySettings {
    const char *label;       // its item on the title menu, drawn at (50, arrowY)
    int32_t arrowY;          // cursorY on the title while it is chosen
    int32_t bulletsInPlay;   // bullets 0 .. bulletsInPlay-1 are drawn and can hit
    bool hasTrap;
    const char *recordFile;
    const char *musicFile;   // the track, in the working directory
    const char *musicName;   // the track's name in the replay tool's traces
    int32_t *music;          // the track's sound handle, filled at start-up
    int32_t musicPeriod;     // frames between restarts of the track
};

// The title's track, likewise.
constexpr const char *titleMusicFile = "ヴェルモ  アコースティック42.ogg";
constexpr const char *titleMusicName = "title";
constexpr int32_t titleMusicPeriod = 9240;

extern int32_t cursorX;
extern int32_t cursorY;
extern int32_t difficulty;
extern Player player;
extern Bullet bullets[bulletCount];
extern int32_t frameCount;
extern const int32_t eraseValue;
extern int32_t titleMusic;
extern int32_t normalMusic;
extern int32_t hardMusic;
extern int32_t extremeMusic;
extern int32_t scene;
extern int32_t bestRecord;
extern int32_t musicFrame;
extern int32_t keyFrames[keyCount];
extern Trap trap;
extern int32_t attemptKind;

extern const DifficultySettings difficultySettings[difficultyCount];

// Puts every variable to its program-start value; the first step of start-up.
void ResetGameState();
