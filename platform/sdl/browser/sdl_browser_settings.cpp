// The settings as the page's panel sees them (the page's calls in
// sdl_browser_bridge.js): the same items as the F1 menu, each with its label
// and value in the player's language, changed one step at a time, bound to a
// key named as SDL names it, set to a text or done (a deed). A change is
// applied and kept (in the site's storage) in the next pass: writing the
// storage waits, which only the frame loop may do.
#include <emscripten.h>

#include <string>

#include "sdl_keyboard.h"
#include "sdl_settings.h"
#include "settings.h"

// The page has no threads: the change is handed to the site's storage at
// once, whose write the page's own thread waits for without holding the page
// (the system layer's StoreFile), and the next pass comes after it.
void KeepSettingChanges() { WriteSettingChanges(); }

void WaitForSettingWrites() {}

namespace {

std::string shown;  // the last text handed to the page, kept until the next call

bool Known(int item) { return item >= 0 && item < SettingItemCount(); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int PageSettingCount() { return SettingItemCount(); }

// Whether the game stands still while the page has not the focus (the page
// shades the field then).
EMSCRIPTEN_KEEPALIVE int PagePausesWhenInactive() { return PausesOnFocusLoss(); }

// Whether the panel shows the item: the window's start in fullscreen and its
// scaling are the page's own here.
EMSCRIPTEN_KEEPALIVE int PageSettingShown(int item) { return Known(item) && SettingItemInPage(item); }

// Whether the item is a key's, which the page binds with PageBindSettingKey.
EMSCRIPTEN_KEEPALIVE int PageSettingIsKey(int item) { return Known(item) && SettingItemIsKey(item); }

EMSCRIPTEN_KEEPALIVE const char *PageSettingLabel(int item) {
    shown = Known(item) ? SettingLabel(item) : "";
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *PageSettingValue(int item) {
    shown = Known(item) ? SettingValue(item) : "";
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE void PageStepSetting(int item, int direction) {
    if (Known(item)) PushSettingStep(item, direction);
}

// A key item bound to the key SDL names so ("W", "Space"); an empty or
// unknown name gives it back its default key.
EMSCRIPTEN_KEEPALIVE void PageBindSettingKey(int item, const char *name) {
    if (!Known(item) || !SettingItemIsKey(item)) return;
    PushSettingKey(item, KeyFromName(name));
}

// A text item (the board's address or name) set to text, as the menu sets it.
EMSCRIPTEN_KEEPALIVE int PageSettingIsText(int item) { return Known(item) && SettingItemIsText(item); }

EMSCRIPTEN_KEEPALIVE int PageSettingTextLength(int item) { return Known(item) ? SettingTextLength(item) : 0; }

// The text as it is ('' where the value says "none").
EMSCRIPTEN_KEEPALIVE const char *PageSettingText(int item) {
    shown = Known(item) ? SettingText(item) : "";
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE void PageSetSettingText(int item, const char *text) {
    if (Known(item) && SettingItemIsText(item)) PushSettingText(item, text);
}

// A deed's item ("Forget me on the board"), done once the page asked the player.
EMSCRIPTEN_KEEPALIVE int PageSettingIsDeed(int item) { return Known(item) && SettingItemIsDeed(item); }

EMSCRIPTEN_KEEPALIVE void PageDoSettingDeed(int item) {
    if (Known(item) && SettingItemIsDeed(item)) PushSettingDeed(item);
}

}  // extern "C"
