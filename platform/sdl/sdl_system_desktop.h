// The system's desktop (sdl/linux/, sdl/windows/, sdl/browser/): what the SDL
// backend asks of each system it runs on. sdl/skeleton/ stubs every one, for
// a new system to start from. Not part of the platform API.
#pragma once

#include <string>

// Readies the process for the display before any thread starts (it may set
// the environment); called once by InitPlatform.
void PrepareDisplay();
// Opens the desktop's display (false with SDL's error saying why): the
// system's own drivers, or the one the user names in SDL_VIDEODRIVER. SDL's
// offscreen and dummy drivers would "succeed" with no display at all, so they
// are never picked on our own.
bool OpenDisplay();
// The desktop's DPI for the window; 0 when nothing says.
double DesktopDpi();
// Asks the system to keep the window's proportion while it is resized
// (elsewhere the picture is letterboxed instead), and its size at least a
// quarter of the back screen's.
void KeepAspectWhileResizing();
// True when the display surely has no event for SDL's pump; false when it
// might or cannot be told. readSincePump: SDL may have read from the display
// since the last pump (a present waits for its reply). PumpMessages then
// skips the pump.
bool IsDisplayQuiet(bool readSincePump);
// Gives the window its title also in the forms older tools read, where SDL
// leaves one garbled (X11's WM_NAME); before the window is shown.
void SetLegacyWindowTitle();
// Shows the overlay's mark (mark true) or message (sdl_overlay.h) also
// around the window, as the player reads it ("" for none), each time the game
// sets it, again or not: where the desktop has a place of its own for them
// (the page's line under the picture). Linux and Windows show them in the
// window alone.
void ShowOverlayAroundWindow(bool mark, const char *text);
// Between passes, never waiting: answers another copy's request to come
// forward (SysTakeSecondCopyRequest) by bringing the window to the front,
// restored if minimised, where the asking copy cannot do that itself; true
// when one came, with the file it handed over in file ("" for none).
bool AnswerAnotherCopy(std::string &file);
// The file of the default font: "ＭＳ ゴシック" where the system has it, else a
// fixed-pitch Japanese face; family is its name. Empty (and logged) when there
// is none. Called by the font search, on its thread where there are threads.
std::string FindDefaultFontFile(std::string &family);
// The board's address the game uses where the player has set none: empty
// (the board off) on the desktop; in a page, the board its host names.
std::string HostBoardAddress();
// The board's page for people, or empty while the board is off, whenever it
// changes: a page shows its link beside the canvas; a desktop has no use for it.
void ShowBoardLink(const std::string &page);
// Where the glyphs are baked (sdl_baked_font.cpp), the file of the faces that
// the default one leaves to a later download, once it has arrived: waits for
// it, handing the main thread to the system meanwhile. Empty when none comes.
std::string AwaitLaterFontFile();
