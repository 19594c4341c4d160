// The face on SDL_ttf: the default font, opened at a cell height of the
// requested size. Which file it is, the system says (FindDefaultFontFile): the
// search takes it here.
#include <SDL_ttf.h>

#include <string>

#include "platform.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"

namespace {

constexpr int maxFontSizes = 8;

struct SizedFont {
    int size = 0;
    int points = 0;
    TTF_Font *font = nullptr;
};

std::string fontFile;      // written by the search, read after WaitForFontSearch
SizedFont fonts[maxFontSizes];
bool fontsReady = false;
bool fontFailed = false;   // the face could not be opened: logged once, never tried again

}  // namespace

bool TakeFontFile(const std::string &file) {
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return false;
    }
    fontFile = file;
    fontsReady = true;
    return true;
}

bool TakeDefaultFont() {
    std::string family;
    std::string file = FindDefaultFontFile(family);
    if (file.empty() || !TakeFontFile(file)) return false;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
    return true;
}

namespace {

TTF_Font *FindSizedFont(int size) {
    if (!fontsReady || fontFailed || size <= 0) return nullptr;
    for (SizedFont &entry : fonts)
        if (entry.font && entry.size == size) return entry.font;
    SizedFont *slot = nullptr;
    for (SizedFont &entry : fonts)
        if (!entry.font) slot = slot ? slot : &entry;
    if (!slot) {
        slot = &fonts[0];  // sizes come and go rarely: reuse the oldest slot
        TTF_CloseFont(slot->font);
        slot->font = nullptr;
    }
    // The cell height is the size: take the largest point size whose line fits in it.
    TTF_Font *font = nullptr;
    int points = size;
    for (; points > 0 && points >= size / 2; --points) {
        if (font) TTF_CloseFont(font);
        font = TTF_OpenFont(fontFile.c_str(), points);
        if (!font) break;
        if (TTF_FontHeight(font) <= size) break;
    }
    if (!font) {
        // Every text drawn asks again: give the face up rather than retry and
        // log on every draw.
        LogError("font %s at size %d: %s; texts will be skipped", fontFile.c_str(), size,
                 TTF_GetError());
        fontFailed = true;
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    slot->size = size;
    slot->points = points;
    slot->font = font;
    return font;
}

}  // namespace

TTF_Font *FontForSize(int size) {
    WaitForFontSearch();
    return FindSizedFont(size);
}

int FontPoints(int size) {
    if (!FontForSize(size)) return 0;
    for (const SizedFont &entry : fonts)
        if (entry.font && entry.size == size) return entry.points;
    return 0;
}

bool FaceForSize(int size) { return FontForSize(size) != nullptr; }

bool FindSizedFace(int size) { return FindSizedFont(size) != nullptr; }

SDL_Surface *RenderGlyph(int size, uint32_t codepoint, int &advance) {
    TTF_Font *font = FindSizedFont(size);
    if (!font) return nullptr;
    int minX, maxX, minY, maxY;
    if (TTF_GlyphMetrics32(font, codepoint, &minX, &maxX, &minY, &maxY, &advance) != 0) advance = 0;
    return TTF_RenderGlyph32_Solid(font, codepoint, SDL_Color{255, 255, 255, 255});
}

SDL_Surface *RenderLine(int size, const char *text, SDL_Color colour) {
    TTF_Font *font = FontForSize(size);
    return font ? TTF_RenderUTF8_Blended(font, text, colour) : nullptr;
}

void EndFonts() {
    WaitForFontSearch();
    for (SizedFont &entry : fonts) {
        if (entry.font) TTF_CloseFont(entry.font);
        entry = SizedFont{};
    }
    if (fontsReady) TTF_Quit();
    fontsReady = fontFailed = false;
    fontFile.clear();
}
