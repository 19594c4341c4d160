#include "main_loop.h"

#include <climits>
#include <string>

#include "asset_files.h"
#include "game_state.h"
#include "platform.h"
#include "records.h"
#include "replays.h"
#include "scene.h"
#include "screens.h"
#include "texts.h"

namespace {

// The title's texts and their cell heights, for DrawTitle and for naming
// them ahead at start-up; the menu's items are the difficulties' labels.
constexpr int titleNameSize = 64;
constexpr int titleMenuSize = 40;
constexpr const char *titleName = "ミルカロ";
constexpr const char *titleCursor = "⇒";

}  // namespace

int StartGame() {
    ResetGameState();
    SetGameTexts(gameTexts, gameTextCount);
    static const char *difficultyLabels[difficultyCount];
    for (int i = 0; i < difficultyCount; ++i) difficultyLabels[i] = difficultySettings[i].label;
    SetBoardDifficulties(difficultyLabels, difficultyCount);
    SetWindowTitle("ゲーム");
    ChangeWindowMode(true);
    SetScreenMode(620, 480, 32, 60);
    SetWindowResizable(true);
    // Named first, so that they are read while the window opens.
    PreloadImage(bulletImageFile);
    PreloadImage(playerImageFile);
    PreloadImage(trapImageFile);
    PreloadSound(titleMusicFile);
    for (const DifficultySettings &settings : difficultySettings) PreloadSound(settings.musicFile);
    PreloadText(titleNameSize, titleName);
    for (const DifficultySettings &settings : difficultySettings) PreloadText(titleMenuSize, settings.label);
    PreloadText(titleMenuSize, titleCursor);
    if (InitPlatform() == -1) return -1;
    RemoveStaleRecordFiles();
    StartReplays();

    for (Bullet &bullet : bullets) bullet.graph = LoadImageFile(bulletImageFile);
    player.graph = LoadImageFile(playerImageFile);
    trap.graph = LoadImageFile(trapImageFile);

    titleMusic = LoadSound(titleMusicFile, 3);
    for (const DifficultySettings &settings : difficultySettings) *settings.music = LoadSound(settings.musicFile, 3);

    SetDrawTargetBackScreen();
    // The size the title leaves for every other text, from the start: a
    // replay watched from the first pass (--play) never draws the title.
    SetFontSize(titleMenuSize);
    scene = SCENE_TITLE;
    return 0;
}

int RunFramePass() {
    if (FlipScreen() != 0) return 1;
    if (PumpMessages() != 0) return 1;
    if (ClearScreen() != 0) return 1;

    unsigned char keys[keyCount];
    GetKeyStates(keys);
    FeedReplayKeys(keys);
    for (int k = 0; k < keyCount; ++k) {
        // Saturates instead of wrapping after 414 days of holding a key.
        if (!keys[k])
            keyFrames[k] = 0;
        else if (keyFrames[k] < INT32_MAX)
            ++keyFrames[k];
    }

    UpdateScene();
    switch (scene) {
    case SCENE_TITLE: DrawTitle(); break;
    case SCENE_PLAY: DrawPlay(); break;
    case SCENE_RESULT: DrawResult(); break;
    default: break;  // the erase question was drawn by UpdateScene
    }
    return 0;
}

void EndGame() { EndPlatform(); }

int RunGame(const char *replay) {
    if (StartGame() == -1) return -1;
    std::string why;
    if (replay) WatchReplayFile(replay, why);
    while (RunFramePass() == 0) {
    }
    EndGame();
    return 0;
}

// Drawn by the frame loop after UpdateScene, as the game has always drawn it;
// the size is left at 40 for every other text of the game.
void DrawTitle() {
    const uint32_t white = GetColour(255, 255, 255);
    SetFontSize(titleNameSize);
    DrawString(110, 50, titleName, white, 0);
    SetFontSize(titleMenuSize);
    for (const DifficultySettings &settings : difficultySettings)
        DrawString(50, settings.arrowY, settings.label, white, 0);
    DrawString(cursorX, cursorY, titleCursor, white, 0);
}
