// The machine as the page sees it. The browser draws the game with SDL's
// software renderer into a 620 x 480 canvas, which the page scales with crisp
// pixels; WebGL would add start-up time and blur for nothing at this size.
#include "system.h"

bool SysHasGpu() { return false; }

// The page runs on one thread: start-up's work is done as it is asked for.
int SysCountSpareCores() { return 0; }
