// The picture on the back screen: what each pass has drawn on it, so that a
// pass clears and copies to the window only that, and draws nothing at all
// when it draws what the last pass drew (the title, the result screen and the
// erase question show one picture for seconds). Every pass clears the whole
// back screen and draws anew as the game asks; outside what was drawn the
// back screen is black already, so the results are the same pixels.
//
// A pass's picture moves through these states (PictureState):
//
//   ClearPicture ──► HOLDING ──── SettlePicture, the same as the last ────► SETTLED
//        │             │          (nothing is wiped or drawn)                  │
//        │             │ SettlePicture, another picture; a draw that cannot    │
//        │             │ be held (the queue full, a long text): the wipe and   │
//        │             ▼ the held draws are done, in order                     │
//        └─────────► DRAWING  (draws go straight to the back screen)           │
//   (the last picture   │                                                      │
//    unknown: wiped)    └──── EndPicture: this pass's draws are the last ◄─────┘
//                             picture ──► UNKNOWN, until the next ClearPicture
//
// ForgetPicture makes the last picture unknown (a new window, lost textures):
// the next pass wipes and copies everything.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// A draw as the picture holds it back. Each is held with the function that
// draws it (the images unit's, the text unit's), which the picture calls when
// it draws what it held: the picture calls up into no unit that draws.
struct ImageDraw {
    int x, y;
    double scale, degrees;
    int graph;
    bool transparent, mirrored;
    int before;  // how many draws the pass noted before this one
};
constexpr size_t maxHeldTextBytes = 256;  // longer texts are drawn at once
struct TextDraw {
    int x, y, size;
    uint32_t colour;
    char text[maxHeldTextBytes];
};

// Sets up the picture for a new back screen and forgets the last one; EndPictures undoes it.
void StartPicture(bool softwareRenderer);
void EndPictures();

// Folds value into a draw's content, which tells it apart from another draw
// in the same area (its texture or text, size, turn, colour).
uint64_t MixContent(uint64_t content, uint64_t value);
// Notes that a draw covers area (clipped to the screen); every draw notes its
// areas before HoldDraw.
void NoteDrawn(SDL_Rect area, uint64_t content);
// The area a picture of width x height centred on (x, y) and turned by
// degrees may cover, with a margin for SDL's rounding.
SDL_Rect TurnedArea(double centreX, double centreY, double width, double height, double degrees);
// How many draws the pass has noted so far.
int DrawnCount();
// Where the pass's first `before` draws meet area, in parts (at most
// maxParts); how many, or -1 when that is not known. Outside them the back
// screen is black when the draw that asks comes.
int DrawnWithin(const SDL_Rect &area, int before, SDL_Rect *parts, int maxParts);

// HOLDING: keeps the draw back, to be drawn by render, and returns true.
// Otherwise false, once whatever was held has been drawn: the caller draws it
// now.
bool HoldDraw(const ImageDraw &draw, void (*render)(const ImageDraw &));
bool HoldDraw(const TextDraw &draw, void (*render)(const TextDraw &));
// HOLDING: draws what was held, for a draw that cannot be held; DRAWING from here.
void StopHolding();

// ClearScreen: starts the pass's picture (HOLDING, or DRAWING after a wipe).
void ClearPicture();
// Makes the back screen hold this pass's picture; true when it is the last
// picture again (nothing was drawn). The flip and anything that reads the
// back screen call it first.
bool SettlePicture();
// True when this pass has drawn exactly what the picture before it drew.
bool SameAsLastPicture();
// True when nothing has been drawn since the last clear.
bool NothingDrawn();
// Copies the back screen to the window's target: only what changed, or all
// of it; then EndPicture.
void ShowPicture(bool onlyChanges);
void EndPicture();
void ForgetPicture();

// When the renderer loses its textures. SDL_RENDER_TARGETS_RESET (Direct3D 9
// on every resize, fullscreen switch or lost device) leaves target textures
// empty: the back screen, and the pictures the images unit made once on them.
// SDL_RENDER_DEVICE_RESET loses every texture. The flip's next pass then
// draws the whole picture anew (ForgetPicture); the backend has the images
// (sdl_images.h), the glyphs (sdl_text.h) and the overlay made again.
