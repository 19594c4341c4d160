// The overlay: a mark and a message drawn over the game's picture in the
// window, after the back screen is copied there, so that screenshots and the
// back screen never hold them.
#include "sdl_overlay.h"

#include <SDL_ttf.h>

#include "language.h"
#include "platform.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"

namespace {

constexpr int markSize = 16;     // cell heights of the overlay's texts
constexpr int messageSize = 20;
constexpr int padding = 4;

struct OverlayText {
    std::string text;
    int size = 0;
    const char *gameText = nullptr;  // the game's own pointer when it is one of its texts
    SDL_Texture *texture = nullptr;  // made when first drawn
    int width = 0, height = 0;
};

OverlayText mark{"", markSize}, message{"", messageSize};
bool changed = false;

// The text at a cell height of size as a texture of its own; null without a
// font, or when SDL cannot make one.
SDL_Texture *MakeTextTexture(const char *text, int size, SDL_Color colour, int &width, int &height) {
    _TTF_Font *font = FontForSize(size);
    SDL_Surface *surface = font ? TTF_RenderUTF8_Blended(font, text, colour) : nullptr;
    if (!surface) return nullptr;
    SDL_Texture *texture = SDL_CreateTextureFromSurface(sdl.renderer, surface);
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    return texture;
}

// The text as the player reads it: the game's in the player's language.
const char *Shown(const OverlayText &overlay) {
    return overlay.gameText ? InLanguage(overlay.gameText) : overlay.text.c_str();
}

void SetText(OverlayText &overlay, const char *text) {
    if (overlay.text == text) return;
    overlay.text = text;
    overlay.gameText = IsGameText(text) ? text : nullptr;
    if (overlay.texture) SDL_DestroyTexture(overlay.texture);
    overlay.texture = nullptr;
    changed = true;
}

// Draws the text on an opaque box (drawn again on every present, it must not
// add up where the window kept last present's pixels); x < 0 puts it at the
// right edge, y < 0 at the middle of the bottom edge, below the title's menu.
void DrawText(OverlayText &overlay, int x, int y) {
    if (overlay.text.empty()) return;
    if (!overlay.texture)
        overlay.texture = MakeTextTexture(Shown(overlay), overlay.size, SDL_Color{255, 255, 255, 255}, overlay.width,
                                          overlay.height);
    if (!overlay.texture) return;
    SDL_Rect box{x, y, overlay.width + 2 * padding, overlay.height + 2 * padding};
    if (x < 0) box.x = sdl.screenWidth - box.w - padding;
    if (y < 0) {
        box.x = (sdl.screenWidth - box.w) / 2;
        box.y = sdl.screenHeight - box.h - padding;
    }
    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl.renderer, 24, 24, 24, 255);
    SDL_RenderFillRect(sdl.renderer, &box);
    SDL_Rect where{box.x + padding, box.y + padding, overlay.width, overlay.height};
    SDL_RenderCopy(sdl.renderer, overlay.texture, nullptr, &where);
}

}  // namespace

void SetOverlayMark(const char *text) {
    SetText(mark, text ? text : "");
    ShowOverlayAroundWindow(true, Shown(mark));
}

void SetOverlayMessage(const char *text) {
    SetText(message, text ? text : "");
    ShowOverlayAroundWindow(false, Shown(message));
}

void DrawOverlay() {
    DrawText(mark, -1, padding);
    DrawText(message, 0, -1);
}

void DrawOverlayText(const std::string &text, int size, int x, int y, SDL_Color colour) {
    int width = 0, height = 0;
    SDL_Texture *texture = text.empty() ? nullptr : MakeTextTexture(text.c_str(), size, colour, width, height);
    if (!texture) return;
    SDL_Rect where{x < 0 ? -x - width : x, y, width, height};
    SDL_RenderCopy(sdl.renderer, texture, nullptr, &where);
    SDL_DestroyTexture(texture);
}

void ForgetOverlayTextures() {
    EndOverlay();
    changed = true;
}

bool TakeOverlayChange() {
    bool was = changed;
    changed = false;
    return was;
}

void EndOverlay() {
    for (OverlayText *overlay : {&mark, &message}) {
        if (overlay->texture) SDL_DestroyTexture(overlay->texture);
        overlay->texture = nullptr;
    }
}
