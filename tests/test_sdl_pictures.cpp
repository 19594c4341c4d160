// The SDL backend's pictures on its CPU renderer, in SDL's offscreen window:
// a pass that draws what the last one drew is not shown again, an expose
// shows it at once, and clearing only what was drawn leaves the same pixels
// as clearing everything and SDL's own drawing, and the settings opened by a
// controller are shown at once. Run in a folder of the default assets
// (MIRUKARO_ASSETS_DIR) for the real, translucent pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "asset_files.h"
#include "fixtures.h"
#include "image_loader.h"
#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_picture.h"
#include "sdl_settings.h"
#include "sdl_state.h"

namespace {

class SdlPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const char *assets = std::getenv("MIRUKARO_ASSETS_DIR");
        if (!assets) GTEST_SKIP() << "MIRUKARO_ASSETS_DIR is not set";
        std::filesystem::copy(assets, folder.path(), std::filesystem::copy_options::recursive);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Tests run side by side: each takes a single-copy lock of its own.
        title = std::string("sdl-pictures-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        SetWindowTitle(title.c_str());
        SetScreenMode(620, 480, 32, 60);
        ASSERT_EQ(InitPlatform(), 0);
        started = true;
        ASSERT_TRUE(sdl.softwareRenderer);
        trap = LoadImageFile(trapImageFile);
        player = LoadImageFile(playerImageFile);
        bullet = LoadImageFile(bulletImageFile);
        ASSERT_GE(trap, 0);
        ASSERT_GE(player, 0);
        ASSERT_GE(bullet, 0);
        SetDrawTargetBackScreen();
    }
    void TearDown() override {
        if (started) EndPlatform();
    }

    // One pass of the frame loop with draw as its drawing.
    template <typename Draw> void Pass(Draw draw) {
        ASSERT_EQ(FlipScreen(), 0);
        ASSERT_EQ(PumpMessages(), 0);
        ASSERT_EQ(ClearScreen(), 0);
        draw();
    }

    std::vector<Uint32> BackScreenPixels() {
        std::vector<Uint32> pixels(620 * 480);
        SettlePicture();  // draws held back until the flip
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        EXPECT_EQ(SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 620 * 4), 0);
        return pixels;
    }

    ScratchFolder folder;
    std::string title;
    bool started = false;
    int trap = -1, player = -1, bullet = -1;
};

void DrawTitleText(const char *arrowLine) {
    SetFontSize(64);
    DrawString(110, 50, "ミルカロ", 0xFFFFFFFF, 0);
    SetFontSize(40);
    DrawString(50, 200, "Normal", 0xFFFFFFFF, 0);
    DrawString(15, 200, arrowLine, 0xFFFFFFFF, 0);
}

TEST_F(SdlPictures, ThePicturesSameAsTheLastIsNotShownAgainButAnExposeShowsIt) {
    Pass([] { DrawTitleText("⇒"); });
    Pass([] { DrawTitleText("⇒"); });  // the first picture is shown here
    int64_t shown = CountPresents();
    for (int i = 0; i < 5; ++i) Pass([] { DrawTitleText("⇒"); });
    EXPECT_EQ(CountPresents(), shown) << "the same picture was shown again";

    // Text of the same size in the same place, but another text: shown.
    Pass([] { DrawTitleText("→"); });
    Pass([] { DrawTitleText("→"); });
    EXPECT_EQ(CountPresents(), shown + 1);
    Pass([] { DrawTitleText("→"); });
    EXPECT_EQ(CountPresents(), shown + 1);

    // The window lost its pixels: the same picture is shown at the next flip.
    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    expose.window.windowID = SDL_GetWindowID(sdl.window);
    SDL_PushEvent(&expose);
    Pass([] { DrawTitleText("→"); });
    Pass([] { DrawTitleText("→"); });
    EXPECT_EQ(CountPresents(), shown + 2);
}

TEST_F(SdlPictures, APictureThatMovesIsShownEveryPass) {
    int x = 100;
    Pass([&] { DrawRotatedImage(x, 200, 1.0, 0.0, player, true, false); });
    for (int i = 0; i < 4; ++i) {
        int64_t shown = CountPresents();
        ++x;
        Pass([&] { DrawRotatedImage(x, 200, 1.0, 0.0, player, true, false); });
        Pass([&] { DrawRotatedImage(x, 200, 1.0, (i + 1) * 0.1, player, true, false); });  // turned only
        EXPECT_EQ(CountPresents(), shown + 2);
    }
}

