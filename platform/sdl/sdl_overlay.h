// The overlay (sdl_overlay.cpp): a mark and a message drawn over the game's
// picture in the window, at present, never into the back screen. Not part of
// the platform API.
#pragma once

#include <SDL.h>

#include <string>

// Draws the mark, the message and the board's line on the window's picture;
// the backend draws the settings menu over them while it is open.
void DrawOverlay();
// What the board says (sdl_board.cpp), in the middle below the title's name;
// lines apart at '\n'. "" takes it away.
void SetOverlayBoardLine(const std::string &text);
// Whether the mark or the message changed since this was last asked (the
// window is to show the picture again).
bool TakeOverlayChange();
void EndOverlay();
// The overlay's texts are made again at their next draw (the language changed).
void ForgetOverlayTextures();
// Draws text at size on the window's picture, at x (or, when x < 0, right
// aligned to -x) and y; for the menu.
void DrawOverlayText(const std::string &text, int size, int x, int y, SDL_Color colour);
