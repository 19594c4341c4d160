// The game's load does nothing more than open the track; see sound_mixer_hook.h.
#include "sound_mixer_hook.h"

void OnSoundLoaded(int, OggVorbis_File &, int64_t) {}
void OnSoundsFreed() {}
