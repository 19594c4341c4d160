// Fonts and text. Not part of the platform API.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// Text (sdl_text.cpp, or the benchmark's text unit): InitText starts the
// search for the default face early in InitPlatform (through InitFonts) and
// renders the glyphs of the texts PreloadText named once it is known; false
// (logged) when the search cannot start. ForgetGlyphTextures drops the
// glyphs' textures, made again when next drawn (the renderer lost them).
bool InitText();
void EndText();
void ForgetGlyphTextures();

// The face the texts are drawn with: SDL_ttf drawing from the default font's
// file (sdl_font.cpp, the desktops), or the glyphs baked from it at build time
// (sdl_baked_font.cpp, the browser: no font renderer in the page). The text
// unit chooses the face with the system's cmake file (add_sdl_backend).
// TakeDefaultFont finds the system's default face (FindDefaultFontFile,
// sdl_system_desktop.h) and takes it, for the search; false (logged) when
// there is none or it cannot be read. FaceForSize says whether texts can be
// drawn at a cell height of size pixels, waiting for the search; FindSizedFace
// the same without waiting, for the search itself. RenderGlyph gives a glyph
// in white as TTF_RenderGlyph32_Solid does, and its advance (null when it has
// no pixels or there is no face; it does not wait); RenderLine a line of text
// in colour as TTF_RenderUTF8_Blended does (null without the face or for a
// text of no width; it waits).
bool TakeDefaultFont();
bool FaceForSize(int size);
bool FindSizedFace(int size);
SDL_Surface *RenderGlyph(int size, uint32_t codepoint, int &advance);
SDL_Surface *RenderLine(int size, const char *text, SDL_Color colour);
void EndFonts();

// SDL_ttf's face itself (sdl_font.cpp alone): FontForSize at a cell height,
// for the benchmark's text unit, which renders every text anew through it (it
// waits for the search; null when there is none); for the glyphs' baker
// (tools/glyphs.cpp), TakeFontFile takes a font's file as the face without a
// search, and FontPoints gives the point size a cell height opens it at (0
// when none).
struct _TTF_Font;
_TTF_Font *FontForSize(int size);
bool TakeFontFile(const std::string &file);
int FontPoints(int size);

// The search's start, where there are threads or not (sdl/desktop/, or
// sdl/browser/): runs search (the text unit's) on a thread of its own, or at
// once; WaitForFontSearch waits for it to end. False (logged) when it cannot
// start.
bool InitFonts(void (*search)());
void WaitForFontSearch();
