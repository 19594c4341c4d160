// libFuzzer target: the Ogg loader, then playing the track to its end through
// the mixer's own feed and render path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string why;
    int sound = MixerLoadSoundBytes(std::vector<unsigned char>(data, data + size), 3, why);
    if (sound >= 0) {
        MixerSetOutputRate(48000);
        MixerPlay(sound);
        MixerPlay(sound);
        static float out[1024 * 2];
        // A minute of output at most: enough to reach the end of any stream
        // the fuzzer writes, without letting a claimed length run for hours.
        for (int block = 0; block < 3000 && MixerCountSounding(sound) > 0; ++block) {
            MixerFeed();
            MixerRender(out, 1024);
        }
    }
    MixerFreeAll();
    return 0;
}
