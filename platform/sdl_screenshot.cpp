// F12: the current picture at 620 x 480 as a PNG in the working directory,
// named mirukaro-YYYYMMDD-HHMMSS.png and never over an existing file. The
// picture is copied at once and written on a thread of its own, so that the
// game does not miss a frame for it.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "sdl_internal.h"

namespace {

std::thread writer;

// Creates a new file for the screenshot; never opens one that exists.
FILE *CreateShotFile(std::string &name) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string("mirukaro-") + stamp + (attempt ? "-" + std::to_string(attempt) : "") + ".png";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return fdopen(fd, "wb");
        if (errno != EEXIST) break;
    }
    return nullptr;
}

void WriteShot(std::vector<unsigned char> pixels, int width, int height) {
    std::string name;
    FILE *file = CreateShotFile(name);
    if (!file) {
        LogError("screenshot: cannot create a file: %s", std::strerror(errno));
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
}

}  // namespace

void TakeScreenshot() {
    std::vector<unsigned char> pixels(static_cast<size_t>(screenWidth) * screenHeight * 4);
    SDL_SetRenderTarget(renderer, backScreen);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), screenWidth * 4) != 0) {
        LogError("screenshot: %s", SDL_GetError());
        return;
    }
    if (writer.joinable()) writer.join();
    writer = std::thread(WriteShot, std::move(pixels), screenWidth, screenHeight);
}

void EndScreenshots() {
    if (writer.joinable()) writer.join();
}
