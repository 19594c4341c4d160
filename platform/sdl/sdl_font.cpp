// The default font, opened at a cell height of the requested size. Which file
// it is, the system says (FindDefaultFontFile): the search takes it here.
#include <SDL_ttf.h>

#include <string>

#include "platform.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"

namespace {

constexpr int maxFontSizes = 8;

struct SizedFont {
    int size = 0;
    TTF_Font *font = nullptr;
};

std::string fontFile;      // written by the search, read after WaitForFontSearch
SizedFont fonts[maxFontSizes];
bool fontsReady = false;
bool fontFailed = false;   // the face could not be opened: logged once, never tried again

// Takes file as the default face once it is known; false (logged) if
// SDL_ttf cannot start.
bool UseFontFile(const std::string &file) {
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return false;
    }
    fontFile = file;
    fontsReady = true;
    return true;
}

}  // namespace

bool TakeDefaultFont() {
    std::string family;
    std::string file = FindDefaultFontFile(family);
    if (file.empty() || !UseFontFile(file)) return false;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
    return true;
}

TTF_Font *FontForSize(int size) {
    WaitForFontSearch();
    return FindSizedFont(size);
}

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
    for (int points = size; points > 0 && points >= size / 2; --points) {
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
    slot->font = font;
    return font;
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
