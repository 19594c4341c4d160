// The SDL backend's pictures on its CPU renderer, in SDL's offscreen window:
// a pass that draws what the last one drew is not shown again, an expose
// shows it at once, and clearing only what was drawn leaves the same pixels
// as clearing everything. Run in a folder of the default assets
// (MIRUKARO_ASSETS_DIR) for the real, translucent pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_files.h"
#include "fixtures.h"
#include "platform.h"
#include "sdl_internal.h"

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
        trap = LoadImage(trapImageFile);
        player = LoadImage(playerImageFile);
        bullet = LoadImage(bulletImageFile);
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

// Extreme play: the trap hopping between corners, over the player, bullets
// and the counter, as in DrawPlay. Each picture, drawn after clearing only
// what the last one drew, must equal the same picture drawn on a screen
// cleared whole.
TEST_F(SdlPictures, ClearingWhatWasDrawnGivesThePixelsOfAWholeClear) {
    struct Frame {
        int trapX, trapY, playerX, playerY;
        double angle;
    };
    const Frame frames[] = {{0, 0, 320, 240, 0.3},    {0, 0, 100, 80, 0.35},   {0, 480, 90, 420, 1.2},
                            {620, 480, 560, 430, 2.0}, {620, 0, 600, 20, -0.7}, {620, 0, 601, 21, -0.7},
                            {0, 0, 40, 30, 3.1}};
    auto draw = [&](const Frame &frame) {
        DrawString(0, 0, "count=12\n", 0xFFFFFFFF, 0);
        for (int i = 0; i < 8; ++i)
            DrawRotatedImage(frame.playerX - 60 + i * 17, frame.playerY + (i % 3) * 23 - 20, 0.25,
                             frame.angle + i, bullet, true, false);
        DrawRotatedImage(frame.playerX, frame.playerY, 1.0, 0.0, player, true, false);
        DrawRotatedImage(frame.trapX, frame.trapY, 1.0, 0.0, trap, true, false);
    };
    SetFontSize(40);
    for (const Frame &frame : frames) {
        Pass([&] { draw(frame); });
        std::vector<Uint32> drawnOnce = BackScreenPixels();
        ForgetDrawnAreas();
        ClearDrawnAreas();
        draw(frame);
        std::vector<Uint32> drawnOnWhole = BackScreenPixels();
        size_t differing = 0;
        for (size_t i = 0; i < drawnOnce.size(); ++i) differing += drawnOnce[i] != drawnOnWhole[i];
        EXPECT_EQ(differing, 0u) << "trap at " << frame.trapX << "," << frame.trapY;
    }
}

}  // namespace
