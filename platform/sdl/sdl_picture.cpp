// The picture on the back screen and its states (see sdl_picture.h). On a CPU
// renderer filling and copying the whole screen every pass costs more than
// the game itself; wiping what the last picture drew gives the same pixels.
#include "sdl_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sdl_state.h"

namespace {

constexpr int maxAreas = 96;

struct AreaList {
    SDL_Rect areas[maxAreas];
    uint64_t contents[maxAreas];  // what each draw was, as far as it tells apart two pictures
    int count = 0;
    bool everything = true;  // too many to list, or not known: treat as the whole screen

    void Add(const SDL_Rect &area, uint64_t content) {
        if (everything) return;
        if (count == maxAreas) {
            everything = true;
            return;
        }
        areas[count] = area;
        contents[count++] = content;
    }
    void Reset(bool whole) {
        count = 0;
        everything = whole;
    }
};

AreaList lastDrawn;  // what the picture on the back screen drew
AreaList drawn;      // what this pass has drawn so far
AreaList cleared;    // what this pass's clear wipes

enum PictureState { PICTURE_UNKNOWN, PICTURE_HOLDING, PICTURE_DRAWING, PICTURE_SETTLED };
PictureState state = PICTURE_UNKNOWN;

// The draws held back while HOLDING, in the order they came.
constexpr int maxHeldDraws = 64;
enum HeldKind { HELD_IMAGE, HELD_TEXT };
HeldKind heldKinds[maxHeldDraws];
ImageDraw heldImages[maxHeldDraws];
TextDraw heldTexts[maxHeldDraws];
void (*imageRenders[maxHeldDraws])(const ImageDraw &);
void (*textRenders[maxHeldDraws])(const TextDraw &);
int heldCount = 0;
// On the CPU renderer, copying from a black texture clears far faster than a
// fill: SDL fills with non-temporal stores, which crawl on short rows. Its
// copy does the same where source and target rows are both 16-byte aligned,
// so the copy starts one pixel into the strip: a misaligned source takes the
// C library's memcpy. A strip of rows, copied as often as an area needs,
// saves holding a second screen.
SDL_Texture *blackStrip = nullptr;
constexpr int blackStripRows = 16;

void CopyBlack(const SDL_Rect &area) {
    for (int top = area.y; top < area.y + area.h; top += blackStripRows) {
        int rows = std::min(blackStripRows, area.y + area.h - top);
        SDL_Rect from{1, 0, area.w, rows};
        SDL_Rect to{area.x, top, area.w, rows};
        SDL_RenderCopy(sdl.renderer, blackStrip, &from, &to);
    }
}

bool Clip(SDL_Rect &area) {
    SDL_Rect screen{0, 0, sdl.screenWidth, sdl.screenHeight};
    return SDL_IntersectRect(&area, &screen, &area) == SDL_TRUE;
}

// Copies areas of the back screen to the window. Rows that start and end on
// 16 bytes would take SDL's non-temporal copy (see CopyBlack): such an area
// takes one more column of the back screen, which is the picture there too.
void CopyAreas(const AreaList &list) {
    for (int i = 0; i < list.count; ++i) {
        SDL_Rect area = list.areas[i];
        if (area.x % 4 == 0 && area.w % 4 == 0) {
            if (area.x + area.w < sdl.screenWidth)
                ++area.w;
            else if (area.x > 0) {
                --area.x;
                ++area.w;
            }
        }
        SDL_RenderCopy(sdl.renderer, sdl.backScreen, &area, &area);
    }
}

}  // namespace

uint64_t MixContent(uint64_t content, uint64_t value) {
    content ^= value + 0x9E3779B97F4A7C15ull + (content << 6) + (content >> 2);
    content *= 0xFF51AFD7ED558CCDull;
    return content ^ (content >> 33);
}

void NoteDrawn(SDL_Rect area, uint64_t content) {
    if (Clip(area)) drawn.Add(area, content);  // one wholly off the screen changes nothing
}

SDL_Rect TurnedArea(double centreX, double centreY, double width, double height, double degrees) {
    double radians = degrees * (pi / 180.0);
    double halfWidth = (std::fabs(width * std::cos(radians)) + std::fabs(height * std::sin(radians))) / 2;
    double halfHeight = (std::fabs(width * std::sin(radians)) + std::fabs(height * std::cos(radians))) / 2;
    int left = static_cast<int>(std::floor(centreX - halfWidth)) - 2;
    int top = static_cast<int>(std::floor(centreY - halfHeight)) - 2;
    int right = static_cast<int>(std::ceil(centreX + halfWidth)) + 2;
    int bottom = static_cast<int>(std::ceil(centreY + halfHeight)) + 2;
    return SDL_Rect{left, top, right - left, bottom - top};
}

int DrawnWithin(const SDL_Rect &area, int before, SDL_Rect *parts, int maxParts) {
    if (drawn.everything || before > maxParts || before > drawn.count) return -1;
    int count = 0;
    for (int i = 0; i < before; ++i)
        if (SDL_IntersectRect(&drawn.areas[i], &area, &parts[count]) == SDL_TRUE) ++count;
    return count;
}

