// The SDL backend: the window, the frame flip and message pump, the back
// screen and images, the keyboard and the single-copy lock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "file_preload.h"
#include "image_loader.h"
#include "log_file.h"
#include "platform.h"
#include "random_mt.h"
#include "sdl_internal.h"
#include "sound_mixer.h"
#include "system.h"

SdlState sdl;

namespace {

struct ImageTexture {
    SDL_Texture *texture;
    int width, height;
    std::string path;
    bool owner;  // the first handle of a picture owns its texture; later loads share it
};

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

// The window's settings, recorded before InitPlatform, and what its events say.
struct WindowState {
    std::string title = "mirukaro";
    bool windowed = true;
    bool resizable = false;
    bool focusLost = false;
    bool minimised = false;
    bool quitRequested = false;
    bool changed = true;  // resized or exposed: the next present copies everything
    int64_t presents = 0;  // pictures shown by FlipScreen
    bool shownAny = false;  // the frame loop's first flip since InitPlatform has come
    int passesSinceEvent = 0;  // for PumpMessages' quiet passes
    int passesSincePump = 0;
    int64_t presentsAtPump = 0;
    std::vector<ImageTexture> images;
    BakedImage baked[maxBakedImages];
    int bakedCount = 0;
};

WindowState state;

// Holds a lock named after the window title for the life of the process (a
// crash releases it), then replaces Log.txt: in that order, since a second
// copy must leave the running copy's log alone. False when another copy holds
// the lock; that is said on stderr alone.
bool TakeLockAndOpenLog() {
    std::string why;
    SysLockResult lock = SysTakeSingleCopyLock(state.title.c_str(), why);
    if (lock == SYS_LOCK_HELD) {
        std::fprintf(stderr, "mirukaro: another copy of %s is already running\n", state.title.c_str());
        return false;
    }
    OpenLogFile();
    LogMessage("starting");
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
    CopyBackScreen(sdl.softwareRenderer && oneToOne && !whole && !state.changed);
    state.changed = false;
    SDL_RenderPresent(sdl.renderer);
    SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
}

bool Paused() { return state.focusLost || state.minimised; }

// The picture blended over black (zeros, as the cleared back screen holds),
// made when first needed; null when it cannot be had.
SDL_Texture *BakedOverBlack(const ImageTexture &image) {
    for (int i = 0; i < state.bakedCount; ++i)
        if (state.baked[i].image == image.texture) return state.baked[i].overBlack;
    if (state.bakedCount == maxBakedImages) return nullptr;
    SDL_Texture *baked = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           image.width, image.height);
    if (baked) {
        std::vector<Uint32> zeros(static_cast<size_t>(image.width) * image.height, 0);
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
    state.baked[state.bakedCount++] = BakedImage{image.texture, baked};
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

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(sdl.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        LogError("fullscreen: %s", SDL_GetError());
    state.changed = true;
}

void HandleEvent(const SDL_Event &event, bool &repaint) {
    switch (event.type) {
    case SDL_QUIT: state.quitRequested = true; break;
    case SDL_KEYDOWN:
        // Alt+F4 closes the window even where no window manager does it for us.
        if (event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT))
            state.quitRequested = true;
        // F11 and F12 are no keys of the game's: fullscreen and a screenshot, at once.
        if (event.key.keysym.scancode == SDL_SCANCODE_F11 && !event.key.repeat) ToggleFullscreen();
        if (event.key.keysym.scancode == SDL_SCANCODE_F12 && !event.key.repeat) TakeScreenshot();
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: HandleGamepadEvent(event); break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: state.quitRequested = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: state.focusLost = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: state.focusLost = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: state.minimised = true; break;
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

bool StartBackendThread(std::thread &thread, void (*run)(), const char *what) {
    try {
        thread = std::thread(run);
    } catch (const std::exception &error) {  // no thread to be had: the system's limit
        LogError("cannot start the %s thread: %s", what, error.what());
        return false;
    }
    return true;
}

int StartSdlSubsystem(Uint32 flags) {
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
    return SDL_InitSubSystem(flags);
}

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
    if (!OpenDisplay()) {
        LogError("cannot open a window: %s", SDL_GetError());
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
    sdl.window = SDL_CreateWindow(state.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  sdl.screenWidth, sdl.screenHeight, flags);
    if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (sdl.window && !sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer) {
        SDL_GetRendererInfo(sdl.renderer, &info);
        sdl.softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        sdl.backScreen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           sdl.screenWidth, sdl.screenHeight);
        SDL_SetTextureBlendMode(sdl.backScreen, SDL_BLENDMODE_NONE);
    }
    if (!sdl.backScreen) {
        LogError("cannot set up drawing: %s", SDL_GetError());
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
    PrepareClearing(sdl.softwareRenderer);
    ForgetDrawnAreas();
    ClearDrawnAreas();
    SDL_ShowWindow(sdl.window);
}

}  // namespace

int InitPlatform() {
    if (!TakeLockAndOpenLog()) return -1;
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
    if (!CreateWindowAndRenderer(info) || !InitAudio() || !InitGamepads()) {
        EndPlatform();
        return -1;
    }
    ShowSizedWindow();
    SeedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()));
    StartPacing((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
    state.focusLost = state.minimised = state.quitRequested = false;
    state.changed = true;
    state.shownAny = false;
    state.passesSinceEvent = state.passesSincePump = 0;
    state.presentsAtPump = state.presents;
    return 0;
}

void EndPlatform() {
    EndPacing();
    LogMessage("audio underruns: %llu", static_cast<unsigned long long>(MixerUnderruns()));
    EndScreenshots();
    EndGamepads();
    EndAudio();
    EndText();
    EndPreloads();
    for (ImageTexture &image : state.images)
        if (image.owner && image.texture) SDL_DestroyTexture(image.texture);
    state.images.clear();
    for (int i = 0; i < state.bakedCount; ++i)
        if (state.baked[i].overBlack) SDL_DestroyTexture(state.baked[i].overBlack);
    state.bakedCount = 0;
    EndTurnedImages();
    EndClearing();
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
    if (!state.changed && SameAsLastPicture()) {
        EndPicture();
    } else {
        PresentBackScreen(false);
        ++state.presents;
    }
    NotePresented();
    return 0;
}

int64_t CountPresents() { return state.presents; }

int PumpMessages() {
    // SDL's pump reads the display, the controllers and its own timers; coming
    // cold after each pass's sleep it costs about 0.1 ms, more than the idle
    // pass itself. While the display has nothing, no controller is open and no
    // event came for a second, it runs twice a second: for controllers plugged
    // in, signals and SDL's timers. A key press is on the display, so it is
    // read in the pass it arrives in as before.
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
    if (Paused() && !state.quitRequested) {
        // Stand still until the window is active again: keep handling events,
        // repaint the last picture, sleep between events, and hold the music.
        SetAudioPaused(true);
        LogMessage("paused");
        while (Paused() && !state.quitRequested) {
            if (repaint) PresentBackScreen(true);
            repaint = false;
            if (SDL_WaitEventTimeout(&event, 250)) HandleEvent(event, repaint);
        }
        SetAudioPaused(false);
        RestartPacing();
        state.passesSinceEvent = 0;
        LogMessage("resumed");
    }
    return state.quitRequested ? -1 : 0;
}

int ClearScreen() {
    ClearDrawnAreas();
    return 0;
}

void PreloadImage(const char *path) { AddImagePreload(path); }

int LoadImage(const char *path) {
    // The game loads the bullet's picture eight times: decode it once and
    // give each load its own handle to the same texture.
    for (const ImageTexture &loaded : state.images)
        if (loaded.owner && loaded.path == path) {
            state.images.push_back(ImageTexture{loaded.texture, loaded.width, loaded.height, path, false});
            return static_cast<int>(state.images.size()) - 1;
        }
    DecodedImage image;
    std::string why;
    bool ok = false;
    if (!TakePreloadedImage(path, ok, image, why)) ok = LoadPngFile(path, image, why);
    if (!ok) {
        LogError("image %s: %s", path, why.c_str());
        return -1;
    }
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Texture *texture = surface ? SDL_CreateTextureFromSurface(sdl.renderer, surface) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (!texture) {
        LogError("image %s: %s", path, SDL_GetError());
        return -1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    state.images.push_back(ImageTexture{texture, image.width, image.height, path, true});
    LogMessage("image %s: %dx%d", path, image.width, image.height);
    return static_cast<int>(state.images.size()) - 1;
}

namespace {

// An image's draw, as DrawRotatedImage was asked for it; before is its place
// among the pass's draws.
struct ImageDraw {
    int x, y;
    double scale, degrees;
    int graph;
    bool transparent, mirrored;
    int before;
};
ImageDraw deferredImages[maxDeferredDraws];

void DrawImageNow(const ImageDraw &draw) {
    const ImageTexture &image = state.images[draw.graph];
    float width = static_cast<float>(image.width * draw.scale);
    float height = static_cast<float>(image.height * draw.scale);
    SDL_FRect where{draw.x - width / 2, draw.y - height / 2, width, height};
    SDL_RendererFlip flip = draw.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    SDL_SetTextureBlendMode(image.texture, draw.transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    bool baked = sdl.softwareRenderer && draw.transparent && draw.degrees == 0.0 && !draw.mirrored &&
                 draw.scale == 1.0 && image.width * image.height >= bakedMinimumPixels &&
                 where.x == std::floor(where.x) && where.y == std::floor(where.y) &&
                 DrawFromBaked(image, static_cast<int>(where.x), static_cast<int>(where.y), draw.before);
    if (!baked && !(draw.transparent && DrawTurnedImage(image.texture, where, draw.degrees, flip)))
        SDL_RenderCopyExF(sdl.renderer, image.texture, nullptr, &where, draw.degrees, nullptr, flip);
}

}  // namespace

void DrawRotatedImage(int x, int y, double scale, double angle, int graph, bool transparent,
                      bool mirrored) {
    if (graph < 0 || graph >= static_cast<int>(state.images.size())) return;
    const ImageTexture &image = state.images[graph];
    // The angle is taken in single precision; SDL turns clockwise on the screen too.
    double degrees = static_cast<double>(static_cast<float>(angle)) * (180.0 / pi);
    ImageDraw draw{x, y, scale, degrees, graph, transparent, mirrored, DrawnCount()};
    uint64_t content = MixContent(reinterpret_cast<uintptr_t>(image.texture), BitsOf(scale));
    content = MixContent(content, BitsOf(degrees));
    content = MixContent(content, (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
    content = MixContent(content, (transparent ? 1u : 0u) | (mirrored ? 2u : 0u));
    NoteDrawnRotated(x, y, static_cast<float>(image.width * scale), static_cast<float>(image.height * scale),
                     degrees, content);
    int slot = DeferDraw(DEFERRED_IMAGE);
    if (slot >= 0)
        deferredImages[slot] = draw;
    else
        DrawImageNow(draw);
}

void DrawDeferredImage(int slot) { DrawImageNow(deferredImages[slot]); }

void GetKeyStates(unsigned char keys[256]) {
    ReadMappedKeys(keys);
    ReadGamepadKeys(keys);
}
