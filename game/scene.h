// The per-frame logic of the title, play, result and erase scenes, and the
// one start and the one end of every attempt (StartAttempt, EndAttempt in
// scene.cpp), which tell the replays.
#pragma once

// Runs the current scene's logic once; called every pass before drawing.
void UpdateScene();
// Puts the bullets, the player and frameCount to their start-of-attempt values.
void ResetPlay();
