// F12: the current picture at 620 x 480 as a PNG in the working directory,
// named mirukaro-YYYYMMDD-HHMMSS.png and never over an existing file. The
// picture is copied at once and written on a thread of its own, so that the
// game does not miss a frame for it.
#include <png.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "sdl_screenshot.h"
#include "sdl_state.h"
#include "system.h"

namespace {

std::thread writer;
// The last shot's outcome, from the writer to the frame loop.
std::mutex outcomeGuard;
bool outcomeNew = false;
std::string outcomeName;

void Tell(const std::string &name) {
    std::lock_guard<std::mutex> lock(outcomeGuard);
    outcomeNew = true;
    outcomeName = name;
}

// Creates a new file for the screenshot; never opens one that exists.
FILE *CreateShotFile(std::string &name, std::string &why) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string("mirukaro-") + stamp + (attempt ? "-" + std::to_string(attempt) : "") + ".png";
        bool nameTaken = false;
        if (FILE *file = SysCreateNewFile(name.c_str(), nameTaken, why)) return file;
        if (!nameTaken) break;
    }
    return nullptr;
}

void WriteShot(std::vector<unsigned char> pixels, int width, int height) {
    std::string name, why;
    FILE *file = CreateShotFile(name, why);
    if (!file) {
        LogError("screenshot: cannot create a file: %s", why.c_str());
        Tell("");
        return;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;  // ARGB8888 as it lies in memory
    bool ok = png_image_write_to_stdio(&image, file, 0, pixels.data(), width * 4, nullptr) != 0;
    png_image_free(&image);
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        LogMessage("screenshot %s", name.c_str());
    else
        LogError("screenshot %s: could not be written", name.c_str());
    Tell(ok ? name : "");
}

}  // namespace

void TakeScreenshot() {
    std::vector<unsigned char> pixels(static_cast<size_t>(sdl.screenWidth) * sdl.screenHeight * 4);
    SDL_SetRenderTarget(sdl.renderer, sdl.backScreen);
    if (SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), sdl.screenWidth * 4) != 0) {
        LogError("screenshot: %s", SDL_GetError());
        Tell("");
        return;
    }
    if (writer.joinable()) writer.join();
    // A screenshot is no part of the game: without a thread for it, it is
    // skipped and the game plays on.
    try {
        writer = std::thread(WriteShot, std::move(pixels), sdl.screenWidth, sdl.screenHeight);
    } catch (const std::exception &error) {
        LogError("screenshot skipped: cannot start its thread: %s", error.what());
        Tell("");
    }
}

void EndScreenshots() {
    if (writer.joinable()) writer.join();
}

bool TakeScreenshotOutcome(std::string &name) {
    std::lock_guard<std::mutex> lock(outcomeGuard);
    if (!outcomeNew) return false;
    outcomeNew = false;
    name = outcomeName;
    return true;
}
