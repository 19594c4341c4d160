// The default font: "ＭＳ ゴシック" where the system has it, else a fixed-pitch
// Japanese face from fontconfig, drawn without antialiasing at a cell height
// of the requested size. Glyphs are rendered once and kept as textures, since
// rendering CJK text anew every pass is slow.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "platform.h"
#include "sdl_internal.h"
#include "text_format.h"

namespace {

// The limit handed to ReadWholeFile, 64 MiB: the whole font file is held in memory.
constexpr size_t maxFontFileBytes = 64u << 20;
constexpr int maxFontSizes = 8;
constexpr int glyphSlots = 2048;  // a power of two

// An opened font under the cell size asked for, which may differ from the point size it was opened
// at. A null font marks the slot as free.
struct SizedFont {
    int size = 0;
    TTF_Font *font = nullptr;
};

// A cached glyph, keyed by cell size and codepoint. A null texture marks the slot as free, even
// where the other fields are filled.
struct Glyph {
    int size = 0;
    uint32_t codepoint = 0;
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0, advance = 0;
};

// Open fonts read from these bytes through SDL_RWFromConstMem, which makes no copy, so they must
// neither move nor change until the fonts are closed.
std::vector<unsigned char> fontBytes;
SizedFont fonts[maxFontSizes];
Glyph glyphs[glyphSlots];
int fontSize = 16;
bool textReady = false;

// Fontconfig's spacing values rise from proportional through dual to mono and charcell, so the
// comparison also takes dual-width faces, whose Japanese glyphs are twice as wide as the Latin
// ones. A pattern that states no spacing is refused.
bool HasSpacingFixed(FcPattern *font) {
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch &&
           spacing >= FC_DUAL;
}

// Fontconfig's weaker answer, the same language for another territory, does not count. The
// language set stays the pattern's own and is not freed here.
bool HasJapanese(FcPattern *font) {
    FcLangSet *langs = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>("ja")) == FcLangEqual;
}

// The string found belongs to the pattern; the std::string returned is a copy, so it outlives the
// pattern the callers destroy.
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
        // FcFontList gives only fonts that carry the name, where FcFontMatch would offer a
        // substitute for a missing one.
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
    // FcFontMatch returns the nearest font even when it misses the request, hence the checks on
    // what came back. A refused font leaves the result empty, which sends FindDefaultFont on to
    // its next choice.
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

// Gives the open font for a cell size, opening it on first use. Null when InitText did not
// succeed, the size is not positive or the font cannot be opened; DrawString then draws nothing.
TTF_Font *FontForSize(int size) {
    if (!textReady || size <= 0) return nullptr;
    for (SizedFont &entry : fonts)
        if (entry.font && entry.size == size) return entry.font;
    SizedFont *slot = nullptr;
    for (SizedFont &entry : fonts)
        if (!entry.font) slot = slot ? slot : &entry;
    if (!slot) {
        slot = &fonts[0];  // sizes come and go rarely: reuse the oldest slot
        TTF_CloseFont(slot->font);
        // Should the opening below fail, the slot must read as free instead of holding a closed
        // font.
        slot->font = nullptr;
    }
    // The cell height is the size: take the largest point size whose line fits in it.
    TTF_Font *font = nullptr;
    // Size 16 tries 16 points, then 15, and so on down to 8, stopping at the first whose line is
    // at most 16 high. If none fits, the last one tried stays open and is used although it is too
    // tall.
    for (int points = size; points > 0 && points >= size / 2; --points) {
        if (font) TTF_CloseFont(font);
        // The 1 passed to TTF_OpenFontRW hands the source over to SDL_ttf, so it is not freed
        // here.
        SDL_RWops *source = SDL_RWFromConstMem(fontBytes.data(), static_cast<int>(fontBytes.size()));
        font = TTF_OpenFontRW(source, 1, points);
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

// Renders in white because DrawString tints the texture by multiplication: white times a colour is
// that colour, and one texture serves them all. When rendering fails the glyph has no texture but
// keeps its advance, so the text after it still lands in place.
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
    glyph.texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return glyph;
}

// Looks the glyph up by open addressing: from the hashed start it tries up to 16 neighbouring
// slots, the mask wrapping 2050 round to 2. The result points into the table or at uncached, whose
// texture the caller must destroy.
const Glyph *FindGlyph(TTF_Font *font, int size, uint32_t codepoint, Glyph &uncached) {
    uint32_t start = (codepoint * 2654435761u) ^ static_cast<uint32_t>(size) * 40503u;
    for (int probe = 0; probe < 16; ++probe) {
        Glyph &slot = glyphs[(start + probe) & (glyphSlots - 1)];
        if (slot.texture && slot.size == size && slot.codepoint == codepoint) return &slot;
        // Slots are emptied only all together, in EndText, so the first free one proves that the
        // glyph is not further along.
        if (!slot.texture) {
            slot = RenderGlyph(font, size, codepoint);
            return &slot;
        }
    }
    uncached = RenderGlyph(font, size, codepoint);  // table crowded: draw once, then drop
    return &uncached;
}

}  // namespace