// The same picture drawn by SDL itself, on textures made as LoadImageFile makes them.
struct ReferenceImage {
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0;

    explicit ReferenceImage(const char *path) {
        DecodedImage image;
        std::string why;
        EXPECT_TRUE(LoadPngFile(path, image, why)) << why;
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
            image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
        texture = SDL_CreateTextureFromSurface(sdl.renderer, surface);
        SDL_FreeSurface(surface);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        width = image.width;
        height = image.height;
    }
    ~ReferenceImage() { SDL_DestroyTexture(texture); }
    void Draw(int x, int y, double scale, double angle, bool mirrored = false) const {
        float w = static_cast<float>(width * scale), h = static_cast<float>(height * scale);
        SDL_FRect where{x - w / 2, y - h / 2, w, h};
        SDL_RenderCopyExF(sdl.renderer, texture, nullptr, &where,
                          static_cast<double>(static_cast<float>(angle)) * (180.0 / pi), nullptr,
                          mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }
};

// Extreme play: the trap hopping between corners (and once wholly on the
// screen), over the player, bullets and the counter, as in DrawPlay. Each
// picture, drawn after clearing only what the last one drew (and the trap and
// the player copied from their pictures over black where nothing lies under
// them), must equal SDL's own drawing of it on a screen cleared whole.
TEST_F(SdlPictures, ThePlayPictureIsSDLsOwnDrawingOfIt) {
    struct Frame {
        int trapX, trapY, playerX, playerY;
        double angle;
    };
    const Frame frames[] = {{0, 0, 320, 240, 0.3},    {0, 0, 100, 80, 0.35},   {0, 480, 90, 420, 1.2},
                            {620, 480, 560, 430, 2.0}, {620, 0, 600, 20, -0.7}, {620, 0, 601, 21, -0.7},
                            {0, 0, 40, 30, 3.1},       {300, 250, 310, 240, 0.9}, {300, 250, 331, 227, 0.9}};
    const ReferenceImage trapPicture(trapImageFile), playerPicture(playerImageFile),
        bulletPicture(bulletImageFile);
    auto bulletAt = [](const Frame &frame, int i, int &x, int &y) {
        x = frame.playerX - 60 + i * 17;
        y = frame.playerY + (i % 3) * 23 - 20;
    };
    auto draw = [&](const Frame &frame) {
        DrawString(0, 0, "count=12\n", 0xFFFFFFFF, 0);
        for (int i = 0; i < 8; ++i) {
            int x, y;
            bulletAt(frame, i, x, y);
            DrawRotatedImage(x, y, 0.25, frame.angle + i, bullet, true, false);
        }
        DrawRotatedImage(frame.playerX, frame.playerY, 1.0, 0.0, player, true, false);
        DrawRotatedImage(frame.trapX, frame.trapY, 1.0, 0.0, trap, true, false);
    };
    auto drawBySdl = [&](const Frame &frame) {
        DrawString(0, 0, "count=12\n", 0xFFFFFFFF, 0);
        for (int i = 0; i < 8; ++i) {
            int x, y;
            bulletAt(frame, i, x, y);
            bulletPicture.Draw(x, y, 0.25, frame.angle + i);
        }
        playerPicture.Draw(frame.playerX, frame.playerY, 1.0, 0.0);
        trapPicture.Draw(frame.trapX, frame.trapY, 1.0, 0.0);
    };
    SetFontSize(40);
    const Frame *previous = &frames[0];
    for (const Frame &frame : frames) {
        Pass([&] { draw(*previous); });
        Pass([&] { draw(frame); });  // clears what the previous frame drew
        Pass([&] { draw(frame); });  // the same picture again: nothing to wipe or draw
        previous = &frame;
        std::vector<Uint32> ours = BackScreenPixels();
        ForgetPicture();
        ClearPicture();
        drawBySdl(frame);
        std::vector<Uint32> sdls = BackScreenPixels();
        ForgetPicture();  // SDL's draws are none of the damage list's
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != sdls[i];
        EXPECT_EQ(differing, 0u) << "trap at " << frame.trapX << "," << frame.trapY << ", player at "
                                 << frame.playerX << "," << frame.playerY;
    }
}

// A turned picture is turned once and blended from then on: each draw must
// equal SDL's own turning of it, at the screen's edges too (SDL truncates a
// corner left of or above the screen towards zero), for a picture, size or
// mirroring met before at the same angle, and after more angles than are
// kept have pushed it out.
TEST_F(SdlPictures, TurnedPicturesAreSDLsOwnTurning) {
    struct Draw {
        int x, y;
        double scale, angle;
        bool mirrored, ofPlayer;
    };
    std::vector<Draw> draws = {
        {100, 100, 0.25, 0.3, false, false}, {100, 100, 0.25, 0.3, false, false}, {100, 100, 0.5, 0.3, false, false},
        {100, 100, 0.25, 0.3, true, false},  {100, 100, 0.25, 0.3, false, true},  {3, 2, 0.25, 1.1, false, false},
        {-7, 470, 0.25, 2.5, false, false},  {618, -5, 0.25, -0.8, false, false}, {615, 478, 0.25, 4.0, false, false},
        {300, 200, 0.25, pi / 2, false, false}, {300, 200, 0.25, pi, false, false}, {300, 200, 0.25, 2 * pi, false, false},
        {300, 200, 0.25, 0.0, true, false},  {300, 200, 1.0, 0.7, false, true},   {-200, 100, 0.25, 0.4, false, false},
        // The player at a quarter is 37.5 x 28.5: its corners fall between pixels.
        {200, 200, 0.25, 0.6, false, true},  {200, 200, 0.25, 0.6, true, true},   {-10, 5, 0.25, 0.6, false, true}};
    for (int i = 0; i < 40; ++i) draws.push_back({40 + i * 13, 240 + (i % 5) * 7, 0.25, 0.05 + i * 0.161, false, false});
    draws.push_back({100, 100, 0.25, 0.3, false, false});  // long pushed out: turned again
    draws.push_back({50, 300, 0.25, 0.05 + 39 * 0.161, false, false});

    const ReferenceImage playerPicture(playerImageFile), bulletPicture(bulletImageFile);
    for (const Draw &draw : draws) {
        Pass([&] { DrawRotatedImage(draw.x, draw.y, draw.scale, draw.angle, draw.ofPlayer ? player : bullet, true,
                                    draw.mirrored); });
        std::vector<Uint32> ours = BackScreenPixels();
        ForgetPicture();
        ClearPicture();
        (draw.ofPlayer ? playerPicture : bulletPicture).Draw(draw.x, draw.y, draw.scale, draw.angle, draw.mirrored);
        std::vector<Uint32> sdls = BackScreenPixels();
        ForgetPicture();
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != sdls[i];
        EXPECT_EQ(differing, 0u) << "at " << draw.x << "," << draw.y << ", scale " << draw.scale << ", angle "
                                 << draw.angle << (draw.mirrored ? ", mirrored" : "");
    }
}

// A renderer that loses its target textures (Direct3D 9 on a resize or
// F11) or all of them (a lost device) says so by an event: the pass after it
// draws the whole picture again and shows it, though the game draws what it
// drew before. The loss is played by wiping the back screen.
TEST_F(SdlPictures, APictureLostWithTheRenderersTexturesIsDrawnAgain) {
    auto draw = [&] {
        DrawTitleText("⇒");
        DrawRotatedImage(400, 300, 1.0, 0.0, trap, true, false);
        DrawRotatedImage(500, 100, 0.25, 0.7, bullet, true, false);
    };
    auto windowPixels = [] {
        std::vector<Uint32> pixels(620 * 480);
        SDL_SetRenderTarget(sdl.renderer, nullptr);
        EXPECT_EQ(SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 620 * 4), 0);
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        return pixels;
    };
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &width, &height);
    ASSERT_EQ(width, 620);
    ASSERT_EQ(height, 480);
    Pass(draw);
    Pass(draw);
    const std::vector<Uint32> picture = BackScreenPixels();
    size_t lit = 0;
    for (Uint32 pixel : picture) lit += (pixel & 0xFFFFFF) != 0;
    ASSERT_GT(lit, 1000u);
    for (Uint32 lost : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET, SDL_RENDER_TARGETS_RESET}) {
        Pass(draw);
        Pass(draw);
        int64_t shown = CountPresents();
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_SetRenderTarget(sdl.renderer, nullptr);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderPresent(sdl.renderer);
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        SDL_Event event{};
        event.type = lost;
        SDL_PushEvent(&event);
        Pass(draw);  // the event comes in this pass's pump
        EXPECT_TRUE(BackScreenPixels() == picture) << "the back screen after event " << std::hex << lost;
        Pass(draw);
        EXPECT_EQ(CountPresents(), shown + 1) << "event " << std::hex << lost;
        std::vector<Uint32> window = windowPixels();
        size_t differing = 0;
        for (size_t i = 0; i < window.size(); ++i) differing += ((window[i] ^ picture[i]) & 0xFFFFFF) != 0;
        EXPECT_EQ(differing, 0u) << "the window after event " << std::hex << lost;
        Pass(draw);
        EXPECT_EQ(CountPresents(), shown + 1) << "the same picture again, after event " << std::hex << lost;
    }
}

