// Pictures far larger than the screen on the SDL backend's CPU renderer, in
// SDL's offscreen window: kept smaller than their files, drawn at their
// files' size, and turned by the backend itself over the screen they cover,
// which must look as SDL's own turning of the whole picture does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "asset_writers.h"
#include "fixtures.h"
#include "image_loader.h"
#include "platform.h"
#include "sdl_picture.h"
#include "sdl_state.h"

namespace {

constexpr int screenWidth = 620, screenHeight = 480;

// A picture no turn or mirror leaves the same: a disc, a bar off its
// centre and a corner block, over clear pixels.
std::vector<uint8_t> Pattern(int side) {
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t *p = &rgba[(size_t(y) * side + x) * 4];
            double dx = x - side / 2.0, dy = y - side / 2.0;
            if (x < side / 5 && y < side / 5) {
                p[1] = 220, p[3] = 255;
            } else if (x > side * 0.55 && x < side * 0.7 && y > side * 0.1 && y < side * 0.9) {
                p[2] = 240, p[3] = 200;
            } else if (dx * dx + dy * dy < side * side * 0.16) {
                p[0] = 250, p[1] = 120, p[3] = 255;
            }
        }
    return rgba;
}

class SdlLargePictures : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        title = std::string("sdl-large-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        SetWindowTitle(title.c_str());
        SetScreenMode(screenWidth, screenHeight, 32, 60);
        ASSERT_TRUE(WritePngFile("large.png", 4096, 4096, Pattern(4096)));
        ASSERT_EQ(InitPlatform(), 0);
        started = true;
        ASSERT_TRUE(sdl.softwareRenderer);
        SetDrawTargetBackScreen();
    }
    void TearDown() override {
        if (started) EndPlatform();
    }

    std::vector<Uint32> BackScreenPixels() {
        std::vector<Uint32> pixels(screenWidth * screenHeight);
        SettlePicture();
        SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
        EXPECT_EQ(SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), screenWidth * 4),
                  0);
        return pixels;
    }

    ScratchFolder folder;
    std::string title;
    bool started = false;
};

// How far two pictures differ: the share of pixels whose channels differ by
// more than a quarter of their range.
double ShareDiffering(const std::vector<Uint32> &a, const std::vector<Uint32> &b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
            if (d > 64 || d < -64) {
                ++differing;
                break;
            }
        }
    return double(differing) / a.size();
}

}  // namespace

TEST_F(SdlLargePictures, ATurnedLargePictureLooksAsSDLsOwnTurning) {
    int picture = LoadImageFile("large.png");
    ASSERT_GE(picture, 0);
    // SDL's own drawing of the whole file, as the backend drew it before.
    DecodedImage whole;
    std::string why;
    std::vector<unsigned char> bytes = ReadBytes("large.png");
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), whole, why)) << why;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(whole.rgba.data(), whole.width, whole.height, 32,
                                                              whole.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Texture *reference = SDL_CreateTextureFromSurface(sdl.renderer, surface);
    SDL_FreeSurface(surface);
    ASSERT_NE(reference, nullptr);
    SDL_SetTextureBlendMode(reference, SDL_BLENDMODE_BLEND);

    struct Draw {
        int x, y;
        double scale, angle;
        bool mirrored;
    };
    // The game's quarter-size bullet, and smaller and larger ones, turned and
    // mirrored, in the middle and half off the screen.
    const Draw draws[] = {{310, 240, 0.25, 0.3, false}, {310, 240, 0.25, 2.2, true}, {0, 0, 0.25, 1.0, false},
                          {600, 470, 0.1, -0.6, false}, {200, 300, 0.15, 4.0, true}, {310, 240, 0.5, 0.8, false},
                          {310, 240, 0.25, 0.0, true}};
    for (const Draw &draw : draws) {
        ASSERT_EQ(ClearScreen(), 0);
        DrawRotatedImage(draw.x, draw.y, draw.scale, draw.angle, picture, true, draw.mirrored);
        std::vector<Uint32> ours = BackScreenPixels();
        ForgetPicture();
        ClearPicture();
        float w = static_cast<float>(4096 * draw.scale), h = w;
        SDL_FRect where{draw.x - w / 2, draw.y - h / 2, w, h};
        SDL_RenderCopyExF(sdl.renderer, reference, nullptr, &where,
                          static_cast<double>(static_cast<float>(draw.angle)) * (180.0 / pi), nullptr,
                          draw.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        std::vector<Uint32> sdls = BackScreenPixels();
        ForgetPicture();
        // Only the edges of the shapes may fall on other pixels.
        EXPECT_LT(ShareDiffering(ours, sdls), 0.01)
            << "at " << draw.x << "," << draw.y << ", scale " << draw.scale << ", angle " << draw.angle
            << (draw.mirrored ? ", mirrored" : "");
        size_t drawn = 0;
        for (Uint32 pixel : ours) drawn += pixel != 0;
        EXPECT_GT(drawn, 100u) << "nothing drawn at " << draw.x << "," << draw.y;
    }
    SDL_DestroyTexture(reference);
}
