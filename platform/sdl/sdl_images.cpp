// Images: PNG pictures as textures, drawn centred, scaled and turned. On the
// CPU renderer two kinds of draw are made once and copied after: a large
// upright picture over black (below), and a turned picture (sdl_turned_images.cpp).
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "file_preload.h"
#include "image_loader.h"
#include "platform.h"
#include "sdl_images.h"
#include "sdl_picture.h"
#include "sdl_state.h"

namespace {

struct ImageTexture {
    SDL_Texture *texture;
    int width, height;  // the texture's pixels
    std::string path;
    bool owner;  // the first handle of a picture owns its texture; later loads share it
    int shownWidth, shownHeight;  // what draws are measured by: the file's size
};

std::vector<ImageTexture> images;
std::vector<std::string> failedImages;  // the paths that gave no picture, each logged once

// A large picture drawn upright and unscaled (the trap, the player) is, on
// the CPU renderer, blended over black wherever nothing else was drawn first:
// the same pixels every time. Those are blended once into a texture of their
// own and copied from it; only where earlier draws lie under the picture is it
// blended again.
struct BakedImage {
    SDL_Texture *image;
    SDL_Texture *overBlack;
};
constexpr int bakedMinimumPixels = 64 * 64;
constexpr int maxBakedImages = 8;
constexpr int maxDrawnUnder = 32;
BakedImage bakedImages[maxBakedImages];
int bakedCount = 0;

// The picture blended over black (zeros, as the cleared back screen holds),
// made when first needed; null when it cannot be had.
SDL_Texture *BakedOverBlack(const ImageTexture &image) {
    for (int i = 0; i < bakedCount; ++i)
        if (bakedImages[i].image == image.texture) return bakedImages[i].overBlack;
    if (bakedCount == maxBakedImages) return nullptr;
    SDL_Texture *baked = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           image.width, image.height);
    std::vector<Uint32> zeros;
    try {
        if (baked) zeros.assign(static_cast<size_t>(image.width) * image.height, 0);
    } catch (const std::bad_alloc &) {
        SDL_DestroyTexture(baked);
        baked = nullptr;
    }
    if (baked) {
        SDL_Rect whole{0, 0, image.width, image.height};
        bool made = SDL_UpdateTexture(baked, nullptr, zeros.data(), image.width * 4) == 0 &&
                    SDL_SetRenderTarget(sdl.renderer, baked) == 0 &&
                    SDL_RenderCopy(sdl.renderer, image.texture, nullptr, &whole) == 0;
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        if (made) {
            SDL_SetTextureBlendMode(baked, SDL_BLENDMODE_NONE);
        } else {
            SDL_DestroyTexture(baked);
            baked = nullptr;
        }
    }
    bakedImages[bakedCount++] = BakedImage{image.texture, baked};
    return baked;
}

// Cuts cut out of piece: up to four pieces around it, added to pieces.
void CutOut(const SDL_Rect &piece, const SDL_Rect &cut, std::vector<SDL_Rect> &pieces) {
    SDL_Rect overlap;
    if (SDL_IntersectRect(&piece, &cut, &overlap) != SDL_TRUE) {
        pieces.push_back(piece);
        return;
    }
    int right = piece.x + piece.w, bottom = piece.y + piece.h;
    if (overlap.y > piece.y) pieces.push_back(SDL_Rect{piece.x, piece.y, piece.w, overlap.y - piece.y});
    if (overlap.y + overlap.h < bottom)
        pieces.push_back(SDL_Rect{piece.x, overlap.y + overlap.h, piece.w, bottom - overlap.y - overlap.h});
    if (overlap.x > piece.x) pieces.push_back(SDL_Rect{piece.x, overlap.y, overlap.x - piece.x, overlap.h});
    if (overlap.x + overlap.w < right)
        pieces.push_back(SDL_Rect{overlap.x + overlap.w, overlap.y, right - overlap.x - overlap.w, overlap.h});
}

// Replaces pieces by what of them lies outside cut.
void CutOutOfAll(std::vector<SDL_Rect> &pieces, const SDL_Rect &cut, std::vector<SDL_Rect> &scratch) {
    scratch.clear();
    for (const SDL_Rect &piece : pieces) CutOut(piece, cut, scratch);
    pieces.swap(scratch);
}

