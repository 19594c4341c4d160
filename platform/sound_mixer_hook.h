// What a track's load does once its first decoder is open, beyond what the
// streaming mixer needs. The game links platform/sound_mixer_hook.cpp, which
// does nothing; the benchmark's mirukaro-decode-whole links its own in its
// place (bench/decode_whole_load.cpp), which decodes each track whole into
// memory as the original game did, to measure what streaming saves.
#pragma once

#include <cstdint>

typedef struct OggVorbis_File OggVorbis_File;

// Called by MixerLoadSoundBytes with the track's handle to be, its first
// voice's decoder at the start of the track, and its length in frames; the
// decoder must be left at the start.
void OnSoundLoaded(int sound, OggVorbis_File &decoder, int64_t frames);
// Called by MixerFreeAll once every track is freed.
void OnSoundsFreed();
