// The default music: short synthesised songs that loop seamlessly, each
// exactly as long as the game waits before restarting it.
#pragma once

#include <cstdint>
#include <vector>

struct MusicStyle {
    const char *name;
    double seconds;  // the loop's exact length
    int bars;        // whole 4/4 bars in the loop; the tempo follows from it
    int root;        // MIDI note of the key's root
    bool minor;
    int energy;      // 0 (calm title) to 3 (the last boss)
    uint32_t seed;   // the melodies' random choices
};

// Renders the song as interleaved stereo floats, exactly seconds * rate frames.
std::vector<float> SynthesizeMusic(const MusicStyle &style, int rate);
