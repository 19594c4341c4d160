#include "scene.h"

#include "game_state.h"
#include "platform.h"
#include "play.h"
#include "records.h"
#include "replays.h"
#include "texts.h"

namespace {

bool JustPressed(int key) { return keyFrames[key] == 1; }

// ---- An attempt's life --------------------------------------------------------
// Every attempt starts in StartAttempt and ends in EndAttempt, and each tells
// the replays: nothing else starts or ends one.

// Return on the title, or a chosen replay. The replays set a watched
// attempt's difficulty, trap corner and random numbers, or take a played
// one's for its file as they stand: whatever else sets them goes before. A
// played attempt for the board starts at its challenge's seed, none drawn.
void StartAttempt(AttemptKind kind) {
    StopSound(titleMusic);
    attemptKind = kind;
    uint32_t seed = 0;
    if (kind == ATTEMPT_PLAYED && TakeBoardChallenge(difficulty, seed)) SetRandomPosition(RandomPosition{seed, 0});
    StartReplayAttempt(kind == ATTEMPT_WATCHED);
    cursorY = difficultySettings[difficulty].arrowY;
    ResetPlay();
    scene = SCENE_PLAY;
    musicFrame = 0;
}

// After the pass that found hits hits, or none when a watched replay was left
// early. Each hit takes a hit's steps, again for every further hit of the
// pass as the game always has; a watched replay left early goes back to the
// title. A played attempt's file goes to the board (which sends it only when
// the attempt took a challenge).
void EndAttempt(int32_t hits, bool leftEarly) {
    const int32_t track = *difficultySettings[difficulty].music;
    bool newBest = false;
    for (int32_t hit = 0; hit < hits; ++hit) {
        StopSound(track);
        musicFrame = 0;
        ReadBestRecord();
        if (attemptKind == ATTEMPT_PLAYED && ImproveBestRecord()) newBest = true;  // watching writes none
        scene = SCENE_RESULT;
    }
    if (leftEarly) {
        StopSound(track);
        musicFrame = 0;
        scene = SCENE_TITLE;
    }
    EndReplayAttempt(newBest);
    if (attemptKind == ATTEMPT_PLAYED) {
        const uint8_t *replay = nullptr;
        size_t size = GetLastReplay(replay);
        SubmitToBoard(replay, size, frameCount);
    }
}

// A pass of the attempt. A watched replay is left early when it no longer
// matches the game, or on Return or Esc before its touch.
void UpdateAttempt() {
    int32_t hits = UpdatePlay();
    bool leftEarly = !FollowReplayPass(hits > 0) ||
                     (attemptKind == ATTEMPT_WATCHED && hits == 0 &&
                      (JustPressed(KEY_RETURN) || JustPressed(KEY_ESCAPE)));
    if (hits > 0 || leftEarly) EndAttempt(hits, leftEarly);
}

// On the title or the result screen a chosen replay starts at once: one named
// before the first pass, or on the title W for the chosen difficulty's best.
// One dropped onto the window (or handed over by the page or another copy)
// starts on the title alone: dropped during an attempt, it lets the attempt's
// result be seen.
void WatchChosenReplay() {
    if (scene == SCENE_TITLE && JustPressed(KEY_W) && !ReplayChosen()) ChooseBestReplay();
    if (ReplayChosen() && (scene == SCENE_TITLE || !ReplayWaitsForTitle())) StartAttempt(ATTEMPT_WATCHED);
}

// ---- The scenes -----------------------------------------------------------------

void UpdateTitle() {
    if (musicFrame % titleMusicPeriod == 0) PlaySoundBackground(titleMusic);
    ++musicFrame;

    if (JustPressed(KEY_DOWN)) difficulty = (difficulty + 1) % difficultyCount;
    if (JustPressed(KEY_UP)) difficulty = (difficulty + difficultyCount - 1) % difficultyCount;
    cursorY = difficultySettings[difficulty].arrowY;

    if (JustPressed(KEY_RETURN))
        StartAttempt(ATTEMPT_PLAYED);
    else if (JustPressed(KEY_A))
        scene = SCENE_ERASE;
    else if (JustPressed(KEY_B))
        OpenBoardPage();
    ResetPlay();  // on every title frame, the one that leaves it too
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
    TakeDroppedReplay();
    switch (scene) {
    case SCENE_TITLE: UpdateTitle(); break;
    case SCENE_PLAY:
        UpdateAttempt();
        // A watched replay's end stays on the screen for a pass before
        // another replay starts.
        if (attemptKind == ATTEMPT_WATCHED) return;
        break;
    case SCENE_RESULT:
        if (JustPressed(KEY_RETURN)) scene = SCENE_TITLE;
        break;
    case SCENE_ERASE: UpdateErase(); break;
    default: break;
    }
    if (scene == SCENE_TITLE || scene == SCENE_RESULT) WatchChosenReplay();
}
