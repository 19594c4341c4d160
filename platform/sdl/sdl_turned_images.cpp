// Turned pictures on the CPU renderer. SDL scales and turns a picture anew at
// every draw, a large part of an Extreme pass (eight bullets); a bullet
// keeps its angle between bounces and turns, so each turned picture is made
// once, by SDL itself into a clear texture, and blended from there. Drawn into
// zeros without blending, SDL's steps leave exactly the turned pixels it would
// blend; blending them from the texture is then the same blit as its own.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bits.h"
#include "sdl_internal.h"

namespace {

constexpr int maxTurnedImages = 32;  // eight bullets in play, a few angles each
constexpr int maxTurnedSide = 128;   // larger turned pictures are drawn by SDL each time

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
    if (!(where.w >= 1 && where.h >= 1 && where.w < maxTurnedSide && where.h < maxTurnedSide)) return false;
    int side = static_cast<int>(std::ceil(std::sqrt(double(where.w) * where.w + double(where.h) * where.h))) + 4;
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
    for (TurnedImage &turned : turnedImages) {
        if (turned.turned) SDL_DestroyTexture(turned.turned);
        turned = TurnedImage{};
    }
    drawsSoFar = 0;
}
