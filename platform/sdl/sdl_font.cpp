// The default font: "ＭＳ ゴシック" where the system has it, else a fixed-pitch
// Japanese face from fontconfig, opened at a cell height of the requested size.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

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
std::thread fontSearch;

void WaitForFonts() {
    if (fontSearch.joinable()) fontSearch.join();
}

bool HasSpacingFixed(FcPattern *font) {
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch &&
           spacing >= FC_DUAL;
}

bool HasJapanese(FcPattern *font) {
    FcLangSet *langs = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>("ja")) == FcLangEqual;
}

std::string FileOf(FcPattern *font) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return "";
    return reinterpret_cast<const char *>(file);
}

std::string FamilyOf(FcPattern *font) {
    FcChar8 *family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return "?";
    return reinterpret_cast<const char *>(family);
}

// The installed face of one of the given family names, if any.
std::string FindFamily(const char *const *names, std::string &family) {
    for (const char *const *name = names; *name; ++name) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(*name));
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
        FcFontSet *found = FcFontList(nullptr, pattern, objects);
        std::string file = found && found->nfont > 0 ? FileOf(found->fonts[0]) : "";
        if (!file.empty()) family = FamilyOf(found->fonts[0]);
        if (found) FcFontSetDestroy(found);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!file.empty()) return file;
    }
    return "";
}

// The best match for a fontconfig pattern, if it is fixed-pitch (and Japanese when asked).
std::string MatchFixed(const char *query, bool needJapanese, std::string &family) {
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(query));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (font && HasSpacingFixed(font) && (!needJapanese || HasJapanese(font))) {
        file = FileOf(font);
        family = FamilyOf(font);
    }
    if (font) FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return file;
}

std::string FindDefaultFont(std::string &family) {
    static const char *const gameFace[] = {"ＭＳ ゴシック", "MS Gothic", nullptr};
    std::string file = FindFamily(gameFace, family);
    if (file.empty()) file = MatchFixed("monospace:lang=ja", true, family);
    if (file.empty()) {
        file = MatchFixed("monospace", false, family);
        if (!file.empty())
            LogError("no fixed-pitch Japanese font found; using %s, Japanese text will be missing",
                     family.c_str());
    }
    return file;
}

}  // namespace

TTF_Font *FontForSize(int size) {
    WaitForFonts();
    if (!fontsReady || size <= 0) return nullptr;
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
        LogError("font at size %d: %s", size, TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    slot->size = size;
    slot->font = font;
    return font;
}

namespace {

// Runs on its own thread: fontconfig's start-up takes as long as opening the
// window, so the two overlap.
void SearchFonts() {
    if (!FcInit()) {
        LogError("fontconfig could not start; texts will be skipped");
        return;
    }
    std::string family;
    std::string file = FindDefaultFont(family);
    FcFini();  // only the file's name is needed from here on: give back fontconfig's caches
    if (file.empty()) {
        LogError("no fixed-pitch font found; texts will be skipped");
        return;
    }
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return;
    }
    fontFile = file;
    fontsReady = true;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
}

}  // namespace

void InitFonts() {
    WaitForFonts();
    fontSearch = std::thread(SearchFonts);
}

void EndFonts() {
    WaitForFonts();
    for (SizedFont &entry : fonts) {
        if (entry.font) TTF_CloseFont(entry.font);
        entry = SizedFont{};
    }
    if (fontsReady) TTF_Quit();
    fontsReady = false;
    fontFile.clear();
}
