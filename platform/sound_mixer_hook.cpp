// The game's load does nothing more than open the track; see sound_mixer_hook.h.
#include "sound_mixer_hook.h"

void OnSoundLoaded(int, const std::vector<unsigned char> &, int64_t) {}
void OnSoundsFreed() {}
