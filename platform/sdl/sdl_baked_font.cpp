// The face from glyphs baked at build time (sdl_baked_glyphs.h): the same
// pixels SDL_ttf draws from the font, without a font renderer. Which file
// holds them, the system says (FindDefaultFontFile): the search reads it here.
#include <string>

#include "platform.h"
#include "sdl_baked_glyphs.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"
#include "system.h"

namespace {

constexpr size_t maxGlyphFileBytes = 8 << 20;

BakedGlyphs baked;
bool bakedReady = false;
int missingSize = 0;  // the last size asked for that the file lacks, logged once

// The face at a size, or null (a size the file lacks is logged, once a size).
const BakedFace *FindFace(bool blended, int size) {
    const BakedFace *face = bakedReady ? FindBakedFace(baked, blended, size) : nullptr;
    if (!face && bakedReady && missingSize != size) {
        LogError("the baked glyphs have no %s face of size %d; its texts are skipped", blended ? "blended" : "solid",
                 size);
        missingSize = size;
    }
    return face;
}

}  // namespace

bool TakeDefaultFont() {
    std::string family, why;
    std::string file = FindDefaultFontFile(family);
    std::vector<unsigned char> bytes;
    if (file.empty()) return false;
    if (!SysReadWholeFile(file.c_str(), maxGlyphFileBytes, bytes, why) || !ReadBakedGlyphs(bytes, baked, why)) {
        LogError("font %s: %s; texts will be skipped", file.c_str(), why.c_str());
        return false;
    }
    bakedReady = true;
    LogMessage("default font: %s (%s, %d faces baked)", family.c_str(), file.c_str(),
               static_cast<int>(baked.faces.size()));
    return true;
}

bool FaceForSize(int size) {
    WaitForFontSearch();
    return FindSizedFace(size);
}

bool FindSizedFace(int size) { return FindFace(false, size) != nullptr; }

SDL_Surface *RenderGlyph(int size, uint32_t codepoint, int &advance) {
    const BakedFace *face = FindFace(false, size);
    return face ? BakedGlyphSurface(baked, *face, codepoint, advance) : nullptr;
}

SDL_Surface *RenderLine(int size, const char *text, SDL_Color colour) {
    WaitForFontSearch();
    const BakedFace *face = FindFace(true, size);
    return face ? BakedTextSurface(baked, *face, text, colour) : nullptr;
}

void EndFonts() {
    WaitForFontSearch();
    baked = BakedGlyphs{};
    bakedReady = false;
    missingSize = 0;
}
