/*
 * Turns baked glyphs into file bytes and back, and draws them onto SDL surfaces. The writer and
 * the reader walk the same table of member pointers, so the order of the fields is settled in one
 * place. Offsets into the pixels are not stored: the reader rebuilds them by adding up image
 * sizes, and checks counts and sizes before they are used. Drawing starts from a face found by
 * kind and size, then looks glyphs up by codepoint with a binary search, which relies on the
 * ascending order the reader enforces. The drawing functions return new surfaces that the caller
 * owns, or null.
 */
#include "sdl_baked_glyphs.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "text_format.h"

namespace {

// "MKGLYPHS", then a version, the faces, each with its glyphs, and the pixels.
// A face's glyphs are written field by field (their codepoints as steps from
// the one before, then each field of all of them), which Brotli packs to less
// than half of glyph by glyph; their images follow one another in the pixels,
// in the faces' and the glyphs' order, so that no offset is written.
constexpr char magic[8] = {'M', 'K', 'G', 'L', 'Y', 'P', 'H', 'S'};
// Compared for equality on reading, so a file written with any other number is refused whole.
constexpr uint32_t version = 2;
// Used to bound a glyph count before memory is taken for it; it must follow glyphFields when a
// field is added or dropped there.
constexpr size_t glyphBytes = 4 + 11 * 2;  // a codepoint and eleven fields
constexpr int maxSide = 1024;  // of a glyph's surface or image

// Lowest byte first, whatever the machine's own order. A negative field keeps its low 16 bits: -3
// in two bytes is FD FF.
void Put(std::vector<uint8_t> &bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A read past the end sets failed, returns 0 and leaves the position alone, so callers can read
// several values and test failed once. The position never passes the size, which keeps the
// subtraction in Take from wrapping.
struct Reader {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
    bool failed = false;
    uint32_t Take(int count) {
        if (bytes.size() - at < static_cast<size_t>(count)) {
            failed = true;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[at++]) << (8 * i);
        return value;
    }
    // Going through int16_t restores the sign: FD FF is read as 0xFFFD and becomes -3. Fields must
    // therefore lie between -32768 and 32767.
    int TakeSigned() { return static_cast<int16_t>(Take(2)); }
};

// SDL_ttf's rounding of a coverage by the colour's alpha.
uint32_t DivideBy255(uint32_t value) { return (value + 1 + (value >> 8)) >> 8; }

}  // namespace

// Solid rows are rounded up to whole bytes: 10 pixels take 2 bytes, against 10 bytes when blended.
// The sizes must not be negative.
size_t BakedImageBytes(const BakedGlyph &glyph, bool blended) {
    size_t row = blended ? glyph.imageWidth : (glyph.imageWidth + 7) / 8;
    return row * glyph.imageHeight;
}

// A glyph's fields in the file's order.
constexpr int BakedGlyph::*glyphFields[] = {
    &BakedGlyph::advance, &BakedGlyph::left,   &BakedGlyph::top,         &BakedGlyph::width,
    &BakedGlyph::rows,    &BakedGlyph::imageX, &BakedGlyph::imageY,      &BakedGlyph::imageWidth,
    &BakedGlyph::imageHeight,                  &BakedGlyph::surfaceWidth, &BakedGlyph::surfaceHeight};

// The images are gathered first, because their total size stands in the header ahead of the faces.
// They are copied in glyph order, so the offsets in the input may point anywhere within its
// pixels.
std::vector<uint8_t> WriteBakedGlyphs(const BakedGlyphs &glyphs) {
    std::vector<uint8_t> bytes(magic, magic + sizeof magic), pixels;
    for (const BakedFace &face : glyphs.faces)
        for (const BakedGlyph &glyph : face.glyphs) {
            auto image = glyphs.pixels.begin() + static_cast<long>(glyph.pixels);
            pixels.insert(pixels.end(), image, image + static_cast<long>(BakedImageBytes(glyph, face.blended)));
        }
    Put(bytes, version, 4);
    Put(bytes, static_cast<uint32_t>(glyphs.faces.size()), 4);
    Put(bytes, static_cast<uint32_t>(pixels.size()), 4);
    for (const BakedFace &face : glyphs.faces) {
        Put(bytes, face.blended ? 1 : 0, 2);
        Put(bytes, static_cast<uint32_t>(face.size), 2);
        Put(bytes, static_cast<uint32_t>(face.height), 2);
        Put(bytes, static_cast<uint32_t>(face.ascent), 2);
        Put(bytes, static_cast<uint32_t>(face.glyphs.size()), 4);
        uint32_t before = 0;
        for (const BakedGlyph &glyph : face.glyphs) {
            // Codepoints 65, 66 and 70 are written as 65, 1 and 4.
            Put(bytes, glyph.codepoint - before, 4);
            before = glyph.codepoint;
        }
        for (int BakedGlyph::*field : glyphFields)
            for (const BakedGlyph &glyph : face.glyphs) Put(bytes, static_cast<uint32_t>(glyph.*field), 2);
    }
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

bool ReadBakedGlyphs(const std::vector<uint8_t> &bytes, BakedGlyphs &glyphs, std::string &why) {
    // Cleared at the start and again on damage, so a failed read leaves no half-filled faces
    // behind.
    glyphs = BakedGlyphs{};
    if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
        why = "not a file of baked glyphs";
        return false;
    }
    Reader in{bytes, sizeof magic};
    if (in.Take(4) != version) {
        why = "baked glyphs of another version";
        return false;
    }
    uint32_t faceCount = in.Take(4), pixelBytes = in.Take(4);
    size_t pixelsUsed = 0;  // by the glyphs read so far, whose images follow one another
    for (uint32_t f = 0; f < faceCount && !in.failed; ++f) {
        BakedFace face;
        face.blended = in.Take(2) != 0;
        face.size = in.TakeSigned();
        face.height = in.TakeSigned();
        face.ascent = in.TakeSigned();
        uint32_t glyphCount = in.Take(4);
        // Tested before the resize, so a damaged count cannot ask for huge memory: with 260 bytes
        // left, at most 10 glyphs are accepted.
        if (glyphCount > (bytes.size() - in.at) / glyphBytes) in.failed = true;
        if (in.failed) break;
        face.glyphs.resize(glyphCount);
        uint32_t before = 0;
        for (BakedGlyph &glyph : face.glyphs) {
            glyph.codepoint = before + in.Take(4);
            // Ascending, the first step alone may be 0; a step past the last codepoint wraps below it.
            if (&glyph != &face.glyphs.front() && glyph.codepoint <= before) in.failed = true;
            before = glyph.codepoint;
        }
        for (int BakedGlyph::*field : glyphFields)
            for (BakedGlyph &glyph : face.glyphs) glyph.*field = in.TakeSigned();
        for (BakedGlyph &glyph : face.glyphs) {
            glyph.pixels = pixelsUsed;
            // The order matters: the sides are known not to be negative before BakedImageBytes
            // multiplies them. As each accepted image fits in what is left, pixelsUsed stays
            // within pixelBytes and the subtraction cannot wrap.
            bool fits = glyph.imageWidth >= 0 && glyph.imageHeight >= 0 && glyph.imageWidth <= maxSide &&
                        glyph.imageHeight <= maxSide && glyph.surfaceWidth >= 0 && glyph.surfaceHeight >= 0 &&
                        glyph.surfaceWidth <= maxSide && glyph.surfaceHeight <= maxSide && glyph.width >= 0 &&
                        glyph.rows >= 0 && BakedImageBytes(glyph, face.blended) <= pixelBytes - pixelsUsed;
            if (!fits) {
                in.failed = true;
                break;
            }
            pixelsUsed += BakedImageBytes(glyph, face.blended);
        }
        glyphs.faces.push_back(std::move(face));
    }
    // What remains after the faces must be exactly the announced pixels; a file cut short and one
    // with extra bytes both fail here.
    if (in.failed || bytes.size() - in.at != pixelBytes) {
        why = "the baked glyphs are damaged";
        glyphs = BakedGlyphs{};
        return false;
    }
    glyphs.pixels.assign(bytes.begin() + static_cast<long>(in.at), bytes.end());
    return true;
}

// The pointer leads into glyphs.faces, so it is good only until that vector changes.
const BakedFace *FindBakedFace(const BakedGlyphs &glyphs, bool blended, int size) {
    for (const BakedFace &face : glyphs.faces)
        if (face.blended == blended && face.size == size) return &face;
    return nullptr;
}

const BakedGlyph *FindBakedGlyph(const BakedFace &face, uint32_t codepoint) {
    for (uint32_t wanted : {codepoint, missingGlyph}) {
        auto found = std::lower_bound(face.glyphs.begin(), face.glyphs.end(), wanted,
                                      [](const BakedGlyph &glyph, uint32_t c) { return glyph.codepoint < c; });
        if (found != face.glyphs.end() && found->codepoint == wanted) return &*found;
    }
    return nullptr;
}

SDL_Surface *BakedGlyphSurface(const BakedGlyphs &glyphs, const BakedFace &face, uint32_t codepoint, int &advance) {
    const BakedGlyph *glyph = FindBakedGlyph(face, codepoint);
    if (!glyph) return nullptr;
    // Set before the test for an empty surface, so a glyph that draws nothing still moves the pen.
    advance = glyph->advance;
    if (glyph->surfaceWidth == 0 || glyph->surfaceHeight == 0) return nullptr;
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, glyph->surfaceWidth, glyph->surfaceHeight, 8, SDL_PIXELFORMAT_INDEX8);
    if (!surface) return nullptr;
    // SDL_ttf's palette for white: 0 is the background, the colour key, and 1
    // the glyph.
    SDL_Color colours[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 2);
    SDL_SetColorKey(surface, SDL_TRUE, 0);
    auto *pixels = static_cast<uint8_t *>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) std::memset(pixels + y * surface->pitch, 0, surface->w);
    const uint8_t *image = glyphs.pixels.data() + glyph->pixels;
    const int rowBytes = (glyph->imageWidth + 7) / 8;
    for (int y = 0; y < glyph->imageHeight; ++y) {
        int row = glyph->imageY + y;
        for (int x = 0; x < glyph->imageWidth; ++x) {
            int column = glyph->imageX + x;
            // Parts of the image outside the surface are dropped. With an image 10 wide, rows take
            // 2 bytes, so x = 9 in row 1 reads byte 3 and shifts it right by 6.
            if (row >= 0 && row < surface->h && column >= 0 && column < surface->w)
                pixels[row * surface->pitch + column] = image[y * rowBytes + x / 8] >> (7 - x % 8) & 1;
        }
    }
    return surface;
}

