// Glyphs baked at build time (tools/glyphs.cpp writes them from SDL_ttf's own
// renderings), and the surfaces SDL_ttf would render from them, pixel for
// pixel: a glyph as TTF_RenderGlyph32_Solid gives it in white, a line as
// TTF_RenderUTF8_Blended gives it. Not part of the platform API.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// The glyph drawn for a character the face lacks (the face's glyph 0).
constexpr uint32_t missingGlyph = 0xFFFFFFFF;

struct BakedGlyph {
    uint32_t codepoint = 0;
    int advance = 0;                    // whole pixels
    int left = 0, top = 0;              // SDL_ttf's box: left edge and top above the baseline
    int width = 0, rows = 0;
    // The pixels that are not 0, as a rectangle from the pen's position at
    // the line's top (blended: coverage, a byte a pixel; solid: in the glyph's
    // own surface, whose size is surfaceWidth x surfaceHeight, a bit a pixel,
    // the first the highest, each row whole bytes).
    int imageX = 0, imageY = 0, imageWidth = 0, imageHeight = 0;
    int surfaceWidth = 0, surfaceHeight = 0;
    size_t pixels = 0;                  // offset into BakedGlyphs::pixels
};

struct BakedFace {
    bool blended = false;               // as TTF_RenderUTF8_Blended, else TTF_RenderGlyph32_Solid
    int size = 0;                       // cell height
    int height = 0, ascent = 0;         // TTF_FontHeight, TTF_FontAscent
    std::vector<BakedGlyph> glyphs;     // by codepoint, ascending
};

struct BakedGlyphs {
    std::vector<BakedFace> faces;
    std::vector<uint8_t> pixels;
};

// The file: its bytes from a BakedGlyphs, and back; false (why) when the bytes
// are not such a file or do not hold together.
std::vector<uint8_t> WriteBakedGlyphs(const BakedGlyphs &glyphs);
bool ReadBakedGlyphs(const std::vector<uint8_t> &bytes, BakedGlyphs &glyphs, std::string &why);

// How many bytes a glyph's image takes.
size_t BakedImageBytes(const BakedGlyph &glyph, bool blended);

const BakedFace *FindBakedFace(const BakedGlyphs &glyphs, bool blended, int size);
// The glyph of codepoint, else the face's missing glyph, else null.
const BakedGlyph *FindBakedGlyph(const BakedFace &face, uint32_t codepoint);

// A solid face's glyph in white, as an 8-bit surface with SDL_ttf's palette
// and colour key, and its advance; null if the face has neither it nor the
// missing glyph (advance untouched), or when the glyph has no pixels.
SDL_Surface *BakedGlyphSurface(const BakedGlyphs &glyphs, const BakedFace &face, uint32_t codepoint, int &advance);
// A blended face's line of UTF-8 text in colour; null for a text of no width.
SDL_Surface *BakedTextSurface(const BakedGlyphs &glyphs, const BakedFace &face, const char *text, SDL_Color colour);