// The display may sleep on a still picture (the title, the result) and is
// kept awake while the picture moves (an attempt, a replay); the mouse's
// cursor shows in the window only, not in fullscreen (F11).
TEST_F(SdlPictures, TheDisplaySleepsOnStillPicturesAndTheCursorHidesInFullscreen) {
    for (int i = 0; i < 70; ++i) Pass([] { DrawTitleText("⇒"); });
    EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "on the title";
    int x = 100;
    for (int i = 0; i < 10; ++i) Pass([&] { DrawRotatedImage(++x, 200, 1.0, 0.0, player, true, false); });
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "while the picture moves";
    for (int i = 0; i < 30; ++i) Pass([&] { DrawRotatedImage(x, 200, 1.0, 0.0, player, true, false); });
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "half a second after it stopped";
    for (int i = 0; i < 40; ++i) Pass([&] { DrawRotatedImage(x, 200, 1.0, 0.0, player, true, false); });
    EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "a second after it stopped";

    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    for (bool fullscreen : {true, false}) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(sdl.window);
        key.key.keysym.scancode = SDL_SCANCODE_F11;
        key.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&key);
        Pass([] { DrawTitleText("⇒"); });
        bool full = (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        ASSERT_EQ(full, fullscreen);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), fullscreen ? SDL_DISABLE : SDL_ENABLE);
    }
}

