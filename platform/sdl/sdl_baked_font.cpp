// The face from glyphs baked at build time (sdl_baked_glyphs.h): the same
// pixels SDL_ttf draws from the font, without a font renderer. Which file
// holds them, the system says (FindDefaultFontFile): the search reads it here.
// The faces of the lines (the overlay's, the menu's) may come in a second file
// (AwaitLaterFontFile), read when the first of them is drawn.
#include <string>
#include <vector>

#include "platform.h"
#include "sdl_baked_glyphs.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"
#include "system.h"

namespace {

constexpr size_t maxGlyphFileBytes = 8 << 20;

BakedGlyphs baked;
bool bakedReady = false;
bool laterTaken = false;  // the later file's faces were added, or none came
int missingSize = 0;  // the last size asked for that the files lack, logged once

bool ReadGlyphFile(const std::string &file, BakedGlyphs &glyphs) {
    std::string why;
    std::vector<unsigned char> bytes;
    if (SysReadWholeFile(file.c_str(), maxGlyphFileBytes, bytes, why) && ReadBakedGlyphs(bytes, glyphs, why))
        return true;
    LogError("font %s: %s; texts will be skipped", file.c_str(), why.c_str());
    return false;
}

// Adds the later file's faces, waiting for it; once.
void TakeLaterFaces() {
    laterTaken = true;
    std::string file = AwaitLaterFontFile();
    BakedGlyphs later;
    if (file.empty() || !ReadGlyphFile(file, later)) return;
    for (BakedFace &face : later.faces) {
        for (BakedGlyph &glyph : face.glyphs) glyph.pixels += baked.pixels.size();
        baked.faces.push_back(std::move(face));
    }
    baked.pixels.insert(baked.pixels.end(), later.pixels.begin(), later.pixels.end());
    LogMessage("font %s: %d faces more", file.c_str(), static_cast<int>(later.faces.size()));
}

// The face at a size, or null (a size the files lack is logged, once a size).
// A line's face the first file lacks waits for the later one; the game's own
// faces are all in the first.
const BakedFace *FindFace(bool blended, int size) {
    const BakedFace *face = bakedReady ? FindBakedFace(baked, blended, size) : nullptr;
    if (!face && bakedReady && blended && !laterTaken) {
        TakeLaterFaces();
        face = FindBakedFace(baked, blended, size);
    }
    if (!face && bakedReady && missingSize != size) {
        LogError("the baked glyphs have no %s face of size %d; its texts are skipped", blended ? "blended" : "solid",
                 size);
        missingSize = size;
    }
    return face;
}

}  // namespace

bool TakeDefaultFont() {
    std::string family;
    std::string file = FindDefaultFontFile(family);
    if (file.empty() || !ReadGlyphFile(file, baked)) return false;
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
    laterTaken = false;
    missingSize = 0;
}
