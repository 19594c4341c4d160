#include "main_loop.h"

#include <climits>

#include "asset_files.h"
#include "game_state.h"
#include "platform.h"
#include "records.h"
#include "scene.h"
#include "screens.h"

int StartGame() {
    ResetGameState();
    SetWindowTitle("ゲーム");
    ChangeWindowMode(true);
    SetScreenMode(620, 480, 32, 60);
    SetWindowResizable(true);
    if (InitPlatform() == -1) return -1;
    RemoveStaleRecordFiles();

    for (Bullet &bullet : bullets) bullet.graph = LoadImage(bulletImageFile);
    player.graph = LoadImage(playerImageFile);
    trap.graph = LoadImage(trapImageFile);

    titleMusic = LoadSound(titleMusicFile, 3);
    normalMusic = LoadSound(normalMusicFile, 3);
    hardMusic = LoadSound(hardMusicFile, 3);
    extremeMusic = LoadSound(extremeMusicFile, 3);

    SetDrawTargetBackScreen();
    scene = SCENE_TITLE;
    return 0;
}

int RunFramePass() {
    if (FlipScreen() != 0) return 1;
    if (PumpMessages() != 0) return 1;
    if (ClearScreen() != 0) return 1;

    unsigned char keys[keyCount];
    GetKeyStates(keys);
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

int RunGame() {
    if (StartGame() == -1) return -1;
    while (RunFramePass() == 0) {
    }
    EndGame();
    return 0;
}

void DrawTitle() {
    const uint32_t white = GetColour(255, 255, 255);
    SetFontSize(64);
    DrawString(110, 50, "ミルカロ", white, 0);
    SetFontSize(40);
    DrawString(50, 200, "Normal", white, 0);
    DrawString(50, 300, "Hard", white, 0);
    DrawString(50, 400, "Extreme", white, 0);
    DrawString(cursorX, cursorY, "⇒", white, 0);
}
