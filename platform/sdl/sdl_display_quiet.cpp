// Whether the display has anything for SDL's event pump, where that cannot be
// told (Windows, the browser): it might, always.
#include "sdl_internal.h"

bool IsDisplayQuiet(bool) { return false; }
