// The play and result screens.
#pragma once

// Draws an attempt and keeps its track going; called each pass in play.
void DrawPlay();
// Draws the time reached and the best time; called each pass on the result screen.
void DrawResult();
