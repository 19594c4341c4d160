// What a track's load does once it is checked, beyond what the streaming
// mixer needs. The game links platform/sound_mixer_hook.cpp, which
// does nothing; the benchmark's mirukaro-decode-whole links its own in its
// place (bench/decode_whole_load.cpp), which decodes each track whole into
// memory as the original game did, to measure what streaming saves.
#pragma once

#include <cstdint>
#include <vector>

// Called by MixerAddSound with the track's handle to be, its Ogg Vorbis bytes
// and its length in frames.
void OnSoundLoaded(int sound, const std::vector<unsigned char> &bytes, int64_t frames);
// Called by MixerFreeAll once every track is freed.
void OnSoundsFreed();
