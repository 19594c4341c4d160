// The game started the original's way: each track decoded whole at its load,
// before the first frame. Built only to measure what streaming saves.
#include "main_loop.h"
#include "sound_mixer.h"

int main() {
    MixerSetDecodeWholeOnLoad(true);
    return RunGame();
}
