// The settings menu: F1 opens it over the paused game, drawn on the window's
// picture like the rest of the overlay (never into the game's picture, so
// screenshots stay the game's). Up and Down choose a line, Left and Right
// change it, Return on a key's line waits for the new key (Esc keeps the old
// one, Backspace gives back the default key), F1 or Esc closes it.
#include "language.h"
#include "platform.h"
#include "sdl_keyboard.h"
#include "sdl_overlay.h"
#include "sdl_settings.h"
#include "sdl_state.h"

namespace {

constexpr int textSize = 16;  // cell heights of the lines and of the help under them
constexpr int helpSize = 14;
constexpr int lineHeight = 22;
constexpr int panelWidth = 440;

struct MenuState {
    bool open = false;
    int item = 0;
    bool waitingForKey = false;
};
MenuState menu;

}  // namespace

bool MenuOpen() { return menu.open; }

void OpenMenu() {
    menu.open = true;
    menu.waitingForKey = false;
    LogMessage("settings opened");
}

bool HandleMenuKey(const SDL_KeyboardEvent &key) {
    SDL_Keycode code = key.keysym.sym;
    if (menu.waitingForKey) {
        if (key.repeat) return false;
        menu.waitingForKey = false;
        if (code == SDLK_BACKSPACE) BindSettingKey(menu.item, SDLK_UNKNOWN);
        else if (code != SDLK_ESCAPE && code != SDLK_F1) BindSettingKey(menu.item, code);
        return true;
    }
    switch (code) {
    case SDLK_F1:
    case SDLK_ESCAPE:
        if (key.repeat) return false;
        menu.open = false;
        ForgetTappedKeys();
        LogMessage("settings closed");
        return true;
    case SDLK_UP: menu.item = (menu.item + SettingItemCount() - 1) % SettingItemCount(); return true;
    case SDLK_DOWN: menu.item = (menu.item + 1) % SettingItemCount(); return true;
    case SDLK_LEFT: StepSetting(menu.item, -1); return true;
    case SDLK_RIGHT: StepSetting(menu.item, +1); return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (key.repeat) return false;
        if (SettingItemIsKey(menu.item)) menu.waitingForKey = true;
        else StepSetting(menu.item, +1);
        return true;
    case SDLK_BACKSPACE:
        if (SettingItemIsKey(menu.item)) BindSettingKey(menu.item, SDLK_UNKNOWN);
        return true;
    default: return false;
    }
}

void DrawMenu() {
    const SDL_Color white{255, 255, 255, 255}, chosen{255, 220, 96, 255}, grey{170, 170, 170, 255};
    int items = SettingItemCount();
    int height = (items + 3) * lineHeight + 16;
    SDL_Rect panel{(sdl.screenWidth - panelWidth) / 2, (sdl.screenHeight - height) / 2, panelWidth, height};
    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl.renderer, 20, 20, 20, 232);
    SDL_RenderFillRect(sdl.renderer, &panel);
    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
    int left = panel.x + 16, right = -(panel.x + panel.w - 16), y = panel.y + 8;
    DrawOverlayText(Pick("設定", "Settings"), textSize, left, y, white);
    y += lineHeight + 4;
    for (int item = 0; item < items; ++item, y += lineHeight) {
        SDL_Color colour = item == menu.item ? chosen : white;
        DrawOverlayText(SettingLabel(item), textSize, left, y, colour);
        std::string value = item == menu.item && menu.waitingForKey ? Pick("キーを押してください", "press a key")
                                                                     : SettingValue(item);
        DrawOverlayText(item == menu.item ? "< " + value + " >" : value, textSize, right, y, colour);
    }
    DrawOverlayText(Pick("↑↓ 選ぶ  ←→ 変える  Return キー  F1 閉じる", "Up/Down choose  Left/Right change  F1 close"),
                    helpSize, left, y + 6, grey);
}
