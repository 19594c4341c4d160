// Bakes the browser's glyphs from SDL_ttf's own renderings of the font, and
// checks that the baked face draws every text as SDL_ttf does, pixel for pixel.
//   mirukaro-glyphs FONT TEXTS OUT            writes OUT (sdl_baked_glyphs.h)
//   mirukaro-glyphs --check FONT TEXTS BAKED  draws every text both ways
// TEXTS has a line for each text the page can draw: "solid SIZE TEXT" (the
// game's texts, glyph by glyph as sdl_text.cpp draws them) or "blended SIZE
// TEXT" (the overlay's and the menu's lines), with \n and \\ escaped; each
// character of a face's texts is baked, and the face's glyph for characters it
// lacks. The check also draws, on each blended face, every character alone,
// all of them in one line, and every key's name as the menu shows it, in the
// menu's colours and a translucent one. It prints what differs and exits 1.
#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform.h"
#include "sdl_baked_glyphs.h"
#include "sdl_text.h"
#include "system.h"
#include "text_format.h"

namespace {

// A face's texts: by whether blended, and the size.
using Texts = std::map<std::pair<bool, int>, std::vector<std::string>>;

bool ReadTexts(const char *path, Texts &texts) {
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream fields(line);
        std::string mode;
        int size = 0;
        if (!(fields >> mode >> size) || (mode != "solid" && mode != "blended") || size <= 0 || size > 256) {
            std::fprintf(stderr, "%s:%d: not \"solid|blended SIZE TEXT\"\n", path, number);
            return false;
        }
        std::string rest, text;
        std::getline(fields, rest);
        for (size_t i = rest.empty() ? 0 : 1; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                ++i;
                text += rest[i] == 'n' ? '\n' : rest[i];
            } else {
                text += rest[i];
            }
        }
        texts[{mode == "blended", size}].push_back(text);
    }
    return in.eof();
}

std::vector<uint32_t> Codepoints(const std::string &text) {
    std::vector<uint32_t> codepoints;
    const char *at = text.c_str();
    while (*at) codepoints.push_back(DecodeUtf8(&at));
    return codepoints;
}