int DrawnCount() { return drawn.everything ? 0 : drawn.count; }

bool NothingDrawn() { return !drawn.everything && drawn.count == 0; }

bool SameAsLastPicture() {
    if (drawn.everything || lastDrawn.everything || drawn.count != lastDrawn.count) return false;
    for (int i = 0; i < drawn.count; ++i) {
        const SDL_Rect &a = drawn.areas[i], &b = lastDrawn.areas[i];
        if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || drawn.contents[i] != lastDrawn.contents[i])
            return false;
    }
    return true;
}

void ForgetPicture() {
    SettlePicture();
    lastDrawn.Reset(true);
    drawn.Reset(true);
    cleared.Reset(true);
    state = PICTURE_UNKNOWN;
}

void StartPicture(bool softwareRenderer) {
    ForgetPicture();
    if (!softwareRenderer) return;
    Uint32 format = 0;
    SDL_QueryTexture(sdl.backScreen, &format, nullptr, nullptr, nullptr);
    int width = sdl.screenWidth + 1;  // copies start at its second pixel
    blackStrip = SDL_CreateTexture(sdl.renderer, format, SDL_TEXTUREACCESS_STATIC, width, blackStripRows);
    if (!blackStrip) return;
    std::vector<Uint32> black(static_cast<size_t>(width) * blackStripRows, 0);
    SDL_UpdateTexture(blackStrip, nullptr, black.data(), width * 4);
    SDL_SetTextureBlendMode(blackStrip, SDL_BLENDMODE_NONE);
}

void EndPictures() {
    if (blackStrip) SDL_DestroyTexture(blackStrip);
    blackStrip = nullptr;
}

namespace {

// Wipes what the clear is to wipe.
void WipeCleared() {
    if (blackStrip) {
        if (cleared.everything) {
            CopyBlack(SDL_Rect{0, 0, sdl.screenWidth, sdl.screenHeight});
        } else {
            for (int i = 0; i < cleared.count; ++i) CopyBlack(cleared.areas[i]);
        }
    } else {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
        if (cleared.everything)
            SDL_RenderClear(sdl.renderer);
        else if (cleared.count > 0)
            SDL_RenderFillRects(sdl.renderer, cleared.areas, cleared.count);
    }
}

// Wipes and draws what was held back, in order; draws come straight from now on.
void DrawHeldBack() {
    state = PICTURE_DRAWING;
    WipeCleared();
    for (int i = 0; i < heldCount; ++i) {
        if (heldKinds[i] == HELD_IMAGE)
            imageRenders[i](heldImages[i]);
        else
            textRenders[i](heldTexts[i]);
    }
    heldCount = 0;
}

// The held draw's place; -1 when it is to be drawn at once.
int HoldPlace(HeldKind kind) {
    if (state != PICTURE_HOLDING) return -1;
    if (heldCount == maxHeldDraws) {
        DrawHeldBack();  // no room: this pass draws as it goes
        return -1;
    }
    heldKinds[heldCount] = kind;
    return heldCount++;
}

}  // namespace

bool HoldDraw(const ImageDraw &draw, void (*render)(const ImageDraw &)) {
    int place = HoldPlace(HELD_IMAGE);
    if (place < 0) return false;
    heldImages[place] = draw;
    imageRenders[place] = render;
    return true;
}

bool HoldDraw(const TextDraw &draw, void (*render)(const TextDraw &)) {
    int place = HoldPlace(HELD_TEXT);
    if (place < 0) return false;
    heldTexts[place] = draw;
    textRenders[place] = render;
    return true;
}

void StopHolding() {
    if (state == PICTURE_HOLDING) DrawHeldBack();
}

void ClearPicture() {
    SettlePicture();
    cleared = lastDrawn;
    drawn.Reset(false);
    heldCount = 0;
    if (cleared.everything) {
        state = PICTURE_DRAWING;
        WipeCleared();
    } else {
        state = PICTURE_HOLDING;
    }
}

bool SettlePicture() {
    if (state != PICTURE_HOLDING) return false;
    if (SameAsLastPicture()) {
        state = PICTURE_SETTLED;
        heldCount = 0;  // the back screen holds this picture already
        return true;
    }
    DrawHeldBack();
    return false;
}

void ShowPicture(bool onlyChanges) {
    SettlePicture();
    if (onlyChanges && !cleared.everything && !drawn.everything) {
        CopyAreas(cleared);
        CopyAreas(drawn);
    } else {
        SDL_RenderCopy(sdl.renderer, sdl.backScreen, nullptr, nullptr);
    }
    EndPicture();
}

void EndPicture() {
    SettlePicture();
    lastDrawn = drawn;
    drawn.Reset(true);  // until the next clear, nothing is known
    cleared.Reset(true);
    state = PICTURE_UNKNOWN;
}
