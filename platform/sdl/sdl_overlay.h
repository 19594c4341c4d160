// The overlay (sdl_overlay.cpp): the game's mark and message, and the
// platform's own notice, drawn over the game's picture in the window, at
// present, never into the back screen. Not part of the platform API.
#pragma once

#include <SDL.h>

#include <string>

// Draws the mark, the message, the notice and the board's line on the
// window's picture; the backend draws the settings menu over them while it is open.
void DrawOverlay();
// What the board says (sdl_board.cpp), in the middle below the title's name;
// lines apart at '\n'. "" takes it away.
void SetOverlayBoardLine(const std::string &text);
// A notice of the platform's own (the music muted or not, a screenshot's
// name, the pause), drawn like the mark at the middle of the top edge, in a
// place of its own: the game's mark (top right) and message (bottom) show
// beside it, and the counter (top left) stays in sight.
// It goes after noticeMilliseconds; a held one stays until the next notice,
// or ShowNotice("") takes it away.
constexpr Uint32 noticeMilliseconds = 2000;
void ShowNotice(const std::string &text, bool held = false);
// Takes a held notice away; any other stays for its time.
void EndHeldNotice();
// Whether the mark, the message, the notice or the board's line changed
// since this was last asked (the window is to show the picture again); a
// notice whose time is up goes here.
bool TakeOverlayChange();
void EndOverlay();
// The overlay's texts are made again at their next draw (the language changed).
void ForgetOverlayTextures();
// Draws text at size on the window's picture, at x (or, when x < 0, right
// aligned to -x) and y; for the menu.
void DrawOverlayText(const std::string &text, int size, int x, int y, SDL_Color colour);
