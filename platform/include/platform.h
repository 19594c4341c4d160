// The thin layer through which the game reaches the window, drawing, text,
// sound, keyboard, random numbers, sine and cosine, and the log. One header; the
// backend (SDL for the game, headless for tests and the replay tool) is chosen
// at link time. The keyboard's scan codes are in key_codes.h; what differs by
// operating system (files, the lock, the clock) is behind system.h.
//
// A backend implements every function here but those marked [shared]: the
// code every backend shares (platform/common/) provides them, so that their
// results agree whichever backend runs the game.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Window and frame ------------------------------------------------------

// Records the window's title (UTF-8); called before InitPlatform.
void SetWindowTitle(const char *title);
// Records windowed (true) or full-screen start; called before InitPlatform.
void ChangeWindowMode(bool windowed);
// Records the back screen's size; before InitPlatform. colourBits and refreshRate
// are ignored by every backend (the back screen is always 32-bit, and the loop
// runs at 60 passes a second whatever the display); the headless one records them.
void SetScreenMode(int width, int height, int colourBits, int refreshRate);
// Records whether the window may be resized with the picture scaled; before InitPlatform.
void SetWindowResizable(bool resizable);
// Opens the window and devices and seeds the random numbers; 0, or -1 on failure.
int InitPlatform();
// Releases every handle and closes the window; called once after the frame loop.
void EndPlatform();
// Sends all later drawing to the back screen; called once at start-up.
void SetDrawTargetBackScreen();
// Shows the back screen and holds the loop to 60 passes a second; 0 on success.
int FlipScreen();
// Handles pending window events, waiting while the game is paused; -1 once it must end.
int PumpMessages();
// Fills the back screen with black; 0 on success.
int ClearScreen();

// ---- Drawing ---------------------------------------------------------------

// Names an image LoadImageFile will be asked for, so that it is read and decoded
// while InitPlatform opens the window; called before InitPlatform.
void PreloadImage(const char *path);
// Loads a PNG image with its alpha; a graph handle >= 0, or -1 if it cannot be read.
int LoadImageFile(const char *path);
// Draws an image centred on (x, y), scaled, turned clockwise by angle; nothing for -1.
void DrawRotatedImage(int x, int y, double scale, double angle, int graph, bool transparent,
                      bool mirrored);
// [shared] Returns the colour value of an opaque red, green and blue.
uint32_t GetColour(int red, int green, int blue);

// ---- Text ------------------------------------------------------------------

// Names a text the first screen draws at the given cell height, so that its
// glyphs are rendered while InitPlatform opens the window; before InitPlatform.
void PreloadText(int size, const char *text);
// Sets the cell height in pixels of the default font for every later text.
void SetFontSize(int size);
// Returns the default font's current cell height.
int GetFontSize();
// Draws UTF-8 text with the top-left of its first cell at (x, y); '\n' starts a new line.
// edgeColour is ignored by every backend: no edge is drawn (the game passes 0).
void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t edgeColour);
// [shared] Formats as printf (at most 2048 bytes) and draws the result like DrawString.
void DrawFormatString(int x, int y, uint32_t colour, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// One of the game's texts as it draws or shows it, in Japanese, and in English.
struct GameText {
    const char *japanese;
    const char *english;
};
// [shared] Hands the platform the game's table of its texts (kept, not
// copied); once, at start-up. A text drawn or shown later whose pointer is a
// table entry's japanese (that very pointer, not a copy) appears in the
// player's language.
void SetGameTexts(const GameText *texts, int count);

// ---- Sound -----------------------------------------------------------------

// Names a track LoadSound will be asked for, so that it is read and checked
// while InitPlatform opens the window; called before InitPlatform.
void PreloadSound(const char *path);
// Loads an Ogg Vorbis track with the given number of voices; a sound handle, or -1.
int LoadSound(const char *path, int voices);
// Starts the track from the top on its next voice, in the background; returns at once.
void PlaySoundBackground(int sound);
// Silences every voice of the track.
void StopSound(int sound);

// ---- Overlay and dropped files --------------------------------------------------

// Text the backend shows over the game's picture and never in it (screenshots
// and the headless traces stay the game's): a small mark in the top-right
// corner, and a message at the bottom. "" takes it away.
void SetOverlayMark(const char *text);
void SetOverlayMessage(const char *text);
// The path (UTF-8) of a file the player dropped onto the window since the
// last call, copied into path; false when none was.
bool TakeDroppedFile(char *path, int size);
// [shared] The bytes of a file handed over without a path since the last
// call (a page has none: a replay's link, or a file dropped onto it or chosen
// with its button), copied into bytes up to size, with count how many it has
// (more than size when they did not fit) and name what the log calls it;
// false when none was.
bool TakeDroppedBytes(void *bytes, size_t size, size_t &count, const char *&name);
// The most such a file may have (the page refuses a larger one itself): 1.25
// MiB, the largest replay file rounded up (game/replays.cpp checks).
constexpr size_t maxDroppedFileBytes = 1310720;

// ---- The board -----------------------------------------------------------------

// The online board, where the player has turned it on (it is off by default,
// and in the headless backend and the replay tool). The game learns nothing
// of how it is reached; what the board says is shown over the picture.

// [shared] Names the game's difficulties in order (the board numbers them
// from 1), for the board's challenges and what it says; once, before InitPlatform.
void SetBoardDifficulties(const char *const *labels, int count);
// [shared] At the start of a played attempt on that difficulty: true with
// the seed of a challenge the board gave for it, the attempt then being the
// board's (its random numbers start at that seed with none drawn); false when
// the board is off or has none at hand, and the attempt is not for the board.
bool TakeBoardChallenge(int32_t difficulty, uint32_t &seed);
// [shared] At the end of a played attempt: its replay file (size 0 when none
// was kept) and its passes, sent to the board in the background when the
// attempt took a challenge; kept and sent again while it cannot be.
void SubmitToBoard(const uint8_t *replay, size_t size, int32_t passes);
// B on the title: the board's page in the system's browser (or, with the
// board off, a word saying so).
void OpenBoardPage();

// ---- Keyboard --------------------------------------------------------------

// Fills 256 bytes, one per scan code: 1 while that key is held, else 0; once a pass.
void GetKeyStates(unsigned char keys[256]);

// ---- Random numbers ----------------------------------------------------------

// [shared] Returns an integer from 0 to max, both included (MT19937); the
// backend seeds it in InitPlatform.
int GetRandom(int max);
// [shared] Where the random numbers stand: their seed, and how many 32-bit
// outputs they have given since (GetRandom takes one a call). Setting a
// position taken before gives the same numbers again; for replays.
struct RandomPosition {
    uint32_t seed;
    uint64_t drawn;
};
RandomPosition GetRandomPosition();
void SetRandomPosition(const RandomPosition &position);

// ---- Sine and cosine -----------------------------------------------------------

// [shared] sin(x) and cos(x) correctly rounded, the same bits on every system
// and compiler; NaN for an infinity.
double ComputeSin(double x);
double ComputeCos(double x);

// ---- Log -------------------------------------------------------------------

// [shared] Appends a line to Log.txt; failures also go to stderr through LogError.
void LogMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// [shared] Appends a failure to Log.txt and writes it to stderr.
void LogError(const char *format, ...) __attribute__((format(printf, 1, 2)));
