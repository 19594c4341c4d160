// Text in the default font, drawn without antialiasing. Glyphs are rendered
// once and kept as textures, since rendering CJK text anew every pass is slow
// (its glyphs miss SDL_ttf's small cache).
#include <SDL_ttf.h>

#include <cstring>

#include "platform.h"
#include "sdl_internal.h"
#include "text_format.h"

namespace {

constexpr int glyphSlots = 2048;  // a power of two

struct Glyph {
    int size = 0;
    uint32_t codepoint = 0;
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0, advance = 0;
};

Glyph glyphs[glyphSlots];
int fontSize = 16;
unsigned textsDrawn = 0;  // wraps harmlessly in a shipped game that never takes it

Glyph RenderGlyph(TTF_Font *font, int size, uint32_t codepoint) {
    Glyph glyph;
    glyph.size = size;
    glyph.codepoint = codepoint;
    int minX, maxX, minY, maxY;
    if (TTF_GlyphMetrics32(font, codepoint, &minX, &maxX, &minY, &maxY, &glyph.advance) != 0)
        glyph.advance = 0;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface *surface = TTF_RenderGlyph32_Solid(font, codepoint, white);
    if (!surface) return glyph;
    glyph.width = surface->w;
    glyph.height = surface->h;
    glyph.texture = SDL_CreateTextureFromSurface(sdl.renderer, surface);
    SDL_FreeSurface(surface);
    return glyph;
}

const Glyph *FindGlyph(TTF_Font *font, int size, uint32_t codepoint, Glyph &uncached) {
    uint32_t start = (codepoint * 2654435761u) ^ static_cast<uint32_t>(size) * 40503u;
    for (int probe = 0; probe < 16; ++probe) {
        Glyph &slot = glyphs[(start + probe) & (glyphSlots - 1)];
        if (slot.texture && slot.size == size && slot.codepoint == codepoint) return &slot;
        if (!slot.texture) {
            slot = RenderGlyph(font, size, codepoint);
            return &slot;
        }
    }
    uncached = RenderGlyph(font, size, codepoint);  // table crowded: draw once, then drop
    return &uncached;
}

}  // namespace

bool InitText() { return InitFonts(); }

void EndText() {
    for (Glyph &glyph : glyphs) {
        if (glyph.texture) SDL_DestroyTexture(glyph.texture);
        glyph = Glyph{};
    }
    EndFonts();
    fontSize = 16;
}

void SetFontSize(int size) { fontSize = size; }

int GetFontSize() { return fontSize; }

namespace {

// Texts held back until the flip (see DeferDraw), by their place in the pass.
constexpr size_t deferredTextBytes = 256;
struct DeferredText {
    int x, y, size;
    uint32_t colour;
    char text[deferredTextBytes];
};
DeferredText deferredTexts[maxDeferredDraws];

// Goes through a text's glyphs as drawn at (x, y): draws them, or notes the
// area and content of each line.
void WalkString(TTF_Font *font, int size, int x, int y, const char *text, uint32_t colour, bool draw) {
    const int lineHeight = (size + 2) & ~1;  // the cell height plus 1, rounded up to even
    Uint8 red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    Uint8 alpha = colour >> 24;
    int penX = x, penY = y;
    SDL_Rect line{x, y, 0, 0};  // what this line has drawn, noted once for the whole line
    const uint64_t style = MixContent(static_cast<uint64_t>(size), colour);
    uint64_t content = style;
    while (*text) {
        uint32_t codepoint = DecodeUtf8(&text);
        if (codepoint == '\n') {
            if (!draw && line.w > 0) NoteDrawn(line, content);
            penX = x;
            penY += lineHeight;
            line = SDL_Rect{x, penY, 0, 0};
            content = style;
            continue;
        }
        Glyph uncached;
        const Glyph *glyph = FindGlyph(font, size, codepoint, uncached);
        content = MixContent(content, (static_cast<uint64_t>(codepoint) << 32) | static_cast<uint32_t>(penX));
        if (glyph->texture) {
            SDL_Rect where{penX, penY, glyph->width, glyph->height};
            if (draw) {
                SDL_SetTextureColorMod(glyph->texture, red, green, blue);
                SDL_SetTextureAlphaMod(glyph->texture, alpha);
                SDL_RenderCopy(sdl.renderer, glyph->texture, nullptr, &where);
            }
            SDL_UnionRect(&line, &where, &line);
        }
        penX += glyph->advance;
        if (uncached.texture) SDL_DestroyTexture(uncached.texture);
    }
    if (!draw && line.w > 0) NoteDrawn(line, content);
}

}  // namespace

void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    TTF_Font *font = FontForSize(fontSize);
    if (!font || !text) return;
    ++textsDrawn;
    WalkString(font, fontSize, x, y, text, colour, false);
    size_t length = std::strlen(text);
    int slot = length < deferredTextBytes ? DeferDraw(DEFERRED_TEXT) : -1;
    if (slot >= 0) {
        DeferredText &held = deferredTexts[slot];
        held.x = x;
        held.y = y;
        held.size = fontSize;
        held.colour = colour;
        std::memcpy(held.text, text, length + 1);
        return;
    }
    StopDeferring();  // too long to hold: drawn now, after what was held
    WalkString(font, fontSize, x, y, text, colour, true);
}

void DrawDeferredText(int slot) {
    const DeferredText &held = deferredTexts[slot];
    TTF_Font *font = FontForSize(held.size);
    if (font) WalkString(font, held.size, held.x, held.y, held.text, held.colour, true);
}

int TakeTextsDrawn() {
    int count = static_cast<int>(textsDrawn);
    textsDrawn = 0;
    return count;
}