// A controller's Back held for a second on a still screen opens the settings
// and shows them at once (the menu's pause shows the picture with the menu as
// it begins), and gives the game no key meanwhile; the Esc that closes them
// shows the picture again.
TEST_F(SdlPictures, TheSettingsOpenedByAControllersBackAreShownAtOnce) {
    // The offscreen window never has the keyboard's focus, without which SDL
    // drops the controller's presses.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WaitForGamepadStart();
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    unsigned char keys[256];
    auto passWithKeys = [&] {
        Pass([] { DrawTitleText("⇒"); });
        GetKeyStates(keys);
        for (int k = 0; k < 256; ++k) EXPECT_EQ(keys[k], 0) << "key " << k << " held";
    };
    for (int i = 0; i < 5; ++i) passWithKeys();  // the controller is opened as it is plugged in
    SDL_Joystick *joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joystick, nullptr);
    ASSERT_TRUE(AnyGamepadOpen());
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, 1);
    for (int pass = 0; pass < 60; ++pass) passWithKeys();
    ASSERT_TRUE(MenuOpen());
    int64_t shown = CountPresents();
    // The next pass's pump stands still in the menu until Esc comes.
    std::thread closer([] {
        SDL_Delay(400);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        key.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&key);
    });
    ASSERT_EQ(FlipScreen(), 0);
    ASSERT_EQ(PumpMessages(), 0);
    closer.join();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(CountPresents(), shown + 1) << "the menu was not shown while it was open";
    ASSERT_EQ(ClearScreen(), 0);
    DrawTitleText("⇒");
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, 0);
    passWithKeys();  // Back let go after opening the settings: no erase question
    EXPECT_EQ(CountPresents(), shown + 2) << "the picture without the menu was not shown again";
    SDL_JoystickDetachVirtual(device);
}

}  // namespace
