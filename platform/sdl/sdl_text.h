// Fonts and text. Not part of the platform API.
#pragma once

// Text (sdl_text.cpp, or the benchmark's text unit): InitText starts the
// search for the default face early in InitPlatform (through InitFonts) and
// renders the glyphs of the texts PreloadText named once it is known; false
// (logged) when the search cannot start. ForgetGlyphTextures drops the
// glyphs' textures, made again when next drawn (the renderer lost them).
bool InitText();
void EndText();
void ForgetGlyphTextures();

// Fonts (sdl_font.cpp): TakeDefaultFont finds the system's default face
// (FindDefaultFontFile, sdl_system_desktop.h) and takes it, for the search;
// false (logged) when there is none or SDL_ttf cannot start. FontForSize
// gives the face at a cell height of size pixels, waiting for the search;
// FindSizedFont the same without waiting, for the search itself. Null when
// there is none.
bool TakeDefaultFont();
struct _TTF_Font;
_TTF_Font *FontForSize(int size);
_TTF_Font *FindSizedFont(int size);
void EndFonts();

// The search's start, where there are threads or not (sdl/desktop/, or
// sdl/browser/): runs search (the text unit's) on a thread of its own, or at
// once; WaitForFontSearch waits for it to end. False (logged) when it cannot
// start.
bool InitFonts(void (*search)());
void WaitForFontSearch();