std::string Utf8(uint32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    if (c < 0x10000)
        return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// A character the face lacks (checked): SDL_ttf draws its glyph 0 for it.
constexpr uint32_t absentCharacter = 0xE000;
std::string fontFile;

// The rectangle of a solid glyph's pixels that are not 0, as bits (its
// palette has the background and the glyph alone).
bool TakeImage(SDL_Surface *surface, BakedGlyph &glyph, std::vector<uint8_t> &pixels) {
    auto Value = [&](int x, int y) -> uint8_t {
        return static_cast<const uint8_t *>(surface->pixels)[y * surface->pitch + x];
    };
    int left = surface->w, top = surface->h, right = -1, bottom = -1;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (Value(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    glyph.pixels = pixels.size();
    if (surface->format->BytesPerPixel != 1) return false;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (Value(x, y) > 1) return false;
    if (right < 0) return true;
    glyph.imageX = left;
    glyph.imageY = top;
    glyph.imageWidth = right - left + 1;
    glyph.imageHeight = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        size_t row = pixels.size();
        pixels.resize(row + (glyph.imageWidth + 7) / 8);
        for (int x = left; x <= right; ++x)
            if (Value(x, y)) pixels[row + (x - left) / 8] |= 0x80 >> ((x - left) % 8);
    }
    return true;
}

// A glyph's coverage as SDL_ttf renders it for a blended line: FreeType's
// smooth rendering of the outline it loads hinted for monochrome, whole (alone
// on a line, SDL_ttf clips what lies outside the glyph's box).
bool TakeCoverage(int size, uint32_t codepoint, int ascent, BakedGlyph &glyph, std::vector<uint8_t> &pixels) {
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    if (!library && (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0))
        return false;
    if (FT_Set_Char_Size(face, 0, FontPoints(size) * 64, 0, 0) != 0 ||
        FT_Load_Glyph(face, FT_Get_Char_Index(face, codepoint), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256) return false;
    glyph.pixels = pixels.size();
    if (bitmap.width == 0 || bitmap.rows == 0) return true;
    glyph.imageX = face->glyph->bitmap_left;
    glyph.imageY = ascent - face->glyph->bitmap_top;
    glyph.imageWidth = static_cast<int>(bitmap.width);
    glyph.imageHeight = static_cast<int>(bitmap.rows);
    for (unsigned y = 0; y < bitmap.rows; ++y)
        pixels.insert(pixels.end(), bitmap.buffer + y * bitmap.pitch, bitmap.buffer + y * bitmap.pitch + bitmap.width);
    return true;
}

bool BakeFace(bool blended, int size, const std::set<uint32_t> &codepoints, BakedGlyphs &baked) {
    TTF_Font *font = FontForSize(size);
    if (!font || TTF_GlyphIsProvided32(font, absentCharacter)) return false;
    BakedFace face;
    face.blended = blended;
    face.size = size;
    face.height = TTF_FontHeight(font);
    face.ascent = TTF_FontAscent(font);
    for (uint32_t codepoint : codepoints) {
        uint32_t drawn = codepoint == missingGlyph ? absentCharacter : codepoint;
        BakedGlyph glyph;
        glyph.codepoint = codepoint;
        int minX, maxX, minY, maxY;
        if (TTF_GlyphMetrics32(font, drawn, &minX, &maxX, &minY, &maxY, &glyph.advance) != 0) return false;
        glyph.left = minX;
        glyph.width = maxX - minX;
        glyph.top = maxY;
        glyph.rows = maxY - minY;
        if (blended) {
            if (!TakeCoverage(size, drawn, face.ascent, glyph, baked.pixels)) return false;
        } else {
            int advance = 0;
            SDL_Surface *surface = RenderGlyph(size, drawn, advance);
            if (surface) {
                glyph.surfaceWidth = surface->w;
                glyph.surfaceHeight = surface->h;
                bool taken = TakeImage(surface, glyph, baked.pixels);
                SDL_FreeSurface(surface);
                if (!taken) return false;
            }
        }
        face.glyphs.push_back(glyph);
    }
    baked.faces.push_back(std::move(face));
    return true;
}

// Whether two surfaces hold the same pixels once converted as a texture
// would take them (the solid glyphs' palette and key become ARGB).
bool SamePixels(SDL_Surface *a, SDL_Surface *b) {
    if (!a || !b) return a == b;
    if (a->w != b->w || a->h != b->h) return false;
    SDL_Surface *left = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface *right = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_ARGB8888, 0);
    bool same = left && right;
    for (int y = 0; same && y < left->h; ++y)
        same = std::equal(static_cast<const uint8_t *>(left->pixels) + y * left->pitch,
                          static_cast<const uint8_t *>(left->pixels) + y * left->pitch + left->w * 4,
                          static_cast<const uint8_t *>(right->pixels) + y * right->pitch);
    SDL_BlendMode modeA, modeB;
    SDL_GetSurfaceBlendMode(a, &modeA);
    SDL_GetSurfaceBlendMode(b, &modeB);
    same = same && modeA == modeB && SDL_HasColorKey(a) == SDL_HasColorKey(b);
    SDL_FreeSurface(left);
    SDL_FreeSurface(right);
    return same;
}

int Check(const Texts &texts, const BakedGlyphs &baked) {
    int checked = 0, differing = 0;
    auto Report = [&](bool same, const char *mode, int size, const std::string &text) {
        ++checked;
        if (!same && ++differing <= 20) std::printf("differs: %s %d \"%s\"\n", mode, size, text.c_str());
    };
    for (const auto &[key, list] : texts) {
        const auto &[blended, size] = key;
        const BakedFace *face = FindBakedFace(baked, blended, size);
        if (!face) {
            std::printf("no %s face of size %d baked\n", blended ? "blended" : "solid", size);
            ++differing;
            continue;
        }
        if (!blended) {
            std::set<uint32_t> seen;
            for (const std::string &text : list)
                for (uint32_t codepoint : Codepoints(text)) {
                    if (codepoint == '\n' || !seen.insert(codepoint).second) continue;
                    int advance = -1, bakedAdvance = -2;
                    SDL_Surface *drawn = RenderGlyph(size, codepoint, advance);
                    SDL_Surface *fromFile = BakedGlyphSurface(baked, *face, codepoint, bakedAdvance);
                    Report(SamePixels(drawn, fromFile) && advance == bakedAdvance, "solid", size, Utf8(codepoint));
                    SDL_FreeSurface(drawn);
                    SDL_FreeSurface(fromFile);
                }
            continue;
        }
        std::vector<std::string> lines = list;
        std::string everything;
        for (const BakedGlyph &glyph : face->glyphs)
            if (glyph.codepoint != missingGlyph) {
                lines.push_back(Utf8(glyph.codepoint));
                everything += Utf8(glyph.codepoint);
            }
        lines.push_back(everything);
        // Characters the face lacks, between two it has.
        std::string first = Utf8(face->glyphs.front().codepoint);
        lines.push_back(first + Utf8(absentCharacter) + Utf8(0x2603) + first);
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
            const char *name = SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
            if (name && *name) {
                lines.push_back(name);
                lines.push_back(std::string("< ") + name + " >");
            }
        }
        const SDL_Color colours[] = {{255, 255, 255, 255}, {255, 220, 96, 255}, {170, 170, 170, 255},
                                     {255, 255, 255, 128}};
        for (const std::string &line : lines)
            for (SDL_Color colour : colours) {
                SDL_Surface *drawn = RenderLine(size, line.c_str(), colour);
                SDL_Surface *fromFile = BakedTextSurface(baked, *face, line.c_str(), colour);
                Report(SamePixels(drawn, fromFile), "blended", size, line);
                SDL_FreeSurface(drawn);
                SDL_FreeSurface(fromFile);
            }
    }
    std::printf("baked glyphs: %d texts drawn both ways, %d differ from SDL_ttf's\n", checked, differing);
    return differing == 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr, "usage: mirukaro-glyphs FONT TEXTS OUT\n       mirukaro-glyphs --check FONT TEXTS BAKED\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    SysStartProcess();
    bool check = argc == 5 && std::string(argv[1]) == "--check";
    if (argc != 4 && !check) return Usage();
    const char *font = argv[check ? 2 : 1], *textsFile = argv[check ? 3 : 2], *out = argv[check ? 4 : 3];
    Texts texts;
    if (!ReadTexts(textsFile, texts)) return 1;
    if (!TakeFontFile(font)) return 1;
    fontFile = font;
    if (check) {
        std::vector<unsigned char> bytes;
        std::string why;
        BakedGlyphs baked;
        if (!SysReadWholeFile(out, 64 << 20, bytes, why) || !ReadBakedGlyphs(bytes, baked, why)) {
            std::fprintf(stderr, "%s: %s\n", out, why.c_str());
            return 1;
        }
        return Check(texts, baked);
    }
    BakedGlyphs baked;
    for (const auto &[key, list] : texts) {
        std::set<uint32_t> codepoints{missingGlyph};
        for (const std::string &text : list)
            for (uint32_t codepoint : Codepoints(text))
                if (codepoint != '\n' || key.first) codepoints.insert(codepoint);
        if (!BakeFace(key.first, key.second, codepoints, baked)) {
            std::fprintf(stderr, "%s: cannot draw at size %d\n", font, key.second);
            return 1;
        }
    }
    std::vector<uint8_t> bytes = WriteBakedGlyphs(baked);
    FILE *file = std::fopen(out, "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", out);
        return 1;
    }
    std::printf("%s: %zu faces, %zu bytes\n", out, baked.faces.size(), bytes.size());
    return 0;
}
