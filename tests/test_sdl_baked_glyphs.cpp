// The browser's baked glyphs (sdl_baked_glyphs.h): the file read back as
// written, a damaged one refused, and a line laid out as SDL_ttf lays it out.
// That the baked face draws every text as SDL_ttf does from the real font is
// tools/glyphs.cpp's check (scripts/test-web.sh).
#include <gtest/gtest.h>

#include "sdl_baked_glyphs.h"

namespace {

// A blended face of two glyphs and the missing one, each a column of coverage
// one pixel wide; and a solid face of one glyph.
BakedGlyphs SmallGlyphs() {
    BakedGlyphs glyphs;
    BakedFace line;
    line.blended = true;
    line.size = 8;
    line.height = 6;
    line.ascent = 5;
    auto Add = [&](BakedFace &face, uint32_t codepoint, int advance, int imageX, std::vector<uint8_t> image) {
        BakedGlyph glyph;
        glyph.codepoint = codepoint;
        glyph.advance = advance;
        glyph.left = imageX;
        glyph.top = 5;
        glyph.width = 1;
        glyph.rows = static_cast<int>(image.size());
        glyph.imageX = imageX;
        glyph.imageWidth = 1;
        glyph.imageHeight = static_cast<int>(image.size());
        glyph.pixels = glyphs.pixels.size();
        glyphs.pixels.insert(glyphs.pixels.end(), image.begin(), image.end());
        face.glyphs.push_back(glyph);
    };
    Add(line, 'A', 2, 0, {0x10, 0x20});
    Add(line, 'B', 2, -2, {0x0F, 0xF0, 0x33});  // reaches back over A's column
    Add(line, missingGlyph, 3, 1, {0xFF});
    glyphs.faces.push_back(line);
    BakedFace solid;
    solid.size = 4;
    solid.height = 4;
    solid.ascent = 3;
    Add(solid, 'x', 3, 1, {0x80, 0x80});  // bits: the first pixel of each row
    solid.glyphs.back().surfaceWidth = 3;
    solid.glyphs.back().surfaceHeight = 4;
    glyphs.faces.push_back(solid);
    return glyphs;
}

Uint32 Pixel(SDL_Surface *surface, int x, int y) {
    return reinterpret_cast<Uint32 *>(static_cast<uint8_t *>(surface->pixels) + y * surface->pitch)[x];
}

}  // namespace

TEST(SdlBakedGlyphs, TheFileReadsBackAsWritten) {
    std::vector<uint8_t> bytes = WriteBakedGlyphs(SmallGlyphs());
    BakedGlyphs read;
    std::string why;
    ASSERT_TRUE(ReadBakedGlyphs(bytes, read, why)) << why;
    EXPECT_EQ(WriteBakedGlyphs(read), bytes);
    ASSERT_NE(FindBakedFace(read, true, 8), nullptr);
    EXPECT_EQ(FindBakedFace(read, false, 8), nullptr);
    EXPECT_EQ(FindBakedGlyph(*FindBakedFace(read, true, 8), 'Z')->codepoint, missingGlyph);
}

TEST(SdlBakedGlyphs, ADamagedFileIsRefused) {
    const std::vector<uint8_t> good = WriteBakedGlyphs(SmallGlyphs());
    const size_t firstGlyph = 8 + 12 + 12;  // magic, the header, the first face's
    // The first face's three glyphs: their codepoints' steps, then each field
    // of the three (two bytes each; the image's width is the eighth, its height the ninth).
    const size_t widths = firstGlyph + 3 * 4 + 7 * 3 * 2, heights = firstGlyph + 3 * 4 + 8 * 3 * 2;
    struct Case {
        const char *what;
        size_t at;  // where a byte is changed; or, with cut, how many bytes are kept
        uint8_t value;
        bool cut;
    };
    const Case cases[] = {
        {"empty", 0, 0, true},
        {"another magic", 0, 'X', false},
        {"another version", 8, 1, false},
        {"cut in a glyph", firstGlyph + 10, 0, true},
        {"cut in the pixels", good.size() - 1, 0, true},
        {"more faces than it holds", 12, 9, false},
        {"a glyph's pixels past the end", heights, 0x7F, false},
        {"codepoints out of order", firstGlyph + 4, 0, false},
        {"an image too wide", widths + 1, 0x7F, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.at);
        else
            bytes[c.at] = c.value;
        BakedGlyphs read;
        std::string why;
        EXPECT_FALSE(ReadBakedGlyphs(bytes, read, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(read.faces.empty()) << c.what;
    }
}

TEST(SdlBakedGlyphs, ALineIsLaidOutAsSdlTtfLaysItOut) {
    BakedGlyphs glyphs = SmallGlyphs();
    const BakedFace &face = *FindBakedFace(glyphs, true, 8);
    SDL_Surface *line = BakedTextSurface(glyphs, face, "AB?", SDL_Color{10, 20, 30, 255});
    ASSERT_NE(line, nullptr);
    // Pens at 0, 2 and 4; the box to the missing glyph's advance, 4 + 3:
    // seven pixels, as high as the face. B lies over A, OR-ed.
    EXPECT_EQ(line->w, 7);
    EXPECT_EQ(line->h, 6);
    EXPECT_EQ(Pixel(line, 0, 0), 0x1F0A141Eu);
    EXPECT_EQ(Pixel(line, 0, 1), 0xF00A141Eu);
    EXPECT_EQ(Pixel(line, 0, 2), 0x330A141Eu) << "B's last row, below A";
    EXPECT_EQ(Pixel(line, 5, 0), 0xFF0A141Eu) << "the missing glyph";
    EXPECT_EQ(Pixel(line, 1, 0), 0x000A141Eu) << "the background: the colour without alpha";
    SDL_FreeSurface(line);
    // A translucent colour scales the coverage as SDL_ttf rounds it.
    line = BakedTextSurface(glyphs, face, "A", SDL_Color{255, 255, 255, 128});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Pixel(line, 0, 0) >> 24, 8u) << "0x10 * 128 / 255, rounded";
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(line, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(line);
    EXPECT_EQ(BakedTextSurface(glyphs, face, "", SDL_Color{255, 255, 255, 255}), nullptr);
}

TEST(SdlBakedGlyphs, ASolidGlyphIsSdlTtfsPaletteSurface) {
    BakedGlyphs glyphs = SmallGlyphs();
    int advance = 0;
    SDL_Surface *glyph = BakedGlyphSurface(glyphs, *FindBakedFace(glyphs, false, 4), 'x', advance);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(advance, 3);
    EXPECT_EQ(glyph->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_INDEX8));
    EXPECT_TRUE(SDL_HasColorKey(glyph));
    const uint8_t *pixels = static_cast<const uint8_t *>(glyph->pixels);
    EXPECT_EQ(pixels[0 * glyph->pitch + 1], 1);
    EXPECT_EQ(pixels[1 * glyph->pitch + 1], 1);
    EXPECT_EQ(pixels[0 * glyph->pitch + 2], 0);
    EXPECT_EQ(pixels[2 * glyph->pitch + 1], 0);
    SDL_FreeSurface(glyph);
}