// Draws an upright, unscaled, blended picture with its top-left corner at
// (x, y) from its texture over black, over the pass's first `before` draws;
// false when it cannot (nothing drawn).
bool DrawFromBaked(const ImageTexture &image, int x, int y, int before) {
    SDL_Rect where{x, y, image.width, image.height};
    SDL_Rect screen{0, 0, sdl.screenWidth, sdl.screenHeight};
    SDL_Rect shown;
    if (SDL_IntersectRect(&where, &screen, &shown) != SDL_TRUE) return true;
    SDL_Rect under[maxDrawnUnder];
    int underCount = DrawnWithin(shown, before, under, maxDrawnUnder);
    if (underCount < 0) return false;
    SDL_Texture *baked = BakedOverBlack(image);
    if (!baked) return false;
    static std::vector<SDL_Rect> black, drawnOn, scratch, part;
    black.assign(1, shown);
    drawnOn.clear();
    for (int i = 0; i < underCount; ++i) {
        CutOutOfAll(black, under[i], scratch);
        part.assign(1, under[i]);  // each pixel blended once, however the draws overlap
        for (const SDL_Rect &earlier : drawnOn) CutOutOfAll(part, earlier, scratch);
        drawnOn.insert(drawnOn.end(), part.begin(), part.end());
    }
    for (const SDL_Rect &piece : black) {
        SDL_Rect from{piece.x - x, piece.y - y, piece.w, piece.h};
        SDL_RenderCopy(sdl.renderer, baked, &from, &piece);
    }
    for (const SDL_Rect &piece : drawnOn) {
        SDL_Rect from{piece.x - x, piece.y - y, piece.w, piece.h};
        SDL_RenderCopy(sdl.renderer, image.texture, &from, &piece);
    }
    return true;
}

}  // namespace

void PreloadImage(const char *path) { AddImagePreload(path); }

int LoadImageFile(const char *path) {
    // The game loads the bullet's picture eight times: decode it once and
    // give each load its own handle to the same texture.
    for (const ImageTexture &loaded : images)
        if (loaded.owner && loaded.path == path) {
            ImageTexture shared = loaded;
            shared.owner = false;
            images.push_back(shared);
            return static_cast<int>(images.size()) - 1;
        }
    // A picture that could not be had is not tried, nor logged, again.
    for (const std::string &failure : failedImages)
        if (failure == path) return -1;
    DecodedImage image;
    std::string why;
    bool ok = false;
    if (!TakePreloadedImage(path, ok, image, why)) ok = LoadPngFile(path, image, why);
    if (!ok) {
        LogError("image %s: %s", path, why.c_str());
        failedImages.push_back(path);
        return -1;
    }
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Texture *texture = surface ? SDL_CreateTextureFromSurface(sdl.renderer, surface) : nullptr;
    Uint32 format = 0;
    if (texture && sdl.softwareRenderer && SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) == 0) {
        // A streaming texture of the CPU renderer is its pixels, for
        // DrawTurnedImage to read when it turns a large draw itself; in the
        // format SDL chose (its blits differ by format), drawn as any other.
        SDL_Texture *readable = SDL_CreateTexture(sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING, image.width,
                                                  image.height);
        void *pixels = nullptr;
        int pitch = 0;
        if (readable && SDL_LockTexture(readable, nullptr, &pixels, &pitch) == 0) {
            bool copied = SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                                            image.width * 4, format, pixels, pitch) == 0;
            SDL_UnlockTexture(readable);
            if (copied) std::swap(texture, readable);
        }
        if (readable) SDL_DestroyTexture(readable);
    }
    if (surface) SDL_FreeSurface(surface);
    if (!texture) {
        LogError("image %s: %s", path, SDL_GetError());
        return -1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    try {
        images.push_back(
            ImageTexture{texture, image.width, image.height, path, true, image.shownWidth, image.shownHeight});
    } catch (const std::bad_alloc &) {
        SDL_DestroyTexture(texture);
        LogError("image %s: out of memory", path);
        return -1;
    }
    if (image.width != image.shownWidth || image.height != image.shownHeight)
        LogMessage("image %s: %dx%d, kept at %dx%d", path, image.shownWidth, image.shownHeight, image.width,
                   image.height);
    else
        LogMessage("image %s: %dx%d", path, image.width, image.height);
    return static_cast<int>(images.size()) - 1;
}

