// The overlay: the game's mark and message, and the platform's notice, drawn
// over the game's picture in the window, after the back screen is copied
// there, so that screenshots and the back screen never hold them.
#include "sdl_overlay.h"

#include <algorithm>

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

OverlayText mark{"", markSize}, message{"", messageSize}, notice{"", markSize};
Uint32 noticeEnds = 0;  // SDL's ticks when the notice goes; 0 while none is shown or it is held
bool noticeHeld = false;
bool changed = false;

// The text at a cell height of size as a texture of its own; null without a
// font, or when SDL cannot make one.
SDL_Texture *MakeTextTexture(const char *text, int size, SDL_Color colour, int &width, int &height) {
    SDL_Surface *surface = RenderLine(size, text, colour);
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

// Where each text goes: the game's mark at the top-right corner, its message
// at the middle of the bottom edge (below the title's menu), the platform's
// notice at the middle of the top edge (between the counter and the mark).
enum Place { PLACE_TOP_RIGHT, PLACE_BOTTOM, PLACE_TOP };

// Draws the text on an opaque box (drawn again on every present, it must not
// add up where the window kept last present's pixels).
void DrawText(OverlayText &overlay, Place place) {
    if (overlay.text.empty()) return;
    if (!overlay.texture)
        overlay.texture = MakeTextTexture(Shown(overlay), overlay.size, SDL_Color{255, 255, 255, 255}, overlay.width,
                                          overlay.height);
    if (!overlay.texture) return;
    SDL_Rect box{0, padding, overlay.width + 2 * padding, overlay.height + 2 * padding};
    box.x = place == PLACE_TOP_RIGHT ? sdl.screenWidth - box.w - padding : (sdl.screenWidth - box.w) / 2;
    if (place == PLACE_BOTTOM) box.y = sdl.screenHeight - box.h - padding;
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

void ShowNotice(const std::string &text, bool held) {
    SetText(notice, text.c_str());
    noticeHeld = held && !text.empty();
    noticeEnds = held || text.empty() ? 0 : std::max<Uint32>(SDL_GetTicks() + noticeMilliseconds, 1);
}

void EndHeldNotice() {
    if (noticeHeld) ShowNotice("");
}

void DrawOverlay() {
    DrawText(mark, PLACE_TOP_RIGHT);
    DrawText(message, PLACE_BOTTOM);
    DrawText(notice, PLACE_TOP);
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
    if (noticeEnds != 0 && SDL_TICKS_PASSED(SDL_GetTicks(), noticeEnds)) ShowNotice("");
    bool was = changed;
    changed = false;
    return was;
}

void EndOverlay() {
    for (OverlayText *overlay : {&mark, &message, &notice}) {
        if (overlay->texture) SDL_DestroyTexture(overlay->texture);
        overlay->texture = nullptr;
    }
}
