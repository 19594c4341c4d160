// Text in the default font, drawn without antialiasing. Glyphs are rendered
// once and kept as textures, since rendering CJK text anew every pass is slow
// (its glyphs miss SDL_ttf's small cache).
#include <SDL_ttf.h>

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

void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    TTF_Font *font = FontForSize(fontSize);
    if (!font || !text) return;
    const int lineHeight = (fontSize + 2) & ~1;  // the cell height plus 1, rounded up to even
    Uint8 red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    Uint8 alpha = colour >> 24;
    int penX = x, penY = y;
    SDL_Rect line{x, y, 0, 0};  // what this line has drawn, noted once for the whole line
    const uint64_t style = MixContent(static_cast<uint64_t>(fontSize), colour);
    uint64_t content = style;
    while (*text) {
        uint32_t codepoint = DecodeUtf8(&text);
        if (codepoint == '\n') {
            if (line.w > 0) NoteDrawn(line, content);
            penX = x;
            penY += lineHeight;
            line = SDL_Rect{x, penY, 0, 0};
            content = style;
            continue;
        }
        Glyph uncached;
        const Glyph *glyph = FindGlyph(font, fontSize, codepoint, uncached);
        content = MixContent(content, (static_cast<uint64_t>(codepoint) << 32) | static_cast<uint32_t>(penX));
        if (glyph->texture) {
            SDL_SetTextureColorMod(glyph->texture, red, green, blue);
            SDL_SetTextureAlphaMod(glyph->texture, alpha);
            SDL_Rect where{penX, penY, glyph->width, glyph->height};
            SDL_RenderCopy(sdl.renderer, glyph->texture, nullptr, &where);
            SDL_UnionRect(&line, &where, &line);
        }
        penX += glyph->advance;
        if (uncached.texture) SDL_DestroyTexture(uncached.texture);
    }
    if (line.w > 0) NoteDrawn(line, content);
    ++textsDrawn;
}

int TakeTextsDrawn() {
    int count = static_cast<int>(textsDrawn);
    textsDrawn = 0;
    return count;
}