namespace {

// Draws an image the picture held back, or one drawn at once.
void RenderImageDraw(const ImageDraw &draw) {
    const ImageTexture &image = images[draw.graph];
    if (!image.texture) return;  // lost with the renderer's device, and not made again
    float width = static_cast<float>(image.shownWidth * draw.scale);
    float height = static_cast<float>(image.shownHeight * draw.scale);
    SDL_FRect where{draw.x - width / 2, draw.y - height / 2, width, height};
    SDL_RendererFlip flip = draw.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    SDL_SetTextureBlendMode(image.texture, draw.transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    bool baked = sdl.softwareRenderer && draw.transparent && draw.degrees == 0.0 && !draw.mirrored &&
                 draw.scale == 1.0 && image.width * image.height >= bakedMinimumPixels &&
                 image.width == image.shownWidth && image.height == image.shownHeight &&
                 where.x == std::floor(where.x) && where.y == std::floor(where.y) &&
                 DrawFromBaked(image, static_cast<int>(where.x), static_cast<int>(where.y), draw.before);
    if (!baked && !(draw.transparent && DrawTurnedImage(image.texture, where, draw.degrees, flip)))
        SDL_RenderCopyExF(sdl.renderer, image.texture, nullptr, &where, draw.degrees, nullptr, flip);
}

}  // namespace

void DrawRotatedImage(int x, int y, double scale, double angle, int graph, bool transparent,
                      bool mirrored) {
    if (graph < 0 || graph >= static_cast<int>(images.size())) return;
    const ImageTexture &image = images[graph];
    // The angle is taken in single precision; SDL turns clockwise on the screen too.
    double degrees = static_cast<double>(static_cast<float>(angle)) * (180.0 / pi);
    ImageDraw draw{x, y, scale, degrees, graph, transparent, mirrored, DrawnCount()};
    uint64_t content = MixContent(reinterpret_cast<uintptr_t>(image.texture), BitsOf(scale));
    content = MixContent(content, BitsOf(degrees));
    content = MixContent(content, (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
    content = MixContent(content, (transparent ? 1u : 0u) | (mirrored ? 2u : 0u));
    NoteDrawn(TurnedArea(x, y, static_cast<float>(image.shownWidth * scale), static_cast<float>(image.shownHeight * scale),
                         degrees),
              content);
    if (!HoldDraw(draw, RenderImageDraw)) RenderImageDraw(draw);
}

void EndImages() {
    for (ImageTexture &image : images)
        if (image.owner && image.texture) SDL_DestroyTexture(image.texture);
    images.clear();
    failedImages.clear();
    for (int i = 0; i < bakedCount; ++i)
        if (bakedImages[i].overBlack) SDL_DestroyTexture(bakedImages[i].overBlack);
    bakedCount = 0;
    EndTurnedImages();
}

void ForgetMadeImages() {
    for (int i = 0; i < bakedCount; ++i)
        if (bakedImages[i].overBlack) SDL_DestroyTexture(bakedImages[i].overBlack);
    bakedCount = 0;
    EndTurnedImages();
}

void RemakeImages() {
    ForgetMadeImages();
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i].owner) continue;
        SDL_Texture *lost = images[i].texture;
        SDL_Texture *made = nullptr;
        DecodedImage image;
        std::string why;
        if (LoadPngFile(images[i].path.c_str(), image, why) && image.width == images[i].width &&
            image.height == images[i].height) {
            SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
                image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
            made = surface ? SDL_CreateTextureFromSurface(sdl.renderer, surface) : nullptr;
            if (surface) SDL_FreeSurface(surface);
            if (!made) why = SDL_GetError();
        } else if (why.empty()) {
            why = "its size changed";
        }
        if (made) SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
        else LogError("image %s: cannot be made again after the renderer lost it: %s", images[i].path.c_str(), why.c_str());
        // Every handle of the picture takes the new texture (or none, and
        // draws nothing).
        for (ImageTexture &other : images)
            if (other.path == images[i].path) other.texture = made;
        if (lost) SDL_DestroyTexture(lost);
    }
}
