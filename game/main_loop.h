// Start-up, the frame loop and the title screen.
#pragma once

// Configures the window, initialises the platform and loads every image and
// track; 0, or -1 when the platform cannot start.
int StartGame();
// Runs one pass of the frame loop; 0 to go on, non-zero once the loop must end.
int RunFramePass();
// Ends the platform; called once after the last pass.
void EndGame();
// The whole program: start-up, passes until the window closes, end; the exit
// code. replay, when not null, is a replay file to watch first.
int RunGame(const char *replay = nullptr);
// Draws the title with the three difficulties and the arrow.
void DrawTitle();
