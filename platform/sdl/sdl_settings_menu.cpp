// The settings menu: the menu's key (F1) opens it over the paused game, drawn
// on the window's picture like the rest of the overlay (never into the game's
// picture, so screenshots stay the game's). Up and Down choose a line, Left
// and Right change it, Return on a key's line waits for the new key (Esc
// keeps the old one, Backspace gives back the default key), Return on a
// text's line (the board's address and name) types it (Return keeps it, Esc
// leaves it as it was, Ctrl+V pastes), Return on a deed's line asks again and
// a second Return does it; Esc or the menu's key closes the menu. A key taken
// from another action, or refused, is said under the lines, and so is what
// the board says.
#include <algorithm>
#include <string>
#include <vector>

#include "board_client.h"
#include "language.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_keyboard.h"
#include "sdl_overlay.h"
#include "sdl_settings.h"
#include "sdl_state.h"
#include "text_format.h"

namespace {

constexpr int textSize = 15;  // cell heights of the lines, of the note under them and of the hints
constexpr int noteSize = 14;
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
    bool typing = false;      // a text's line is being typed...
    std::string typed;        // ...and holds this so far
    bool confirming = false;  // a deed's line waits for its second Return
    std::string note;  // what the last binding did besides binding, or why it did not
};
MenuState menu;

int Characters(const std::string &text) {
    int count = 0;
    for (const char *at = text.c_str(); *at; ++count) DecodeUtf8(&at);
    return count;
}

// Adds typed or pasted text to the line, as far as it takes characters.
void Type(const char *text) {
    for (const char *at = text; *at && Characters(menu.typed) < SettingTextLength(menu.item);) {
        const char *start = at;
        uint32_t c = DecodeUtf8(&at);
        if (c == '\n' || c == '\r') break;
        if (c >= 0x20 && c != 0x7F) menu.typed.append(start, at);
    }
}

void StartTyping() {
    menu.typing = true;
    menu.typed = SettingItemIsText(menu.item) ? SettingText(menu.item) : "";
    SDL_StartTextInput();
}

// Keys while a text's line is typed: every one is the line's.
void TypeKey(const SDL_KeyboardEvent &key) {
    SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
        if (key.repeat) return;
        menu.typing = false;
        SetSettingText(menu.item, menu.typed);
    } else if (code == SDLK_ESCAPE) {
        if (!key.repeat) menu.typing = false;
    } else if (code == SDLK_BACKSPACE) {
        while (!menu.typed.empty() && (menu.typed.back() & 0xC0) == 0x80) menu.typed.pop_back();
        if (!menu.typed.empty()) menu.typed.pop_back();
    } else if (code == SDLK_v && (key.keysym.mod & KMOD_CTRL)) {
        if (char *pasted = SDL_GetClipboardText()) {
            Type(pasted);
            SDL_free(pasted);
        }
    }
}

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

bool MenuWaitsForKey() { return menu.open && (menu.waitingForKey || menu.typing); }

bool HandleMenuText(const char *text) {
    if (!menu.open || !menu.typing) return false;
    Type(text);
    return true;
}

void OpenMenu() {
    menu.open = true;
    menu.item = menu.first = 0;
    menu.waitingForKey = menu.typing = menu.confirming = false;
    menu.note.clear();
    LogMessage("settings opened");
}

void CloseMenu() {
    menu.open = false;
    menu.waitingForKey = menu.typing = menu.confirming = false;
    SwallowHeldKeys();
    SwallowHeldButtons();
    LogMessage("settings closed");
}

bool HandleMenuKey(const SDL_KeyboardEvent &key) {
    SDL_Keycode code = key.keysym.sym;
    if (menu.typing) {
        TypeKey(key);
        return true;
    }
    bool confirming = menu.confirming;
    menu.confirming = false;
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
        else if (SettingItemIsText(menu.item)) StartTyping();
        else if (SettingItemIsDeed(menu.item) && confirming) DoSettingDeed(menu.item);
        else if (SettingItemIsDeed(menu.item)) menu.confirming = true;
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

// A value as long as the panel shows: the end of a long one.
std::string Shortened(const std::string &value) {
    constexpr int most = 30;
    int characters = Characters(value);
    if (characters <= most) return value;
    const char *at = value.c_str();
    for (int i = 0; i < characters - (most - 1); ++i) DecodeUtf8(&at);
    return "…" + std::string(at);
}

void DrawMenu() {
    const SDL_Color white{255, 255, 255, 255}, chosen{255, 220, 96, 255}, grey{170, 170, 170, 255};
    int items = ItemCount();
    int shown = std::min(items, shownItems);
    menu.first = std::clamp(menu.first, std::max(0, menu.item - shown + 1), menu.item);
    // Under the lines: what the last binding did, else what the board says (up to three lines).
    std::vector<std::string> notes;
    std::string note = menu.note.empty() ? BoardLine() : menu.note;
    for (size_t start = 0; !note.empty() && start <= note.size() && notes.size() < 3;) {
        size_t end = note.find('\n', start);
        notes.push_back(note.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? note.size() + 1 : end + 1;
    }
    int noteLines = std::max<int>(1, static_cast<int>(notes.size()));
    int height = lineHeight + 4 + shown * lineHeight + noteLines * lineHeight + 2 * hintHeight + 20;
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
        std::string value = SettingValue(item);
        if (item == menu.item && menu.waitingForKey) value = Pick("キーを押してください", "press a key");
        if (item == menu.item && menu.typing) value = menu.typed + "_";
        if (item == menu.item && menu.confirming) value = Pick("もう一度 Return で消す", "Return again to forget");
        value = Shortened(value);
        DrawOverlayText(item == menu.item ? "< " + value + " >" : value, textSize, right, y, colour);
    }
    for (const std::string &line : notes) {
        DrawOverlayText(line, noteSize, left, y + 2, chosen);
        y += lineHeight;
    }
    y += (notes.empty() ? lineHeight : 0) + 6;
    if (menu.typing) {
        DrawOverlayText(Pick("Return 決める  Esc やめる  Backspace 1字消す  Ctrl+V 貼り付け",
                             "Return keep  Esc cancel  Backspace delete  Ctrl+V paste"),
                        hintSize, left, y, grey);
        return;
    }
    DrawOverlayText(Pick("↑↓ 選ぶ  ←→ 変える  Return キーや文字を設定", "Up/Down choose  Left/Right change  Return set a key or text"),
                    hintSize, left, y, grey);
    std::string close = menu.waitingForKey ? std::string("Esc") + Pick(" やめる", " cancel")
                                           : CloseKeys() + Pick(" 閉じる", " close");
    DrawOverlayText(Pick("Backspace 初期のキー  ", "Backspace the default key  ") + close, hintSize, left,
                    y + hintHeight, grey);
}
