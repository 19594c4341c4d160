// The SDL backend: the window, the frame flip and the message pump; the
// single-copy lock and the log are taken first thing. Drawing is the picture's
// (sdl_picture.cpp), the images' and the text's business.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_preload.h"
#include "language.h"
#include "log_file.h"
#include "platform.h"
#include "random_mt.h"
#include "sdl_board.h"
#include "sdl_dropped_files.h"
#include "sdl_gamepad.h"
#include "sdl_images.h"
#include "sdl_keyboard.h"
#include "sdl_overlay.h"
#include "sdl_pacing.h"
#include "sdl_picture.h"
#include "sdl_screenshot.h"
#include "sdl_settings.h"
#include "sdl_sound.h"
#include "sdl_state.h"
#include "sdl_system_desktop.h"
#include "sdl_text.h"
#include "sound_mixer.h"
#include "system.h"

namespace {

// The window's settings, recorded before InitPlatform, and what its events say.
struct WindowState {
    std::string title = "mirukaro";
    bool windowed = true;
    bool resizable = false;
    bool focusLost = false;
    bool minimised = false;
    bool quitRequested = false;
    bool changed = true;  // resized or exposed: the next present copies everything
    int64_t presents = 0;  // pictures shown, by FlipScreen or in a pause
    bool shownAny = false;  // the frame loop's first flip since InitPlatform has come
    int passesSinceEvent = 0;  // for PumpMessages' quiet passes
    int passesSincePump = 0;
    int64_t presentsAtPump = 0;
    // The display may sleep while the picture stands still (the title, the
    // result, a pause), not while it moves (an attempt, a replay).
    int movingPasses = 0, stillPasses = 0;
    bool keptAwake = false;
};

WindowState state;

// SDL's allocations, counted on each thread when they fail. SDL's own message
// for a renderer it could not make names only the last driver it tried
// ("Couldn't find matching render driver"), even when memory ran out.
thread_local int failedAllocations = 0;
SDL_malloc_func sdlMalloc = nullptr;  // SDL's own allocator, which still does the work
SDL_calloc_func sdlCalloc = nullptr;
SDL_realloc_func sdlRealloc = nullptr;
void *SDLCALL CountedMalloc(size_t size) {
    void *block = sdlMalloc(size);
    if (!block && size) ++failedAllocations;
    return block;
}
void *SDLCALL CountedCalloc(size_t count, size_t size) {
    void *block = sdlCalloc(count, size);
    if (!block && count && size) ++failedAllocations;
    return block;
}
void *SDLCALL CountedRealloc(void *old, size_t size) {
    void *block = sdlRealloc(old, size);
    if (!block && size) ++failedAllocations;
    return block;
}
void CountSdlAllocationFailures() {
    if (sdlMalloc) return;  // once: from then on SDL's functions are these
    SDL_free_func sdlFree = nullptr;
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, sdlFree);
}

// Why the SDL calls since failuresBefore failed: that memory ran out, where one
// of their allocations failed, else SDL's message.
std::string WhySdlFailed(int failuresBefore) {
    std::string said = SDL_GetError();
    if (failedAllocations == failuresBefore) return said;
    return said == "Out of memory" ? "out of memory" : "out of memory (" + said + ")";
}

// Holds a lock named after the window title for the life of the process (a
// crash releases it), then chooses the game's folder and replaces Log.txt
// there: in that order, since a second copy must leave the running copy's
// folder and log alone. False when another copy holds
// the lock; that is said on stderr alone.
bool TakeLockAndOpenLog() {
    std::string why;
    SysLockResult lock = SysTakeSingleCopyLock(state.title.c_str(), why);
    if (lock == SYS_LOCK_HELD) {
        std::fprintf(stderr, "mirukaro: another copy of %s is already running; %s\n", state.title.c_str(), why.c_str());
        return false;
    }
    SysUseGameFolder();
    OpenLogFile();
    LogMessage("starting");
    for (std::string notes = SysTakeStartupNotes(); !notes.empty();) {
        size_t end = notes.find('\n');
        LogMessage("%s", notes.substr(0, end).c_str());
        notes.erase(0, end == std::string::npos ? notes.size() : end + 1);
    }
    if (lock == SYS_LOCK_UNAVAILABLE)
        LogError("cannot take the single-copy lock (%s); not checking for another copy", why.c_str());
    return true;
}

