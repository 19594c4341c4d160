// Turned pictures on the CPU renderer. SDL scales and turns a picture anew at
// every draw, a large part of an Extreme pass (eight bullets); a bullet
// keeps its angle between bounces and turns, so each turned picture is made
// once, by SDL itself into a clear texture, and blended from there. Drawn into
// zeros without blending, SDL's steps leave exactly the turned pixels it would
// blend; blending them from the texture is then the same blit as its own.
//
// A turned picture of more than 256 pixels across would cost a pass its time
// if SDL turned it whole at every draw (eight bullets of 1024 pixels) and too
// much memory to keep turned: it is turned here, from its pixels (a streaming
// texture, see sdl_images.cpp), over only the part of the screen it covers.
// Between the two, SDL turns it at each draw, as it always has.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bits.h"
#include "sdl_images.h"
#include "sdl_state.h"

namespace {

constexpr int maxTurnedImages = 32;  // eight bullets in play, a few angles each
constexpr int maxTurnedSide = 128;   // larger turned pictures are drawn by SDL each time...
constexpr int minLargeTurnedSide = 256;  // ...up to this; larger ones are turned here

struct TurnedImage {
    SDL_Texture *picture = nullptr;  // null: a free slot
    uint32_t widthBits = 0, heightBits = 0;  // the size asked for, as SDL takes it (a float)
    uint64_t degreeBits = 0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Texture *turned = nullptr;
    int side = 0;        // turned is side x side
    SDL_Rect from{};     // where the turned pixels lie in it
    SDL_Point offset{};  // and where they go from the whole-pixel corner SDL draws the picture at
    int64_t lastUsed = 0;
};

TurnedImage turnedImages[maxTurnedImages];
int64_t drawsSoFar = 0;
Uint32 readBack[maxTurnedSide * maxTurnedSide];
constexpr int bandRows = 16;        // rows DrawLargeTurnedImage turns at a time
SDL_Texture *turnedHere = nullptr;  // what it turns them into: the target's width, a band high
int turnedHereWidth = 0;
Uint32 turnedHereFormat = 0;

// Turns a large picture into the part of the render target it covers,
// sampling its nearest pixel for each pixel on screen, and blends that in;
// false when it cannot (the picture's pixels cannot be read).
bool DrawLargeTurnedImage(SDL_Texture *picture, const SDL_FRect &where, double degrees, SDL_RendererFlip flip) {
    Uint32 format = 0;
    int access = 0, pictureWidth = 0, pictureHeight = 0;
    if (SDL_QueryTexture(picture, &format, &access, &pictureWidth, &pictureHeight) != 0 ||
        access != SDL_TEXTUREACCESS_STREAMING || SDL_BYTESPERPIXEL(format) != 4 || !SDL_ISPIXELFORMAT_ALPHA(format))
        return false;
    int targetWidth = 0, targetHeight = 0;
    SDL_Texture *target = SDL_GetRenderTarget(sdl.renderer);
    if (!target || SDL_QueryTexture(target, nullptr, nullptr, &targetWidth, &targetHeight) != 0) return false;
    // The turned pixels go in the target's format, which SDL blends fastest;
    // from the picture's format (SDL keeps RGBA files as ABGR) only red and
    // blue trade places.
    Uint32 targetFormat = 0;
    SDL_QueryTexture(target, &targetFormat, nullptr, nullptr, nullptr);
    bool swapRedBlue = false;
    Uint32 turnedFormat = format;
    if (format == SDL_PIXELFORMAT_ABGR8888 && targetFormat == SDL_PIXELFORMAT_ARGB8888) {
        swapRedBlue = true;
        turnedFormat = SDL_PIXELFORMAT_ARGB8888;
    }
    if (!turnedHere || turnedHereWidth < targetWidth || turnedHereFormat != turnedFormat) {
        if (turnedHere) SDL_DestroyTexture(turnedHere);
        turnedHere = SDL_CreateTexture(sdl.renderer, turnedFormat, SDL_TEXTUREACCESS_STREAMING, targetWidth, bandRows);
        if (!turnedHere) return false;
        turnedHereWidth = targetWidth;
        turnedHereFormat = turnedFormat;
        SDL_SetTextureBlendMode(turnedHere, SDL_BLENDMODE_BLEND);
    }
    // The turned rectangle's bounds on the target, about the centre as SDL turns it.
    double radians = degrees * (3.14159265358979323846 / 180.0);
    double cosine = std::cos(radians), sine = std::sin(radians);
    double centreX = where.x + where.w / 2.0, centreY = where.y + where.h / 2.0;
    double halfX = (std::fabs(where.w * cosine) + std::fabs(where.h * sine)) / 2.0;
    double halfY = (std::fabs(where.w * sine) + std::fabs(where.h * cosine)) / 2.0;
    int left = static_cast<int>(std::clamp(std::floor(centreX - halfX), 0.0, double(targetWidth)));
    int top = static_cast<int>(std::clamp(std::floor(centreY - halfY), 0.0, double(targetHeight)));
    int right = static_cast<int>(std::clamp(std::ceil(centreX + halfX), 0.0, double(targetWidth)));
    int bottom = static_cast<int>(std::clamp(std::ceil(centreY + halfY), 0.0, double(targetHeight)));
    if (left >= right || top >= bottom) return true;  // off the screen
    void *from = nullptr;
    int fromPitch = 0;
    if (SDL_LockTexture(picture, nullptr, &from, &fromPitch) != 0) return false;
    // A screen pixel's centre, turned back and scaled, is a point of the
    // picture (in its pixels); one step right or down on the screen is a
    // fixed step there.
    double scaleX = pictureWidth / static_cast<double>(where.w), scaleY = pictureHeight / static_cast<double>(where.h);
    double mirror = flip & SDL_FLIP_HORIZONTAL ? -1.0 : 1.0;
    const unsigned char *fromBytes = static_cast<const unsigned char *>(from);
    constexpr double unit = 65536.0;  // the walk is in 16.16 fixed point
    const int64_t stepU = std::llround(cosine * scaleX * mirror * unit);
    const int64_t stepV = std::llround(-sine * scaleY * unit);
    const int64_t limitU = int64_t(pictureWidth) << 16, limitV = int64_t(pictureHeight) << 16;
    auto inside = [&](int64_t u, int64_t v) { return u >= 0 && v >= 0 && u < limitU && v < limitV; };
    // Rows go in bands, each blended in while it is still in the cache, and
    // each band in short pieces, so that the picture's pixels a piece reads
    // (a turned line of them) stay in the cache too. Locking the band's
    // texture again first draws what was queued from it.
    constexpr int pieceColumns = 64;
    struct RowWalk {
        Uint32 *row;
        int64_t u, v;
        int begin, end;
    } walks[bandRows];
    const int width = right - left;
    bool drawn = true;
    for (int bandTop = top; bandTop < bottom && drawn; bandTop += bandRows) {
        int rows = std::min(bandRows, bottom - bandTop);
        SDL_Rect band{0, 0, width, rows};
        void *to = nullptr;
        int toPitch = 0;
        if (SDL_LockTexture(turnedHere, &band, &to, &toPitch) != 0) {
            drawn = false;
            break;
        }
        int bandBegin = width, bandEnd = 0;
        for (int r = 0; r < rows; ++r) {
            int y = bandTop + r;
            RowWalk &walk = walks[r];
            walk.row = reinterpret_cast<Uint32 *>(static_cast<unsigned char *>(to) + r * toPitch);
            double dx = left + 0.5 - centreX, dy = y + 0.5 - centreY;
            walk.u = std::llround((pictureWidth / 2.0 + (dx * cosine + dy * sine) * scaleX * mirror) * unit);
            walk.v = std::llround((pictureHeight / 2.0 + (-dx * sine + dy * cosine) * scaleY) * unit);
            // The span of the row that falls on the picture: first estimated,
            // then moved to where the walk itself is inside.
            double first = 0, last = width;
            auto narrow = [&](int64_t start, int64_t step, int64_t limit) {
                if (step == 0) {
                    if (start < 0 || start >= limit) last = -1;
                    return;
                }
                double a = -double(start) / step, b = double(limit - start) / step;
                first = std::max(first, std::min(a, b) - 1);
                last = std::min(last, std::max(a, b) + 1);
            };
            narrow(walk.u, stepU, limitU);
            narrow(walk.v, stepV, limitV);
            int begin = static_cast<int>(std::clamp(first, 0.0, double(width)));
            int end = static_cast<int>(std::clamp(last, 0.0, double(width)));
            while (begin < end && !inside(walk.u + stepU * begin, walk.v + stepV * begin)) ++begin;
            while (end > begin && !inside(walk.u + stepU * (end - 1), walk.v + stepV * (end - 1))) --end;
            walk.begin = begin;
            walk.end = end;
            if (begin < end) {
                bandBegin = std::min(bandBegin, begin);
                bandEnd = std::max(bandEnd, end);
            }
        }
        // Only the columns some row of the band covers are cleared and blended.
        for (int r = 0; r < rows; ++r) {
            RowWalk &walk = walks[r];
            if (walk.begin >= walk.end) walk.begin = walk.end = bandEnd;
            if (walk.begin > bandBegin) std::memset(walk.row + bandBegin, 0, size_t(walk.begin - bandBegin) * 4);
            if (walk.end < bandEnd) std::memset(walk.row + walk.end, 0, size_t(bandEnd - walk.end) * 4);
        }
        for (int piece = 0; piece < width; piece += pieceColumns)
            for (int r = 0; r < rows; ++r) {
                const RowWalk &walk = walks[r];
                int begin = std::max(walk.begin, piece), end = std::min(walk.end, piece + pieceColumns);
                int64_t u = walk.u + stepU * begin, v = walk.v + stepV * begin;
                if (swapRedBlue) {
                    for (int x = begin; x < end; ++x, u += stepU, v += stepV) {
                        Uint32 pixel = reinterpret_cast<const Uint32 *>(fromBytes + (v >> 16) * fromPitch)[u >> 16];
                        walk.row[x] = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
                    }
                } else {
                    for (int x = begin; x < end; ++x, u += stepU, v += stepV)
                        walk.row[x] = reinterpret_cast<const Uint32 *>(fromBytes + (v >> 16) * fromPitch)[u >> 16];
                }
            }
        SDL_UnlockTexture(turnedHere);
        if (bandBegin >= bandEnd) continue;  // the band misses the picture
        SDL_Rect covered{bandBegin, 0, bandEnd - bandBegin, rows};
        SDL_Rect onTarget{left + bandBegin, bandTop, bandEnd - bandBegin, rows};
        drawn = SDL_RenderCopy(sdl.renderer, turnedHere, &covered, &onTarget) == 0;
    }
    SDL_UnlockTexture(picture);
    return drawn;
}

// The smallest rectangle holding every pixel that is not all zeros; empty when none is.
SDL_Rect ShownPixels(int side) {
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (readBack[y * side + x] != 0) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                bottom = y;
            }
    if (right < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Turns the picture into the slot's texture with SDL's own turning; false
// when it cannot (the slot is then left free).
bool MakeTurnedImage(TurnedImage &slot, SDL_Texture *picture, const SDL_FRect &where, double degrees,
                     SDL_RendererFlip flip, int side) {
    if (slot.turned && slot.side < side) {
        SDL_DestroyTexture(slot.turned);
        slot.turned = nullptr;
    }
    if (!slot.turned) {
        slot.turned = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
        if (!slot.turned) return false;
        slot.side = side;
    }
    SDL_Texture *target = SDL_GetRenderTarget(sdl.renderer);
    // The picture's whole-pixel corner inside the texture, as SDL truncates it.
    int cornerX = (slot.side - static_cast<int>(where.w)) / 2;
    int cornerY = (slot.side - static_cast<int>(where.h)) / 2;
    SDL_FRect inside{static_cast<float>(cornerX), static_cast<float>(cornerY), where.w, where.h};
    SDL_Rect whole{0, 0, slot.side, slot.side};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(picture, &blend);
    Uint8 red = 0, green = 0, blue = 0, alpha = 0;
    SDL_GetRenderDrawColor(sdl.renderer, &red, &green, &blue, &alpha);
    bool made = SDL_SetRenderTarget(sdl.renderer, slot.turned) == 0 &&
                SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 0) == 0 && SDL_RenderClear(sdl.renderer) == 0 &&
                SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE) == 0 &&
                SDL_RenderCopyExF(sdl.renderer, picture, nullptr, &inside, degrees, nullptr, flip) == 0 &&
                SDL_RenderReadPixels(sdl.renderer, &whole, SDL_PIXELFORMAT_ARGB8888, readBack, slot.side * 4) == 0;
    SDL_SetTextureBlendMode(picture, blend);
    SDL_SetRenderDrawColor(sdl.renderer, red, green, blue, alpha);
    SDL_SetRenderTarget(sdl.renderer, target);
    if (!made) return false;
    slot.from = ShownPixels(slot.side);
    slot.offset = SDL_Point{slot.from.x - cornerX, slot.from.y - cornerY};
    SDL_SetTextureBlendMode(slot.turned, SDL_BLENDMODE_BLEND);
    slot.picture = picture;
    slot.widthBits = static_cast<uint32_t>(BitsOf(where.w));
    slot.heightBits = static_cast<uint32_t>(BitsOf(where.h));
    slot.degreeBits = BitsOf(degrees);
    slot.flip = flip;
    return true;
}

}  // namespace

