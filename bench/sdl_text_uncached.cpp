// Text rendered anew on every draw: each line through TTF_RenderUTF8_Solid
// into a fresh texture. Only for the benchmark's per-pass baseline.
#include <SDL_ttf.h>

#include <string>

#include "platform.h"
#include "sdl_picture.h"
#include "sdl_state.h"
#include "sdl_text.h"

namespace {
int fontSize = 16;
// The search takes the face alone: nothing is rendered ahead here.
void SearchFonts() { TakeDefaultFont(); }
}  // namespace

bool InitText() { return InitFonts(SearchFonts); }
void EndText() {
    WaitForFontSearch();
    EndFonts();
}
void SetFontSize(int size) { fontSize = size; }
int GetFontSize() { return fontSize; }
void PreloadText(int, const char *) {}  // nothing is rendered ahead here
void ForgetGlyphTextures() {}  // no glyph is kept

void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    TTF_Font *font = FontForSize(fontSize);
    if (!font || !text) return;
    StopHolding();  // every text is drawn at once here
    const int lineHeight = (fontSize + 2) & ~1;
    SDL_Color white{255, 255, 255, 255};
    std::string rest = text;
    for (int line = 0;; ++line) {
        size_t end = rest.find('\n');
        std::string part = rest.substr(0, end);
        if (!part.empty()) {
            SDL_Surface *surface = TTF_RenderUTF8_Solid(font, part.c_str(), white);
            SDL_Texture *texture = surface ? SDL_CreateTextureFromSurface(sdl.renderer, surface) : nullptr;
            if (texture) {
                SDL_SetTextureColorMod(texture, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
                SDL_Rect where{x, y + line * lineHeight, surface->w, surface->h};
                SDL_RenderCopy(sdl.renderer, texture, nullptr, &where);
                uint64_t content = MixContent(static_cast<uint64_t>(fontSize), colour);
                for (unsigned char c : part) content = MixContent(content, c);
                NoteDrawn(where, content);
                SDL_DestroyTexture(texture);
            }
            if (surface) SDL_FreeSurface(surface);
        }
        if (end == std::string::npos) break;
        rest = rest.substr(end + 1);
    }
}
