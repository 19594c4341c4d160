// The settings menu: the menu's key (F1) opens it over the paused game, drawn
// on the window's picture like the rest of the overlay (never into the game's
// picture, so screenshots stay the game's). Up and Down choose a line, Left
// and Right change it, Return on a key's line waits for the new key (Esc
// keeps the old one, Backspace gives back the default key), Esc or the
// menu's key closes it. A key taken from another action, or refused, is said
// under the lines.
#include <algorithm>
#include <string>

#include "language.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_keyboard.h"
#include "sdl_overlay.h"
#include "sdl_settings.h"
#include "sdl_state.h"

namespace {

constexpr int textSize = 15;
constexpr int hintSize = 13;
constexpr int lineHeight = 20;
constexpr int hintHeight = 17;
constexpr int panelWidth = 480;
constexpr int shownItems = 16;  // the lines shown at once; the rest scroll

struct MenuState {
    bool open = false;
    int item = 0;
    int first = 0;  // the first line shown
    bool waitingForKey = false;
    std::string note;  // what the last binding did besides binding, or why it did not
};
MenuState menu;

int ItemCount() { return SettingItemCount(); }

// The menu action's keys as the hint names them: "Esc" and "Esc, F1".
std::string CloseKeys() {
    SDL_Keycode keys[maxBoundKeys];
    int count = BoundKeys(KEY_ACTION_MENU, keys);
    std::string text = "Esc";
    for (int i = 0; i < count; ++i) text += std::string(", ") + SDL_GetKeyName(keys[i]);
    return text;
}

void Bind(SDL_Keycode key) {
    menu.waitingForKey = false;
    menu.note = BindSettingKey(menu.item, key);
}

}  // namespace

bool MenuOpen() { return menu.open; }

bool MenuWaitsForKey() { return menu.open && menu.waitingForKey; }

void OpenMenu() {
    menu.open = true;
    menu.item = menu.first = 0;
    menu.waitingForKey = false;
    menu.note.clear();
    LogMessage("settings opened");
}

void CloseMenu() {
    menu.open = false;
    menu.waitingForKey = false;
    SwallowHeldKeys();
    SwallowHeldButtons();
    LogMessage("settings closed");
}

bool HandleMenuKey(const SDL_KeyboardEvent &key) {
    SDL_Keycode code = key.keysym.sym;
    if (menu.waitingForKey) {
        if (key.repeat) return true;
        if (code == SDLK_ESCAPE) {
            menu.waitingForKey = false;
            menu.note.clear();
        } else if (code == SDLK_BACKSPACE) {
            Bind(SDLK_UNKNOWN);
        } else if (!CanStandAlone(code)) {
            menu.note = BindSettingKey(menu.item, code);  // refused, with why: still waiting for a key
        } else {
            Bind(code);
        }
        return true;
    }
    switch (code) {
    case SDLK_ESCAPE:
        if (!key.repeat) CloseMenu();
        return true;
    case SDLK_UP: menu.item = (menu.item + ItemCount() - 1) % ItemCount(); break;
    case SDLK_DOWN: menu.item = (menu.item + 1) % ItemCount(); break;
    case SDLK_LEFT: StepSetting(menu.item, -1); break;
    case SDLK_RIGHT: StepSetting(menu.item, +1); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (key.repeat) return true;
        if (SettingItemIsKey(menu.item)) menu.waitingForKey = true;
        else StepSetting(menu.item, +1);
        break;
    case SDLK_BACKSPACE:
        if (SettingItemIsKey(menu.item)) Bind(SDLK_UNKNOWN);
        return true;
    default: return false;
    }
    menu.note.clear();
    return true;
}

void DrawMenu() {
    const SDL_Color white{255, 255, 255, 255}, chosen{255, 220, 96, 255}, grey{170, 170, 170, 255};
    int items = ItemCount();
    int shown = std::min(items, shownItems);
    menu.first = std::clamp(menu.first, std::max(0, menu.item - shown + 1), menu.item);
    int height = lineHeight + 4 + shown * lineHeight + lineHeight + 2 * hintHeight + 20;
    SDL_Rect panel{(sdl.screenWidth - panelWidth) / 2, (sdl.screenHeight - height) / 2, panelWidth, height};
    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl.renderer, 20, 20, 20, 232);
    SDL_RenderFillRect(sdl.renderer, &panel);
    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
    int left = panel.x + 16, right = -(panel.x + panel.w - 16), y = panel.y + 8;
    DrawOverlayText(Pick("設定", "Settings"), textSize, left, y, white);
    // Where the list goes on beyond what is shown.
    std::string more = std::string(menu.first > 0 ? "▲" : "") + (menu.first + shown < items ? "▼" : "");
    DrawOverlayText(more, textSize, right, y, grey);
    y += lineHeight + 4;
    for (int item = menu.first; item < menu.first + shown; ++item, y += lineHeight) {
        SDL_Color colour = item == menu.item ? chosen : white;
        DrawOverlayText(SettingLabel(item), textSize, left, y, colour);
        std::string value = item == menu.item && menu.waitingForKey ? Pick("キーを押してください", "press a key")
                                                                     : SettingValue(item);
        DrawOverlayText(item == menu.item ? "< " + value + " >" : value, textSize, right, y, colour);
    }
    DrawOverlayText(menu.note, textSize - 1, left, y + 2, chosen);
    y += lineHeight + 6;
    DrawOverlayText(Pick("↑↓ 選ぶ  ←→ 変える  Return キーを設定", "Up/Down choose  Left/Right change  Return set a key"),
                    hintSize, left, y, grey);
    std::string close = menu.waitingForKey ? std::string("Esc") + Pick(" やめる", " cancel")
                                           : CloseKeys() + Pick(" 閉じる", " close");
    DrawOverlayText(Pick("Backspace 初期のキー  ", "Backspace the default key  ") + close, hintSize, left,
                    y + hintHeight, grey);
}
