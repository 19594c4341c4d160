// The overlay: the game's mark and message, the platform's notice and the
// board's line, drawn over the game's picture in the window, after the back
// screen is copied there, so that screenshots and the back screen never hold them.
#include "sdl_overlay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "language.h"
#include "platform.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"

namespace {

constexpr int markSize = 16;     // cell heights of the overlay's texts
constexpr int messageSize = 20;
// The board's line at the mark's size (the page's baked faces have its
// glyphs), wrapped to the window; three lines fit between the title's name
// and its menu, and above the result's text.
constexpr int boardLineTop = 116;
constexpr int boardLineWrap = 600;
constexpr int padding = 4;

struct OverlayText {
    std::string text;
    int size = 0;
    int wrap = 0;  // lines wrapped at so many pixels; 0: one line
    const char *gameText = nullptr;  // the game's own pointer when it is one of its texts
    SDL_Texture *texture = nullptr;  // made when first drawn
    int width = 0, height = 0;
};

OverlayText mark{"", markSize}, message{"", messageSize}, notice{"", markSize}, boardLine{"", markSize, boardLineWrap};
Uint32 noticeEnds = 0;  // SDL's ticks when the notice goes; 0 while none is shown or it is held
bool noticeHeld = false;
bool changed = false;

// The text at a cell height of size as a texture of its own; null without a
// font, or when SDL cannot make one.
// The lines of text (apart at '\n', and where one is wider than wrap, at its
// spaces) rendered one below the other, each centred; null when none renders.
SDL_Surface *RenderLines(int size, const char *text, SDL_Color colour, int wrap) {
    std::vector<std::string> lines;
    for (const char *start = text;;) {
        const char *end = std::strchr(start, '\n');
        lines.emplace_back(start, end ? end : start + std::strlen(start));
        if (!end) break;
        start = end + 1;
    }
    auto widthOf = [&](const std::string &line) {
        SDL_Surface *surface = RenderLine(size, line.c_str(), colour);
        int width = surface ? surface->w : 0;
        SDL_FreeSurface(surface);
        return width;
    };
    std::vector<SDL_Surface *> rendered;
    for (const std::string &line : lines) {
        std::string rest = line;
        while (!rest.empty()) {
            std::string part = rest;
            for (size_t space = part.rfind(' '); widthOf(part) > wrap && space != std::string::npos && space > 0;
                 space = part.rfind(' ', space - 1))
                part = rest.substr(0, space);
            rest = part.size() < rest.size() ? rest.substr(part.size() + 1) : "";
            if (SDL_Surface *surface = RenderLine(size, part.c_str(), colour)) rendered.push_back(surface);
        }
    }
    int width = 0, height = 0;
    for (SDL_Surface *surface : rendered) {
        width = std::max(width, surface->w);
        height += surface->h;
    }
    SDL_Surface *all = rendered.empty() ? nullptr : SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    int y = 0;
    for (SDL_Surface *surface : rendered) {
        if (all) {
            SDL_Rect where{(width - surface->w) / 2, y, surface->w, surface->h};
            SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(surface, nullptr, all, &where);
        }
        y += surface->h;
        SDL_FreeSurface(surface);
    }
    return all;
}

SDL_Texture *MakeTextTexture(const char *text, int size, SDL_Color colour, int &width, int &height, int wrap = 0) {
    SDL_Surface *surface = wrap ? RenderLines(size, text, colour, wrap) : RenderLine(size, text, colour);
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
// notice at the middle of the top edge (between the counter and the mark),
// the board's line in the middle below the title's name.
enum Place { PLACE_TOP_RIGHT, PLACE_BOTTOM, PLACE_TOP, PLACE_BOARD };

// Draws the text on an opaque box (drawn again on every present, it must not
// add up where the window kept last present's pixels).
void DrawText(OverlayText &overlay, Place place) {
    if (overlay.text.empty()) return;
    if (!overlay.texture)
        overlay.texture = MakeTextTexture(Shown(overlay), overlay.size, SDL_Color{255, 255, 255, 255}, overlay.width,
                                          overlay.height, overlay.wrap);
    if (!overlay.texture) return;
    SDL_Rect box{0, padding, overlay.width + 2 * padding, overlay.height + 2 * padding};
    box.x = place == PLACE_TOP_RIGHT ? sdl.screenWidth - box.w - padding : (sdl.screenWidth - box.w) / 2;
    if (place == PLACE_BOTTOM) box.y = sdl.screenHeight - box.h - padding;
    if (place == PLACE_BOARD) box.y = boardLineTop;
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

void SetOverlayBoardLine(const std::string &text) { SetText(boardLine, text.c_str()); }

void DrawOverlay() {
    DrawText(mark, PLACE_TOP_RIGHT);
    DrawText(message, PLACE_BOTTOM);
    DrawText(notice, PLACE_TOP);
    DrawText(boardLine, PLACE_BOARD);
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
    for (OverlayText *overlay : {&mark, &message, &notice, &boardLine}) {
        if (overlay->texture) SDL_DestroyTexture(overlay->texture);
        overlay->texture = nullptr;
    }
}
