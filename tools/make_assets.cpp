// mirukaro-assets DIR: writes the game's default images and music, under the
// names the game loads, into DIR (images in DIR/画像/). With --icons, the
// desktop icon in the hicolor sizes instead.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "asset_files.h"
#include "asset_writers.h"
#include "game_state.h"
#include "music_synth.h"

namespace {

// Components run from 0 to 1, and r, g and b are not multiplied by a.
struct Colour {
    float r, g, b, a;
};

// Lays top over bottom. Each colour is weighted by the alpha it contributes, and the sum is
// divided by the joint alpha because colours are stored unmultiplied. With both alphas 0.5, a is
// 0.75 and top gets 0.5 / 0.75, two thirds of the mix.
Colour Over(Colour top, Colour bottom) {
    float a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) return Colour{0, 0, 0, 0};
    auto mix = [&](float t, float b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return Colour{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// Renders a picture from a colour-at-point function, 4 x 4 samples a pixel.
std::vector<uint8_t> Render(int width, int height, const std::function<Colour(float, float)> &at) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    Colour c = at(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                    // Weighting by alpha keeps transparent samples from darkening an edge. If 8 of
                    // the 16 samples are opaque red and the rest clear, r / a is 1 and the pixel
                    // is full red with alpha 128.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = a > 0 ? static_cast<uint8_t>(std::clamp(r / a, 0.0f, 1.0f) * 255 + 0.5f) : 0;
            p[1] = a > 0 ? static_cast<uint8_t>(std::clamp(g / a, 0.0f, 1.0f) * 255 + 0.5f) : 0;
            p[2] = a > 0 ? static_cast<uint8_t>(std::clamp(b / a, 0.0f, 1.0f) * 255 + 0.5f) : 0;
            p[3] = static_cast<uint8_t>(std::clamp(a / 16, 0.0f, 1.0f) * 255 + 0.5f);
        }
    return rgba;
}

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// A glowing orb: it looks the same however it is turned.
Colour BulletSprite(float x, float y) {
    // Distance from the centre, scaled so that 1 is a radius of 46, which leaves a clear margin of
    // 2 pixels in the 96 x 96 picture.
    float d = std::hypot(x - 48, y - 48) / 46;
    if (d > 1) return Colour{0, 0, 0, 0};
    Colour glow{1.0f, 0.35f, 0.55f, std::pow(1 - d, 0.7f)};
    if (d < 0.6f) {
        float t = d / 0.6f;
        // The core is white in the middle and warmer towards its rim. Its alpha is 1, so none of
        // the glow shows through.
        return Over(Colour{1.0f, 1.0f - 0.4f * t, 1.0f - 0.5f * t, 1.0f}, glow);
    }
    return glow;
}

// The player: a round, friendly creature that fills its 150 x 114 hit box.
Colour PlayerSprite(float x, float y) {
    Colour out{0, 0, 0, 0};
    bool body = InEllipse(x, y, 75, 60, 74, 53);
    bool earLeft = InEllipse(x, y, 30, 18, 22, 17);
    bool earRight = InEllipse(x, y, 120, 18, 22, 17);
    // Parts are painted back to front, a later match overwriting an earlier one: the body must
    // follow the ears to cover their lower parts, and the face must follow the body.
    if (earLeft || earRight) out = Colour{0.55f, 0.78f, 1.0f, 1};
    if (InEllipse(x, y, 30, 18, 12, 9) || InEllipse(x, y, 120, 18, 12, 9)) out = Colour{1.0f, 0.75f, 0.85f, 1};
    if (body) {
        bool edge = !InEllipse(x, y, 75, 60, 70, 49);
        out = edge ? Colour{0.2f, 0.35f, 0.7f, 1} : Colour{0.62f, 0.84f, 1.0f, 1};
        if (InEllipse(x, y, 75, 78, 40, 26)) out = Colour{0.95f, 0.97f, 1.0f, 1};  // belly
        if (InEllipse(x, y, 52, 50, 9, 12) || InEllipse(x, y, 98, 50, 9, 12)) out = Colour{0.1f, 0.1f, 0.2f, 1};
        if (InEllipse(x, y, 55, 46, 3, 4) || InEllipse(x, y, 101, 46, 3, 4)) out = Colour{1, 1, 1, 1};
        if (InEllipse(x, y, 36, 66, 10, 6) || InEllipse(x, y, 114, 66, 10, 6))
            out = Colour{1.0f, 0.6f, 0.7f, 1};  // cheeks
        // The y test keeps just the lower half of the ellipse, which makes a smile.
        if (InEllipse(x, y, 75, 64, 7, 5) && y > 64) out = Colour{0.5f, 0.15f, 0.25f, 1};  // mouth
    }
    return out;
}

// The trap: a hazard panel exactly as large as its 310 x 240 hit box.
Colour TrapSprite(float x, float y) {
    const float w = 310, h = 240, border = 10, corner = 18;
    // qx and qy tell how far the point lies beyond the centre of the nearest corner arc, or 0
    // along the straight sides. At (2, 2) both are 16, and their length of 22.6 exceeds 18, so the
    // point is outside.
    float qx = std::max(std::fabs(x - w / 2) - (w / 2 - corner), 0.0f);
    float qy = std::max(std::fabs(y - h / 2) - (h / 2 - corner), 0.0f);
    if (std::hypot(qx, qy) > corner) return Colour{0, 0, 0, 0};
    bool inner = x > border && x < w - border && y > border && y < h - border;
    if (!inner) return Colour{0.85f, 0.1f, 0.1f, 1};
    bool stripe = static_cast<int>(std::floor((x + y) / 28)) % 2 == 0;
    Colour panel = stripe ? Colour{0.95f, 0.75f, 0.05f, 0.8f} : Colour{0.08f, 0.08f, 0.08f, 0.8f};
    // A warning sign in the middle.
    float cx = w / 2, top = h / 2 - 62, bottom = h / 2 + 52;
    // The triangle's half width grows from 0 at y = 58 to 70 at y = 172.
    float half = (y - top) / (bottom - top) * 70;
    if (y > top && y < bottom && std::fabs(x - cx) < half) {
        bool mark = (std::fabs(x - cx) < 7 && y > top + 30 && y < bottom - 30) ||
                    InEllipse(x, y, cx, bottom - 16, 8, 8);
        return mark ? Colour{0.1f, 0.1f, 0.1f, 1} : Colour{1.0f, 0.95f, 0.9f, 1};
    }
    return panel;
}

// The song of a track by its name; a track without a song of its own (a new
// difficulty's) gets a lively one of its length, in a key of its own.
MusicStyle StyleOf(const char *name, int32_t periodFrames) {
    static const MusicStyle songs[] = {
        {"title", 154, 60, 62, false, 0, 0x7117e},
        {"normal", 118, 59, 60, false, 1, 0x40e3a1},
        {"hard", 77, 45, 57, true, 2, 0xd0e6e0},
        {"extreme", 98, 66, 52, true, 3, 0xb055},
    };
    double seconds = periodFrames / 60.0;
    // The length must match too, so a changed period drops the fixed song: 9240 frames give
    // exactly 154 seconds and match "title", 9241 do not.
    for (const MusicStyle &song : songs)
        if (std::strcmp(song.name, name) == 0 && song.seconds == seconds) return song;
    // An FNV-1a hash of the name, so a name gets the same key and seed on each run.
    uint32_t seed = 2166136261u;
    for (const char *c = name; *c; ++c) seed = (seed ^ static_cast<unsigned char>(*c)) * 16777619u;
    // A bar of four beats at 130 a minute lasts 240 / 130 seconds, so 96 seconds make 52 bars. The
    // minimum of 1 matters because SynthesizeMusic divides by the number of bars.
    int bars = std::max(1, static_cast<int>(seconds * 130 / 240 + 0.5));  // about 130 beats a minute
    return MusicStyle{name, seconds, bars, 48 + static_cast<int>(seed % 12), true, 2, seed};
}

bool MakeFolder(const std::string &path) {
    // mkdir makes one level, so callers create parents first. A folder that exists counts as
    // success, which lets the tool run again over its own output.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "mirukaro-assets: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

// The desktop icon at the usual sizes: the player's face, centred in a square.
int WriteIcons(const std::string &folder) {
    if (!MakeFolder(folder) || !MakeFolder(folder + "/hicolor")) return 1;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string sized = folder + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
        if (!MakeFolder(sized) || !MakeFolder(sized + "/apps")) return 1;
        // The 150-wide sprite fills the width and its 114 rows are centred: at size 48 the scale
        // is 0.32 and top is 5.76. Each size samples the shapes afresh instead of shrinking a
        // larger picture.
        float scale = size / 150.0f;
        float top = (size - 114 * scale) / 2;
        std::vector<uint8_t> icon =
            Render(size, size, [&](float x, float y) { return PlayerSprite(x / scale, (y - top) / scale); });
        if (!WritePngFile(sized + "/apps/mirukaro.png", size, size, icon)) {
            std::fprintf(stderr, "mirukaro-assets: cannot write %s\n", sized.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return WriteIcons(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirukaro-assets DIR\n       mirukaro-assets --icons DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!MakeFolder(folder) || !MakeFolder(folder + "/" + imageFolder)) return 1;

    // The sizes must match the coordinates the sprite functions draw in; another size would crop
    // or pad, not scale. In the next lines the write stands before ok, so one failure does not
    // skip the other images.
    bool ok = WritePngFile(folder + "/" + bulletImageFile, 96, 96, Render(96, 96, BulletSprite));
    ok = WritePngFile(folder + "/" + playerImageFile, 150, 114, Render(150, 114, PlayerSprite)) && ok;
    ok = WritePngFile(folder + "/" + trapImageFile, 310, 240, Render(310, 240, TrapSprite)) && ok;

    // Each track lasts exactly as long as the game waits before restarting it.
    struct Track {
        const char *file;
        MusicStyle style;
    };
    std::vector<Track> tracks{{titleMusicFile, StyleOf(titleMusicName, titleMusicPeriod)}};
    for (const DifficultySettings &settings : difficultySettings)
        tracks.push_back(Track{settings.musicFile, StyleOf(settings.musicName, settings.musicPeriod)});
    constexpr int rate = 44100;
    // Threads write to separate elements at once, which a vector of char allows; a vector of bool
    // packs several elements into a byte and would race.
    std::vector<char> written(tracks.size(), 0);
    std::vector<std::thread> encoders;
    // i is captured by value because it changes while threads run. The rest is shared by
    // reference, which holds because the threads are joined before those variables go out of
    // scope.
    for (size_t i = 0; i < tracks.size(); ++i)
        encoders.emplace_back([&, i] {
            std::vector<float> samples = SynthesizeMusic(tracks[i].style, rate);
            written[i] = WriteOggFile(folder + "/" + tracks[i].file, samples, 2, rate, 0.1f);
        });
    for (std::thread &encoder : encoders) encoder.join();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!written[i]) std::fprintf(stderr, "mirukaro-assets: cannot write %s\n", tracks[i].file);
        ok = ok && written[i];
    }
    if (!ok) return 1;
    std::printf("wrote the default images and music into %s\n", folder.c_str());
    return 0;
}