// Sizes the (still hidden) window: the back screen at 96 DPI, scaled by the
// desktop's DPI, and no larger than the display's usable area.
void SizeWindowForDesktop() {
    double dpi = DesktopDpi();
    double scale = dpi >= 48 && dpi <= 480 ? dpi / 96.0 : 1.0;
    int width = static_cast<int>(sdl.screenWidth * scale + 0.5);
    int height = static_cast<int>(sdl.screenHeight * scale + 0.5);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (width > usable.w || height > usable.h)) {
        double fit = std::min(static_cast<double>(usable.w) / width,
                              static_cast<double>(usable.h) / height);
        width = static_cast<int>(width * fit);
        height = static_cast<int>(height * fit);
    }
    // The window was made at the back screen's size, centred: at 96 DPI it
    // stays so, without the waits on the display that a resize takes.
    int madeWidth = 0, madeHeight = 0;
    SDL_GetWindowSize(sdl.window, &madeWidth, &madeHeight);
    if (width != madeWidth || height != madeHeight) {
        SDL_SetWindowSize(sdl.window, width, height);
        SDL_SetWindowPosition(sdl.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    LogMessage("window %dx%d (desktop %.0f DPI)", width, height, dpi);
}

// Shows the back screen in the window. A software-rendered window keeps its
// pixels, so at 1:1 only what changed is copied; otherwise all of it is.
void PresentBackScreen(bool whole) {
    SDL_SetRenderTarget(sdl.renderer, nullptr);
    SDL_Rect picture;
    SDL_RenderGetViewport(sdl.renderer, &picture);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &width, &height);
    bool oneToOne = picture.x == 0 && picture.y == 0 && width == sdl.screenWidth && height == sdl.screenHeight;
    if (!oneToOne || !sdl.softwareRenderer) {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);  // the black bars
    }
    ShowPicture(sdl.softwareRenderer && oneToOne && !whole && !state.changed);
    DrawOverlay();
    if (MenuOpen()) DrawMenu();
    state.changed = false;
    SDL_RenderPresent(sdl.renderer);
    ++state.presents;
    SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
}

// The window's pause holds the music too; the menu's lets it play on, so
// that a change of the volume is heard.
bool PausedByWindow() { return (state.focusLost && PausesOnFocusLoss()) || state.minimised; }
bool Paused() { return PausedByWindow() || MenuOpen(); }

// The renderer lost what its textures held (see sdl_picture.h): whatever is
// lost is made again, and the next pass draws and shows the whole picture.
void RecoverLostTextures(bool everyTexture) {
    ForgetMadeImages();
    if (everyTexture) {
        RemakeImages();
        ForgetGlyphTextures();
        EndOverlay();
        EndPictures();
        if (sdl.backScreen) SDL_DestroyTexture(sdl.backScreen);
        sdl.backScreen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           sdl.screenWidth, sdl.screenHeight);
        if (!sdl.backScreen) LogError("cannot make the back screen again: %s", SDL_GetError());
        else SDL_SetTextureBlendMode(sdl.backScreen, SDL_BLENDMODE_NONE);
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        StartPicture(sdl.softwareRenderer);
    } else {
        ForgetPicture();
    }
    state.changed = true;
    // Direct3D 9 resets its targets on every resize: only the rarer loss is logged.
    if (everyTexture) LogMessage("the renderer lost its textures; they are made again");
}