SDL_Surface *BakedTextSurface(const BakedGlyphs &glyphs, const BakedFace &face, const char *text, SDL_Color colour) {
    // The line's glyphs and their pens, and its box, as SDL_ttf lays them out
    // (no kerning: the face has none; hinted advances are whole pixels).
    std::vector<std::pair<const BakedGlyph *, int>> placed;
    // The box starts as the full line height at pen 0 and only grows. A first glyph with left = -2
    // makes minX -2, so startX becomes 2 and everything shifts right to fit.
    int pen = 0, advance = 0, minX = 0, maxX = 0, minY = 0, maxY = face.height;
    while (*text) {
        uint32_t codepoint = DecodeUtf8(&text);
        if (codepoint == 0xFEFF || codepoint == 0xFFFE) continue;  // byte-order marks
        const BakedGlyph *glyph = FindBakedGlyph(face, codepoint);
        if (!glyph) return nullptr;
        // The advance added is the previous glyph's: advances 5 and 6 give pens 0 and 5, and the
        // line ends at 11 after the loop.
        pen += advance;
        advance = glyph->advance;
        placed.emplace_back(glyph, pen);
        minX = std::min(minX, pen + glyph->left);
        maxX = std::max(maxX, pen + glyph->left + glyph->width);
        minY = std::min(minY, face.ascent - glyph->top);
        maxY = std::max(maxY, face.ascent - glyph->top + glyph->rows);
    }
    // Counts the last advance too, so a space at the end widens the line.
    maxX = std::max(maxX, pen + advance);
    int width = maxX - minX, height = maxY - minY;
    // Empty text ends here with width 0; the upper limit is 16384 pixels.
    if (width <= 0 || height <= 0 || width > 16 * maxSide) return nullptr;
    int startX = -minX, startY = -minY;

    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    // An alpha of 0 is taken as opaque.
    Uint8 alpha = colour.a ? colour.a : 255;
    if (alpha != 255) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
    const Uint32 background = static_cast<Uint32>(colour.r) << 16 | static_cast<Uint32>(colour.g) << 8 | colour.b;
    // Every pixel gets the text's colour with alpha 0, so drawing a glyph need only set the top
    // byte.
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<Uint32 *>(static_cast<uint8_t *>(surface->pixels) + y * surface->pitch);
        std::fill(row, row + width, background);
    }
    // Each glyph's coverage goes into the alpha, OR-ed where glyphs overlap.
    for (const auto &[glyph, x] : placed) {
        const uint8_t *image = glyphs.pixels.data() + glyph->pixels;
        for (int y = 0; y < glyph->imageHeight; ++y) {
            int row = startY + glyph->imageY + y;
            if (row < 0 || row >= height) continue;
            auto *line = reinterpret_cast<Uint32 *>(static_cast<uint8_t *>(surface->pixels) + row * surface->pitch);
            for (int i = 0; i < glyph->imageWidth; ++i) {
                int column = startX + x + glyph->imageX + i;
                if (column < 0 || column >= width) continue;
                uint32_t coverage = image[y * glyph->imageWidth + i];
                // With alpha 128, full coverage 255 gives 32640, which DivideBy255 turns into 128.
                // The result never exceeds 255, so the shift stays within the alpha byte.
                line[column] |= (alpha == 255 ? coverage : DivideBy255(alpha * coverage)) << 24;
            }
        }
    }
    return surface;
}
