/*
 * Turns picture bytes into RGBA pixels, refusing a bad size before any pixel memory is taken. Both
 * decoders run through DecodeWithin, which reads the size, waits for its share of a byte budget
 * common to all threads, allocates, reads the pixels and, for pictures loaded by path, shrinks
 * them. DecodingRoom takes and returns that share by scope, under one mutex.
 */
#include "image_loader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

#include "system.h"

namespace {

std::mutex decodingMutex;
std::condition_variable decodingEnded;
size_t decodingBytes = 0;  // full-size pixels being decoded now, on every thread

// Holds room for a decode's pixels for its life; waits while others hold too
// much (a picture alone always fits, so a wait always ends).
class DecodingRoom {
public:
    explicit DecodingRoom(size_t bytes) : bytes_(bytes) {
        std::unique_lock<std::mutex> lock(decodingMutex);
        // A 4096x4096 picture needs 67108864 bytes, the whole limit, so it waits until nothing
        // else is decoding; two 2048x2048 ones run together.
        decodingEnded.wait(lock, [bytes] { return decodingBytes == 0 || decodingBytes + bytes <= maxDecodingImageBytes; });
        decodingBytes += bytes;
    }
    ~DecodingRoom() {
        {
            std::lock_guard<std::mutex> lock(decodingMutex);
            decodingBytes -= bytes_;
        }
        // Waiters need different amounts, so all are woken: a single one might still not fit while
        // another would.
        decodingEnded.notify_all();
    }
    // A copy would give the same bytes back twice and wrap the unsigned counter.
    DecodingRoom(const DecodingRoom &) = delete;
    DecodingRoom &operator=(const DecodingRoom &) = delete;

private:
    size_t bytes_;
};

// Decodes a picture file's bytes, and shrinks the picture to what is kept
// where asked.
bool DecodeWithin(const unsigned char *data, size_t size, DecodedImage &image, std::string &why, bool shrink) {
    int width = 0, height = 0;
    if (!ReadPictureSize(data, size, width, height, why)) return false;
    // Refuse oversized images before anything is allocated for their pixels.
    if (width <= 0 || height <= 0 || width > maxImageSide || height > maxImageSide) {
        why = "image size " + std::to_string(width) + "x" + std::to_string(height) + " outside 1.." +
              std::to_string(maxImageSide);
        return false;
    }
    image.width = image.shownWidth = width;
    image.height = image.shownHeight = height;
    size_t bytes = size_t(width) * height * 4;
    // Held until the return, so the full-size pixels stay counted while they are being shrunk.
    DecodingRoom room(bytes);
    try {
        image.rgba.assign(bytes, 0);
    } catch (const std::bad_alloc &) {
        why = "out of memory";
        image = DecodedImage{};
        return false;
    }
    if (!ReadPicturePixels(data, size, image.rgba.data(), why)) {
        image = DecodedImage{};
        return false;
    }
    if (shrink) ShrinkImage(image, maxKeptImageSide);
    return true;
}

}  // namespace

bool DecodePng(const unsigned char *data, size_t size, DecodedImage &image, std::string &why) {
    return DecodeWithin(data, size, image, why, false);
}

bool LoadPngFile(const char *path, DecodedImage &image, std::string &why) {
    try {
        std::vector<unsigned char> bytes;
        if (!SysReadWholeFile(path, maxImageFileBytes, bytes, why)) return false;
        return DecodeWithin(bytes.data(), bytes.size(), image, why, true);
    } catch (const std::bad_alloc &) {
        // Reached when the file's bytes or the shrunk copy cannot be allocated, which DecodeWithin
        // does not catch itself.
        why = "out of memory";
        image = DecodedImage{};
        return false;
    }
}

void ShrinkImage(DecodedImage &image, int maxSide) {
    if (image.width <= maxSide && image.height <= maxSide) return;
    int longer = std::max(image.width, image.height);
    // 4096x1024 at maxSide 1024 becomes 1024x256. In 4096x2 the height would round down to 0, so
    // it is raised to 1.
    int width = std::max(1, static_cast<int>(int64_t(image.width) * maxSide / longer));
    int height = std::max(1, static_cast<int>(int64_t(image.height) * maxSide / longer));
    std::vector<uint8_t> shrunk(size_t(width) * height * 4);
    // Each kept pixel averages the source pixels it covers, weighted by
    // alpha so that clear pixels lend no colour to their neighbours.
    for (int y = 0; y < height; ++y) {
        // Half-open ranges that meet without gap or overlap: 3 rows kept as 2 give 0..1 and 1..3.
        int top = int(int64_t(y) * image.height / height), bottom = int(int64_t(y + 1) * image.height / height);
        for (int x = 0; x < width; ++x) {
            int left = int(int64_t(x) * image.width / width), right = int(int64_t(x + 1) * image.width / width);
            uint64_t red = 0, green = 0, blue = 0, alpha = 0;
            for (int sy = top; sy < bottom; ++sy) {
                const uint8_t *p = &image.rgba[(size_t(sy) * image.width + left) * 4];
                for (int sx = left; sx < right; ++sx, p += 4) {
                    red += uint64_t(p[0]) * p[3];
                    green += uint64_t(p[1]) * p[3];
                    blue += uint64_t(p[2]) * p[3];
                    alpha += p[3];
                }
            }
            uint8_t *out = &shrunk[(size_t(y) * width + x) * 4];
            uint64_t count = uint64_t(bottom - top) * (right - left);
            // An opaque red pixel averaged with a clear one stays full red, 255 * 255 / 255, and
            // its alpha becomes (255 + 1) / 2 = 128.
            out[0] = alpha ? uint8_t(red / alpha) : 0;
            out[1] = alpha ? uint8_t(green / alpha) : 0;
            out[2] = alpha ? uint8_t(blue / alpha) : 0;
            out[3] = uint8_t((alpha + count / 2) / count);
        }
    }
    image.rgba.swap(shrunk);
    image.width = width;
    image.height = height;
}
