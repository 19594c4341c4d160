#include "scene.h"

#include "game_state.h"
#include "platform.h"
#include "play.h"
#include "records.h"
#include "replays.h"
#include "texts.h"

namespace {

bool JustPressed(int key) { return keyFrames[key] == 1; }

void UpdateTitle() {
    if (musicFrame % titleMusicPeriod == 0) PlaySoundBackground(titleMusic);
    ++musicFrame;

    if (JustPressed(KEY_DOWN)) difficulty = (difficulty + 1) % difficultyCount;
    if (JustPressed(KEY_UP)) difficulty = (difficulty + difficultyCount - 1) % difficultyCount;
    cursorY = difficultySettings[difficulty].arrowY;

    if (JustPressed(KEY_RETURN)) {
        StopSound(titleMusic);
        scene = SCENE_PLAY;
        musicFrame = 0;
    } else if (JustPressed(KEY_A)) {
        scene = SCENE_ERASE;
    }
    ResetPlay();
}

// The question is drawn here, in the update, as the game has always done:
// the frame loop draws nothing more for it.
void UpdateErase() {
    StopSound(titleMusic);
    musicFrame = 0;
    DrawFormatString(0, 200, GetColour(255, 255, 255), eraseQuestion);
    int32_t next = SCENE_ERASE;
    if (JustPressed(KEY_Y)) {
        EraseBestRecords();
        RemoveBestReplays();
        next = SCENE_TITLE;
    }
    if (JustPressed(KEY_N)) next = SCENE_TITLE;
    scene = next;
}

}  // namespace

void ResetPlay() {
    static const struct {
        double x, y, angle;
    } start[bulletCount] = {
        {480, 240, 1.0}, {50, 240, 0.5},  {50, 240, 0.5}, {50, 240, 0.5},
        {400, 400, 5.8}, {0, 0, 6.2},     {640, 0, 3.6},  {640, 480, 2.3},
    };
    for (int i = 0; i < bulletCount; ++i) {
        bullets[i].x = start[i].x;
        bullets[i].y = start[i].y;
        bullets[i].angle = start[i].angle;
    }
    player.x = 320;
    player.y = 240;
    frameCount = 0;
}

void UpdateScene() {
    switch (scene) {
    case SCENE_TITLE: UpdateTitle(); break;
    case SCENE_PLAY: UpdatePlay(); break;
    case SCENE_RESULT:
        if (JustPressed(KEY_RETURN)) scene = SCENE_TITLE;
        break;
    case SCENE_ERASE: UpdateErase(); break;
    default: break;
    }
}