bool IsFullscreen() {
    return (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// The mouse plays no part in the game: in fullscreen its cursor is hidden.
void ShowCursorInWindowOnly() { SDL_ShowCursor(IsFullscreen() ? SDL_DISABLE : SDL_ENABLE); }

void ToggleFullscreen() {
    if (SDL_SetWindowFullscreen(sdl.window, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        LogError("fullscreen: %s", SDL_GetError());
    ShowCursorInWindowOnly();
    state.changed = true;
}

// Called by every flip: a picture that moved in each of the last passes keeps
// the display awake; one still for a second lets it sleep again.
void KeepAwakeWhileMoving(bool moved) {
    constexpr int movingToWake = 2, stillToSleep = 60;
    state.movingPasses = moved ? state.movingPasses + 1 : 0;
    state.stillPasses = moved ? 0 : state.stillPasses + 1;
    if (!state.keptAwake && state.movingPasses >= movingToWake) {
        SDL_DisableScreenSaver();
        state.keptAwake = true;
    } else if (state.keptAwake && state.stillPasses >= stillToSleep) {
        SDL_EnableScreenSaver();
        state.keptAwake = false;
    }
}

// The notice of a screenshot written, or not, once its writer is done.
void NoteScreenshotOutcome() {
    std::string name;
    if (!TakeScreenshotOutcome(name)) return;
    ShowNotice(name.empty() ? Pick("スクリーンショットを保存できませんでした", "The screenshot could not be saved")
                            : Pick("スクリーンショット: ", "Screenshot: ") + name);
}

// The platform's own actions, wherever their keys or buttons are bound.
void RunPlatformAction(KeyAction action, bool &repaint) {
    switch (action) {
    case KEY_ACTION_MUTE:
        ToggleMute();
        ShowNotice(playerSettings.mute ? Pick("音楽: オフ", "Music off") : Pick("音楽: オン", "Music on"));
        break;
    case KEY_ACTION_MENU:
        if (MenuOpen()) CloseMenu();
        else OpenMenu();
        break;
    case KEY_ACTION_FULLSCREEN: ToggleFullscreen(); break;
    case KEY_ACTION_SCREENSHOT: TakeScreenshot(); break;
    default: return;
    }
    repaint = true;
}

// A key pressed: the window's chords first, then the key being set in the
// menu, the menu's keys, and the actions the key is bound to. A key bound to
// an action stands for it alone; any other key goes to the game.
void HandleKeyDown(const SDL_KeyboardEvent &key, bool &repaint) {
    SDL_Keycode code = key.keysym.sym;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0, chord = (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
    // Alt+F4 closes the window even where no window manager does it for us.
    if (code == SDLK_F4 && alt) {
        state.quitRequested = true;
        return;
    }
    // Alt+Enter switches fullscreen, as in every Windows game; the keyboard's
    // read keeps it from being Return.
    bool enter = key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && alt) {
        if (!key.repeat) ToggleFullscreen();
        NoteKeyPressed(key.keysym.scancode, key.keysym.mod);
        return;
    }
    // While the menu waits for an action's key, every key is the menu's.
    if (MenuOpen() && HandleMenuKey(key)) {
        repaint = true;
        return;
    }
    KeyAction action = ActionOfKey(code);
    bool platform = action != keyActionCount && keyActions[action].code == noGameCode;
    if (platform && !key.repeat && !chord) RunPlatformAction(action, repaint);
    else if (!MenuOpen() && !platform) NoteKeyPressed(key.keysym.scancode, key.keysym.mod);
}

void HandleEvent(const SDL_Event &event, bool &repaint) {
    switch (event.type) {
    case SDL_QUIT: state.quitRequested = true; break;
    case SDL_KEYDOWN: HandleKeyDown(event.key, repaint); break;
    case SDL_TEXTINPUT:
        if (HandleMenuText(event.text.text)) repaint = true;
        break;
    case SDL_DROPFILE:
        NoteDroppedFile(event.drop.file);
        SDL_free(event.drop.file);
        break;
    case SDL_USEREVENT: HandleSettingEvent(event.user); break;
    case SDL_CONTROLLERBUTTONDOWN: {
        SDL_KeyboardEvent key{};
        key.keysym.sym = MenuKeyOfButton(event.cbutton.button);
        KeyAction action = PlatformActionOfButton(event.cbutton.button);
        if (MenuOpen() && !MenuWaitsForKey() && key.keysym.sym != SDLK_UNKNOWN && HandleMenuKey(key)) repaint = true;
        else if (action != keyActionCount && !MenuWaitsForKey()) RunPlatformAction(action, repaint);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: HandleGamepadEvent(event); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        RecoverLostTextures(event.type == SDL_RENDER_DEVICE_RESET);
        repaint = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: state.quitRequested = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: state.focusLost = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: state.focusLost = false; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: state.minimised = true; break;  // a hidden page too
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: state.minimised = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            repaint = true;
            state.changed = true;
            break;
        default: break;
        }
        break;
    default: break;
    }
}

}  // namespace

void SetWindowTitle(const char *title) { state.title = title; }
void ChangeWindowMode(bool isWindowed) { state.windowed = isWindowed; }

void SetScreenMode(int width, int height, int, int) {
    sdl.screenWidth = width;
    sdl.screenHeight = height;
}

void SetWindowResizable(bool isResizable) { state.resizable = isResizable; }

namespace {

// InitPlatform's steps, in the order it runs them.

// Picks the renderer by what the machine has, then opens the display; false
// (logged) when there is none.
bool OpenDisplayWithRenderer() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const char *renderDriver = std::getenv("SDL_RENDER_DRIVER");
    if ((!renderDriver || !*renderDriver) && !SysHasGpu()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    int failuresBefore = failedAllocations;
    if (!OpenDisplay()) {
        LogError("cannot open a window: %s", WhySdlFailed(failuresBefore).c_str());
        return false;
    }
    LogMessage("video driver %s", SDL_GetCurrentVideoDriver());
    return true;
}

// Creates the hidden window, its renderer (vsync'd where it can) and the back
// screen; false (logged) when any of them cannot be had.
bool CreateWindowAndRenderer(SDL_RendererInfo &info) {
    Uint32 flags = SDL_WINDOW_HIDDEN | (state.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (state.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    int failuresBefore = failedAllocations;
    sdl.window = SDL_CreateWindow(state.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  sdl.screenWidth, sdl.screenHeight, flags);
    if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (sdl.window && !sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer) {
        SDL_GetRendererInfo(sdl.renderer, &info);
        sdl.softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        sdl.backScreen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           sdl.screenWidth, sdl.screenHeight);
        if (sdl.backScreen) SDL_SetTextureBlendMode(sdl.backScreen, SDL_BLENDMODE_NONE);
    }
    if (!sdl.backScreen) {
        LogError("cannot set up drawing: %s", WhySdlFailed(failuresBefore).c_str());
        return false;
    }
    LogMessage("renderer %s", info.name);
    return true;
}

// Sizes the window for the desktop, points drawing at the back screen and shows it.
void ShowSizedWindow() {
    SDL_RenderSetLogicalSize(sdl.renderer, sdl.screenWidth, sdl.screenHeight);  // letterboxed, scaled
    SizeWindowForDesktop();
    if (state.resizable) KeepAspectWhileResizing();
    SetLegacyWindowTitle();
    SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
    StartPicture(sdl.softwareRenderer);
    ClearPicture();
    ShowCursorInWindowOnly();
    SDL_EnableScreenSaver();  // SDL keeps the display awake from the start; the title stands still
    state.keptAwake = false;
    state.movingPasses = state.stillPasses = 0;
    SDL_ShowWindow(sdl.window);
}

}  // namespace

int InitPlatform() {
    CountSdlAllocationFailures();
    if (!TakeLockAndOpenLog()) return -1;
    LoadPlayerSettings();
    // What needs no window (the named files, the font search) runs on threads
    // while SDL opens its video, which takes most of the start. The display's
    // preparation may set the environment, so it comes before any thread.
    PrepareDisplay();
    StartPreloads();
    if (!InitText() || !OpenDisplayWithRenderer()) {
        EndText();
        EndPreloads();
        SDL_Quit();
        SysReleaseSingleCopyLock();
        return -1;
    }
    // The sound and controller threads start before the window is shown, so
    // that a start that fails shows none.
    SDL_RendererInfo info{};
    if (!CreateWindowAndRenderer(info) || !InitAudio(OpenAudioDevice) || !InitGamepads(StartGamepads)) {
        EndPlatform();
        return -1;
    }
    ApplyWindowSettings();
    ShowSizedWindow();
    if (StartsFullscreen()) ToggleFullscreen();
    SeedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()));
    StartPacing((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
    StartBoard();
    state.focusLost = state.minimised = state.quitRequested = false;
    state.changed = true;
    state.shownAny = false;
    state.passesSinceEvent = state.passesSincePump = 0;
    state.presentsAtPump = state.presents;
    return 0;
}

void EndPlatform() {
    EndBoard();
    EndPacing();
    LogMessage("audio underruns: %llu", static_cast<unsigned long long>(MixerUnderruns()));
    EndScreenshots();
    WaitForSettingWrites();
    EndGamepads();
    EndAudio();
    EndOverlay();
    EndText();
    EndPreloads();
    EndImages();
    EndPictures();
    if (sdl.backScreen) SDL_DestroyTexture(sdl.backScreen);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.backScreen = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    SDL_Quit();
    SysReleaseSingleCopyLock();
    LogMessage("ended");
    CloseLogFile();
}

void SetDrawTargetBackScreen() { SDL_SetRenderTarget(sdl.renderer, sdl.backScreen); }

int FlipScreen() {
    // The frame loop's first flip comes before anything is drawn: the window
    // is black already, and the first picture is shown without waiting. Only
    // the first: a later pass that draws nothing (the title without a font)
    // keeps the pace like any other.
    if (!state.shownAny && NothingDrawn()) {
        state.shownAny = true;
        EndPicture();
        return 0;
    }
    state.shownAny = true;
    WaitForPresentTime();
    // The title, the result and the erase question show the same picture pass
    // after pass: the back screen and the window have it already, so only the
    // pass's time is kept. A resize or an expose (state.changed) shows it
    // again at once.
    SettlePicture();
    NoteScreenshotOutcome();
    if (TakeOverlayChange()) state.changed = true;
    bool same = !state.changed && SameAsLastPicture();
    if (same) {
        EndPicture();
    } else {
        PresentBackScreen(false);
    }
    KeepAwakeWhileMoving(!same);
    NotePresented();
    return 0;
}

int64_t CountPresents() { return state.presents; }

int PumpMessages() {
    // SDL's pump reads the display, the controllers and its own timers, and
    // costs more than an idle pass itself (docs/performance.md). While the
    // display has nothing, no controller is open and no event came for a
    // second, it runs twice a second: for controllers plugged in, signals and
    // SDL's timers. A key press is on the display, so it is read in the pass
    // it arrives in as before.
    constexpr int quietPasses = 60, passesBetweenQuietPumps = 30;
    SDL_Event event;
    bool repaint = false;
    bool presented = state.presents != state.presentsAtPump;
    state.presentsAtPump = state.presents;
    if (state.passesSinceEvent >= quietPasses && state.passesSincePump < passesBetweenQuietPumps &&
        !AnyGamepadOpen() && IsDisplayQuiet(presented)) {
        ++state.passesSincePump;
        ++state.passesSinceEvent;
    } else {
        bool any = false;
        while (SDL_PollEvent(&event)) {
            HandleEvent(event, repaint);
            any = true;
        }
        state.passesSincePump = 0;
        state.passesSinceEvent = any ? 0 : state.passesSinceEvent + 1;
    }
    TakeFileOfAnotherCopy();
    UpdateBoard();
    if (Paused() && !state.quitRequested) {
        // Stand still until the window is active again and the menu closed:
        // keep handling events, repaint the last picture, sleep between
        // events, and hold the music while the window is inactive. The menu
        // or the pause's notice is shown at once, however the pause came (a
        // controller's Back on a still screen).
        LogMessage("paused");
        if (state.keptAwake) SDL_EnableScreenSaver();
        state.keptAwake = false;
        state.movingPasses = 0;
        repaint = true;
        bool musicHeld = false, noticeShown = false;
        while (Paused() && !state.quitRequested) {
            if (PausedByWindow() != musicHeld) SetAudioPaused(musicHeld = PausedByWindow());
            bool focusPause = state.focusLost && PausesOnFocusLoss();
            if (focusPause != noticeShown) {
                if (focusPause) ShowNotice(Pick("一時停止中", "Paused"), true);
                else EndHeldNotice();
                noticeShown = focusPause;
            }
            NoteScreenshotOutcome();
            UpdateBoard();
            if (TakeOverlayChange()) repaint = true;
            if (repaint) PresentBackScreen(true);
            repaint = false;
            if (WaitForEvent(&event, 250)) HandleEvent(event, repaint);
            TakeFileOfAnotherCopy();
        }
        if (noticeShown) EndHeldNotice();
        if (musicHeld) SetAudioPaused(false);
        state.changed = true;  // the picture again, without the menu
        RestartPacing();
        state.passesSinceEvent = 0;
        LogMessage("resumed");
    }
    return state.quitRequested ? -1 : 0;
}

int ClearScreen() {
    ClearPicture();
    return 0;
}

void GetKeyStates(unsigned char keys[256]) {
    ReadMappedKeys(keys);
    ReadGamepadKeys(keys);
    if (TakeMenuRequest() && !MenuOpen()) OpenMenu();
}
