// The mixer's cost: audio produced per second of CPU with six voices sounding
// (two tracks, three voices each), against decoding the same six streams alone.
// Reported as multiples of real time. Needs MIRUKARO_BENCH_ASSETS.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_state.h"
#include "sound_mixer.h"
#include "system.h"

namespace {

// Both benchmarks draw on these two tracks, three streams of each, so that their figures can be
// set side by side.
const char *const trackNames[2] = {titleMusicFile, difficultySettings[DIFFICULTY_EXTREME].musicFile};
constexpr int outputRate = 44100;
// One pass makes 1024 frames, about 23 ms of sound at 44100 frames a second.
constexpr int bufferFrames = 1024;

std::string AssetPath(const char *name) {
    const char *assets = std::getenv("MIRUKARO_BENCH_ASSETS");
    return std::string(assets ? assets : ".") + "/" + name;
}

void MixSixVoices(benchmark::State &state) {
    // The benchmark library may call this function several times while it settles on an iteration
    // count, so each call starts from an empty mixer.
    MixerFreeAll();
    MixerSetOutputRate(outputRate);
    int sounds[2];
    for (int i = 0; i < 2; ++i) {
        std::string why;
        sounds[i] = MixerLoadSound(AssetPath(trackNames[i]).c_str(), 3, why);
        if (sounds[i] < 0) {
            state.SkipWithError(("cannot load " + std::string(trackNames[i]) + ": " + why).c_str());
            return;
        }
    }
    // Two floats a frame, left and right.
    std::vector<float> out(bufferFrames * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        // A voice that has ended is started again here, which keeps three of each track sounding
        // in every pass.
        for (int sound : sounds)
            while (MixerCountSounding(sound) < 3) MixerPlay(sound);
        MixerFeed();
        MixerRender(out.data(), bufferFrames);
        benchmark::DoNotOptimize(out.data());
        frames += bufferFrames;
    }
    // The counter is audio seconds divided by the time taken: 4410000 frames are 100 seconds of
    // sound, and made in half a second they give 200.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / outputRate, benchmark::Counter::kIsRate);
    MixerFreeAll();
}

// Borrows the bytes, which must outlive the decoder. Three streams share one vector, so each needs
// a position of its own.
struct Memory {
    const std::vector<unsigned char> *bytes;
    size_t position;
};

// Follows fread: whole items only, and 0 at the end. With 10 bytes left, 5 items of 4 bytes become
// 2 items and the position moves by 8.
size_t Read(void *out, size_t size, size_t count, void *source) {
    Memory &memory = *static_cast<Memory *>(source);
    size_t items = std::min(count, (memory.bytes->size() - memory.position) / size);
    std::copy_n(memory.bytes->data() + memory.position, items * size, static_cast<unsigned char *>(out));
    memory.position += items * size;
    return items;
}

int Seek(void *source, ogg_int64_t offset, int whence) {
    Memory &memory = *static_cast<Memory *>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory.position : memory.bytes->size();
    memory.position = static_cast<size_t>(base + offset);
    return 0;
}

long Tell(void *source) { return static_cast<long>(static_cast<Memory *>(source)->position); }

void DecodeSixStreams(benchmark::State &state) {
    std::vector<unsigned char> bytes[2];
    for (int i = 0; i < 2; ++i) {
        std::string why;
        if (!SysReadWholeFile(AssetPath(trackNames[i]).c_str(), 64u << 20, bytes[i], why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    OggVorbis_File decoders[6];
    Memory sources[6];
    const ov_callbacks callbacks = {Read, Seek, nullptr, Tell};
    for (int v = 0; v < 6; ++v) {
        // Streams 0 to 2 read the first track, 3 to 5 the second.
        sources[v] = Memory{&bytes[v / 3], 0};
        ov_open_callbacks(&sources[v], &decoders[v], nullptr, 0, callbacks);
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (OggVorbis_File &decoder : decoders) {
            int wanted = bufferFrames;
            // ov_read_float may give fewer frames than asked for, so it is called until the
            // buffer's worth is decoded.
            while (wanted > 0) {
                float **pcm;
                int section;
                long got = ov_read_float(&decoder, &pcm, wanted, &section);
                if (got <= 0) {
                    ov_raw_seek(&decoder, 0);
                    continue;
                }
                benchmark::DoNotOptimize(pcm[0][0]);
                wanted -= static_cast<int>(got);
            }
        }
        // Counted once for the six streams together, as the mixer's six voices make one output.
        frames += bufferFrames;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / outputRate, benchmark::Counter::kIsRate);
    for (OggVorbis_File &decoder : decoders) ov_clear(&decoder);
}

BENCHMARK(MixSixVoices)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeSixStreams)->Unit(benchmark::kMicrosecond);

}  // namespace
