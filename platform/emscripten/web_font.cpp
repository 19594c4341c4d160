// The default font in the browser: the page ships a Japanese face cut down to
// the glyphs the game draws (scripts/web-font.py), at a fixed place in the
// module's file system, opened at a cell height of the requested size.
#include <SDL_ttf.h>

#include "platform.h"
#include "sdl_internal.h"

namespace {

const char fontFile[] = "/fonts/mirukaro-gothic.ttf";
constexpr int maxFontSizes = 8;

struct SizedFont {
    int size = 0;
    TTF_Font *font = nullptr;
};

SizedFont fonts[maxFontSizes];
bool fontsReady = false;
bool fontFailed = false;  // the face could not be opened: logged once, never tried again

}  // namespace

// Nothing to search for, and no thread: always true.
bool InitFonts() {
    if (fontsReady) return true;
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return true;
    }
    fontsReady = true;
    LogMessage("default font: Mirukaro Gothic (%s)", fontFile);
    return true;
}

void EndFonts() {
    for (SizedFont &entry : fonts) {
        if (entry.font) TTF_CloseFont(entry.font);
        entry = SizedFont{};
    }
    if (fontsReady) TTF_Quit();
    fontsReady = fontFailed = false;
}

TTF_Font *FontForSize(int size) {
    if (!fontsReady || fontFailed || size <= 0) return nullptr;
    SizedFont *slot = nullptr;
    for (SizedFont &entry : fonts) {
        if (entry.font && entry.size == size) return entry.font;
        if (!entry.font && !slot) slot = &entry;
    }
    if (!slot) {
        slot = &fonts[0];  // sizes come and go rarely: reuse the oldest slot
        TTF_CloseFont(slot->font);
        slot->font = nullptr;
    }
    // The cell height is the size: the largest point size whose line fits in it.
    TTF_Font *font = nullptr;
    for (int points = size; points > 0 && points >= size / 2; --points) {
        if (font) TTF_CloseFont(font);
        font = TTF_OpenFont(fontFile, points);
        if (!font || TTF_FontHeight(font) <= size) break;
    }
    if (!font) {
        // Every text drawn asks again: give the face up rather than retry and log.
        LogError("font %s at size %d: %s; texts will be skipped", fontFile, size, TTF_GetError());
        fontFailed = true;
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    slot->size = size;
    slot->font = font;
    return font;
}
