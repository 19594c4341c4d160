// mirukaro-decode-whole: the game started the original's way, each track
// decoded whole into memory before the first frame and kept, to measure what
// streaming saves. Its passes are timed as mirukaro-timed's.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game_state.h"
#include "pass_timing.h"
#include "system.h"

namespace {

// The track as 16-bit stereo; empty when it cannot be opened.
std::vector<int16_t> DecodeWhole(const char *path) {
    std::vector<int16_t> samples;
    FILE *stream = std::fopen(path, "rb");
    if (!stream) return samples;
    OggVorbis_File decoder;
    if (ov_open_callbacks(stream, &decoder, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        std::fclose(stream);
        return samples;
    }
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
    ov_clear(&decoder);  // closes the stream too
    return samples;
}

}  // namespace

int main() {
    SysStartProcess();
    static std::vector<int16_t> decoded[difficultyCount + 1];
    decoded[difficultyCount] = DecodeWhole(titleMusicFile);
    for (int i = 0; i < difficultyCount; ++i) decoded[i] = DecodeWhole(difficultySettings[i].musicFile);
    return RunTimedGame();
}
