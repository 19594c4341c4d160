/*
 * Holds the game's state as plain globals, along with the constant table of difficulties.
 * ResetGameState puts every variable defined here back to its starting value and leaves the table
 * alone.
 */
#include "game_state.h"

int32_t cursorX;
int32_t cursorY;
int32_t difficulty;
Player player;
Bullet bullets[bulletCount];
int32_t frameCount;
const int32_t eraseValue = 0;
int32_t titleMusic;
int32_t normalMusic;
int32_t hardMusic;
int32_t extremeMusic;
int32_t scene;
int32_t bestRecord;
int32_t musicFrame;
int32_t keyFrames[keyCount];
Trap trap;
int32_t attemptKind;

// The verifier sends its labels in row order. Each row points at its music variable, so the table
// can stay constant while the handle changes.
const DifficultySettings difficultySettings[difficultyCount] = {
    {"Normal", 200, 4, false, "セーブデータ1.dat", "ヴェルモ  フィールド02.ogg", "normal", &normalMusic, 7080},
    {"Hard", 300, 8, false, "セーブデータ2.dat", "ヴェルモ 旧ゲーム音楽 ダンジョン22.ogg", "hard", &hardMusic, 4620},
    {"Extreme", 400, 8, true, "セーブデータ3.dat", "ヴェルモ 旧ゲーム音楽 ラストボス04.ogg", "extreme", &extremeMusic, 5880},
};

void ResetGameState() {
    cursorX = 15;
    cursorY = 200;
    difficulty = DIFFICULTY_NORMAL;
    player = Player{0, 320.0, 240.0};
    for (Bullet &bullet : bullets) bullet = Bullet{0, 0.0, 0.0, 0.0, 2.0};
    frameCount = 0;
    // Just zeroes the handles; nothing they refer to is released here.
    titleMusic = normalMusic = hardMusic = extremeMusic = 0;
    scene = SCENE_TITLE;
    bestRecord = 0;
    musicFrame = 0;
    for (int32_t &frames : keyFrames) frames = 0;
    trap = Trap{0, 0.0, 0.0};
    attemptKind = ATTEMPT_PLAYED;
}
