#include "screens.h"

#include <climits>

#include "game_state.h"
#include "platform.h"
#include "records.h"

namespace {

// Truncates toward zero; a bullet that has flown absurdly far is held at the
// int range instead of overflowing.
int DrawPosition(double value) {
    if (!(value > INT_MIN)) return INT_MIN;
    if (!(value < INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

// Keeps the attempt's track going too: the game has always restarted it here,
// in the draw, from the shared musicFrame.
void DrawPlay() {
    const uint32_t white = GetColour(255, 255, 255);
    DrawFormatString(0, 0, white, "count=%d\n", frameCount / 60);

    const DifficultySettings &settings = difficultySettings[difficulty];
    if (musicFrame % settings.musicPeriod == 0) PlaySoundBackground(*settings.music);
    ++musicFrame;

    for (int i = 0; i < settings.bulletsInPlay; ++i)
        DrawRotatedImage(DrawPosition(bullets[i].x), DrawPosition(bullets[i].y), 0.25,
                         bullets[i].angle, bullets[i].graph, true, false);
    DrawRotatedImage(DrawPosition(player.x), DrawPosition(player.y), 1.0, 0.0, player.graph, true,
                     false);
    if (settings.hasTrap)
        DrawRotatedImage(DrawPosition(trap.x), DrawPosition(trap.y), 1.0, 0.0, trap.graph, true,
                         false);
}

void DrawResult() {
    ReadBestRecord();  // on every pass: the game never caches the best
    DrawFormatString(180, 180, GetColour(255, 255, 255), "count=%d\nPress Enter Key\nbest record=%d",
                     frameCount / 60, bestRecord / 60);
}
