// The default font, opened at a cell height of the requested size; which file
// it is comes from the system's unit (FindDefaultFontFile).
#include <SDL_ttf.h>

#include <exception>
#include <string>
#include <thread>

#include "platform.h"
#include "sdl_internal.h"

namespace {

constexpr int maxFontSizes = 8;

struct SizedFont {
    int size = 0;
    TTF_Font *font = nullptr;
};

std::string fontFile;      // written by the search thread, read after it is joined
SizedFont fonts[maxFontSizes];
bool fontsReady = false;
bool fontFailed = false;   // the face could not be opened: logged once, never tried again
std::thread fontSearch;

void WaitForFonts() {
    if (fontSearch.joinable()) fontSearch.join();
}

}  // namespace

TTF_Font *FontForSize(int size) {
    WaitForFonts();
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

namespace {

// Runs on its own thread: a font search (fontconfig's start-up) takes as long
// as opening the window, so the two overlap.
void SearchFonts() {
    std::string family;
    std::string file = FindDefaultFontFile(family);
    if (file.empty()) return;
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return;
    }
    fontFile = file;
    fontsReady = true;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
}

}  // namespace

bool InitFonts() {
    WaitForFonts();
    try {
        fontSearch = std::thread(SearchFonts);
    } catch (const std::exception &error) {  // no thread to be had: the system's limit
        LogError("cannot start the font thread: %s", error.what());
        return false;
    }
    return true;
}

void EndFonts() {
    WaitForFonts();
    for (SizedFont &entry : fonts) {
        if (entry.font) TTF_CloseFont(entry.font);
        entry = SizedFont{};
    }
    if (fontsReady) TTF_Quit();
    fontsReady = fontFailed = false;
    fontFile.clear();
}