bool InitText() {
    if (!FcInit()) {
        LogError("fontconfig could not start; texts will be skipped");
        return false;
    }
    std::string family;
    std::string file = FindDefaultFont(family);
    if (file.empty()) {
        LogError("no fixed-pitch font found; texts will be skipped");
        return false;
    }
    std::string why;
    if (!ReadWholeFile(file.c_str(), maxFontFileBytes, fontBytes, why)) {
        LogError("font %s: %s; texts will be skipped", file.c_str(), why.c_str());
        return false;
    }
    if (TTF_Init() != 0) {
        LogError("SDL_ttf: %s; texts will be skipped", TTF_GetError());
        return false;
    }
    // Set only once everything above has succeeded: until then FontForSize gives no font and
    // DrawString returns early.
    textReady = true;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
    return true;
}

// The order matters: fonts close before TTF_Quit, and their bytes go last because open fonts read
// from them. The textures belong to the renderer, so this must run while it still exists.
void EndText() {
    for (Glyph &glyph : glyphs) {
        if (glyph.texture) SDL_DestroyTexture(glyph.texture);
        glyph = Glyph{};
    }
    for (SizedFont &entry : fonts) {
        if (entry.font) TTF_CloseFont(entry.font);
        entry = SizedFont{};
    }
    if (textReady) TTF_Quit();
    textReady = false;
    fontBytes.clear();
    fontBytes.shrink_to_fit();
    fontSize = 16;
}

void SetFontSize(int size) { fontSize = size; }

int GetFontSize() { return fontSize; }

// Draws from the top left corner x, y, taking the colour as 0xAARRGGBB; a newline returns the pen
// to x.
void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    TTF_Font *font = FontForSize(fontSize);
    if (!font || !text) return;
    // Size 16 gives 18, and size 15 gives 16.
    const int lineHeight = (fontSize + 2) & ~1;  // the cell height plus 1, rounded up to even
    Uint8 red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    Uint8 alpha = colour >> 24;
    int penX = x, penY = y;
    SDL_Rect line{x, y, 0, 0};  // what this line has drawn, noted once for the whole line
    while (*text) {
        uint32_t codepoint = DecodeUtf8(&text);
        if (codepoint == '\n') {
            if (line.w > 0) NoteDrawn(line);
            penX = x;
            penY += lineHeight;
            line = SDL_Rect{x, penY, 0, 0};
            continue;
        }
        Glyph uncached;
        const Glyph *glyph = FindGlyph(font, fontSize, codepoint, uncached);
        if (glyph->texture) {
            // The texture is shared by every text that uses this glyph, so the tint of an earlier
            // draw must be replaced each time.
            SDL_SetTextureColorMod(glyph->texture, red, green, blue);
            SDL_SetTextureAlphaMod(glyph->texture, alpha);
            SDL_Rect where{penX, penY, glyph->width, glyph->height};
            SDL_RenderCopy(renderer, glyph->texture, nullptr, &where);
            // SDL_UnionRect ignores an empty rectangle, so the line's first glyph sets the area
            // and later ones widen it.
            SDL_UnionRect(&line, &where, &line);
        }
        penX += glyph->advance;
        // Filled only when the table had no room; nothing else holds this texture.
        if (uncached.texture) SDL_DestroyTexture(uncached.texture);
    }
    if (line.w > 0) NoteDrawn(line);
}

void DrawFormatString(int x, int y, uint32_t colour, const char *format, ...) {
    char text[maxFormattedBytes + 1];
    va_list args;
    va_start(args, format);
    FormatText(text, format, args);
    va_end(args);
    DrawString(x, y, text, colour, 0);
}
