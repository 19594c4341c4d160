// Linked into mirukaro-decode-whole in place of platform/sound_mixer_hook.cpp:
// every track is decoded whole into memory at its load, as 16-bit stereo,
// and kept until the mixer frees its tracks, as the original game did.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sound_mixer.h"
#include "sound_mixer_hook.h"

namespace {
std::vector<int16_t> decodedWhole[maxSounds];
}  // namespace

void OnSoundLoaded(int sound, const std::vector<unsigned char> &bytes, int64_t frames) {
    if (sound < 0 || sound >= maxSounds) return;
    // A decoder of its own over the bytes; ov_clear closes the stream too.
    FILE *stream = fmemopen(const_cast<unsigned char *>(bytes.data()), bytes.size(), "rb");
    OggVorbis_File decoder;
    if (!stream) return;
    if (ov_open_callbacks(stream, &decoder, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        std::fclose(stream);
        return;
    }
    std::vector<int16_t> &samples = decodedWhole[sound];
    samples.reserve(static_cast<size_t>(frames) * 2);
    for (;;) {
        float **pcm = nullptr;
        int section = 0;
        long got = ov_read_float(&decoder, &pcm, 2048, &section);
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        vorbis_info *layout = ov_info(&decoder, section);
        int channels = layout ? layout->channels : 1;
        for (long i = 0; i < got; ++i)
            for (int side = 0; side < 2; ++side) {
                float value = pcm[channels > 1 ? side : 0][i];
                samples.push_back(static_cast<int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
            }
    }
    ov_clear(&decoder);
}

void OnSoundsFreed() {
    for (std::vector<int16_t> &samples : decodedWhole) std::vector<int16_t>().swap(samples);
}
