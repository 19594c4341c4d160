// The game started the original's way: each track decoded whole at its load,
// before the first frame. Built only to measure what streaming saves; the
// decoding is linked in from decode_whole_load.cpp in place of the game's
// own load hook.
#include "main_loop.h"

int main() { return RunGame(); }