bool DrawTurnedImage(SDL_Texture *picture, const SDL_FRect &where, double degrees, SDL_RendererFlip flip) {
    // SDL blits an unturned picture without turning it; so does the caller.
    if (!sdl.softwareRenderer || (flip == SDL_FLIP_NONE && static_cast<int>(degrees / 360) == degrees / 360))
        return false;
    if (!(where.w >= 1 && where.h >= 1)) return false;
    double diagonal = std::sqrt(double(where.w) * where.w + double(where.h) * where.h);
    if (diagonal > minLargeTurnedSide) return DrawLargeTurnedImage(picture, where, degrees, flip);
    if (!(where.w < maxTurnedSide && where.h < maxTurnedSide)) return false;
    int side = static_cast<int>(std::ceil(diagonal)) + 4;
    if (side > maxTurnedSide) return false;

    ++drawsSoFar;
    uint32_t widthBits = static_cast<uint32_t>(BitsOf(where.w)), heightBits = static_cast<uint32_t>(BitsOf(where.h));
    uint64_t degreeBits = BitsOf(degrees);
    TurnedImage *slot = nullptr;
    TurnedImage *oldest = &turnedImages[0];
    for (TurnedImage &turned : turnedImages) {
        if (turned.picture == picture && turned.widthBits == widthBits && turned.heightBits == heightBits &&
            turned.degreeBits == degreeBits && turned.flip == flip) {
            slot = &turned;
            break;
        }
        if (turned.lastUsed < oldest->lastUsed) oldest = &turned;
    }
    if (!slot) {
        oldest->picture = nullptr;
        if (!MakeTurnedImage(*oldest, picture, where, degrees, flip, side)) return false;
        slot = oldest;
    }
    slot->lastUsed = drawsSoFar;
    if (slot->from.w == 0) return true;  // wholly clear
    SDL_Rect to{static_cast<int>(where.x) + slot->offset.x, static_cast<int>(where.y) + slot->offset.y,
                slot->from.w, slot->from.h};
    return SDL_RenderCopy(sdl.renderer, slot->turned, &slot->from, &to) == 0;
}

void EndTurnedImages() {
    if (turnedHere) SDL_DestroyTexture(turnedHere);
    turnedHere = nullptr;
    turnedHereWidth = 0;
    for (TurnedImage &turned : turnedImages) {
        if (turned.turned) SDL_DestroyTexture(turned.turned);
        turned = TurnedImage{};
    }
    drawsSoFar = 0;
}
