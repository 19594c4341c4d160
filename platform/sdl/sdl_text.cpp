// Text in the default font, drawn without antialiasing. Glyphs are rendered
// once by the face (sdl_text.h) and kept as textures, since rendering CJK text
// anew every pass is slow (its glyphs miss SDL_ttf's small cache).
#include <cstring>
#include <string>

#include "platform.h"
#include "sdl_picture.h"
#include "sdl_state.h"
#include "sdl_text.h"
#include "text_format.h"

namespace {

constexpr int glyphSlots = 2048;  // a power of two

struct Glyph {
    int size = 0;
    uint32_t codepoint = 0;
    SDL_Texture *texture = nullptr;
    SDL_Surface *surface = nullptr;  // rendered ahead, before there was a renderer
    int width = 0, height = 0, advance = 0;
};

Glyph glyphs[glyphSlots];
int fontSize = 16;

// The texts named ahead, by cell height.
constexpr int maxNamedTexts = 16;
struct NamedText {
    int size = 0;
    std::string text;
};
NamedText namedTexts[maxNamedTexts];
int namedTextCount = 0;

// A glyph's surface and metrics; the texture is made when it is first drawn.
Glyph RenderGlyphSurface(int size, uint32_t codepoint) {
    Glyph glyph;
    glyph.size = size;
    glyph.codepoint = codepoint;
    glyph.surface = RenderGlyph(size, codepoint, glyph.advance);
    if (glyph.surface) {
        glyph.width = glyph.surface->w;
        glyph.height = glyph.surface->h;
    }
    return glyph;
}

void MakeGlyphTexture(Glyph &glyph) {
    if (!glyph.surface) return;
    glyph.texture = SDL_CreateTextureFromSurface(sdl.renderer, glyph.surface);
    SDL_FreeSurface(glyph.surface);
    glyph.surface = nullptr;
}

bool Occupied(const Glyph &slot) { return slot.texture || slot.surface; }

// The glyph's slot in the table, or the free slot it would take; null when
// the table is crowded there.
Glyph *FindSlot(int size, uint32_t codepoint) {
    uint32_t start = (codepoint * 2654435761u) ^ static_cast<uint32_t>(size) * 40503u;
    for (int probe = 0; probe < 16; ++probe) {
        Glyph &slot = glyphs[(start + probe) & (glyphSlots - 1)];
        if (!Occupied(slot) || (slot.size == size && slot.codepoint == codepoint)) return &slot;
    }
    return nullptr;
}

const Glyph *FindGlyph(int size, uint32_t codepoint, Glyph &uncached) {
    Glyph *slot = FindSlot(size, codepoint);
    Glyph &glyph = slot ? *slot : uncached;  // table crowded: draw once, then drop
    if (!Occupied(glyph)) glyph = RenderGlyphSurface(size, codepoint);
    if (!glyph.texture) MakeGlyphTexture(glyph);
    return &glyph;
}

// Renders the glyphs of the texts named ahead, once the face is known; each
// becomes a texture when it is first drawn.
void RenderNamedTexts() {
    for (int i = 0; i < namedTextCount; ++i) {
        if (!FindSizedFace(namedTexts[i].size)) continue;
        const char *text = namedTexts[i].text.c_str();
        while (*text) {
            uint32_t codepoint = DecodeUtf8(&text);
            Glyph *slot = codepoint == '\n' ? nullptr : FindSlot(namedTexts[i].size, codepoint);
            if (slot && !Occupied(*slot)) *slot = RenderGlyphSurface(namedTexts[i].size, codepoint);
        }
    }
}

// The search for the default face, on a thread of its own where there are
// threads: the first screen's glyphs are rendered there too.
void SearchFonts() {
    if (TakeDefaultFont()) RenderNamedTexts();
}

}  // namespace

bool InitText() { return InitFonts(SearchFonts); }

void EndText() {
    WaitForFontSearch();  // it may still be rendering glyphs
    for (Glyph &glyph : glyphs) {
        if (glyph.texture) SDL_DestroyTexture(glyph.texture);
        if (glyph.surface) SDL_FreeSurface(glyph.surface);
        glyph = Glyph{};
    }
    EndFonts();
    fontSize = 16;
    for (NamedText &named : namedTexts) named = NamedText{};
    namedTextCount = 0;
}

void PreloadText(int size, const char *text) {
    if (namedTextCount < maxNamedTexts && text) namedTexts[namedTextCount++] = NamedText{size, text};
}

void SetFontSize(int size) { fontSize = size; }

int GetFontSize() { return fontSize; }

namespace {

// Goes through a text's glyphs as drawn at (x, y): draws them, or notes the
// area and content of each line.
void WalkString(int size, int x, int y, const char *text, uint32_t colour, bool draw) {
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
        const Glyph *glyph = FindGlyph(size, codepoint, uncached);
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

// Draws a text the picture held back.
void RenderTextDraw(const TextDraw &draw) {
    if (FaceForSize(draw.size)) WalkString(draw.size, draw.x, draw.y, draw.text, draw.colour, true);
}

}  // namespace

void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    if (!text || !FaceForSize(fontSize)) return;
    WalkString(fontSize, x, y, text, colour, false);
    size_t length = std::strlen(text);
    if (length < maxHeldTextBytes) {
        TextDraw draw{x, y, fontSize, colour, {}};
        std::memcpy(draw.text, text, length + 1);
        if (HoldDraw(draw, RenderTextDraw)) return;
    } else {
        StopHolding();  // too long to hold: drawn now, after what was held
    }
    WalkString(fontSize, x, y, text, colour, true);
}

void ForgetGlyphTextures() {
    // A glyph's surface was freed once its texture was made: the slot is
    // emptied, and the glyph rendered again when it is next drawn.
    for (Glyph &glyph : glyphs)
        if (glyph.texture) {
            SDL_DestroyTexture(glyph.texture);
            glyph = Glyph{};
        }
}
