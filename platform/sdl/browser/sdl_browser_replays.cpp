// Replays the page hands the game: a #replay= link, or a file dropped onto the
// page or chosen with its button. sdl_browser_replays.js writes the bytes to
// one path of the module's memory file system, outside the game's folder (so
// they are never stored), and calls this, as the desktop's window does for a
// dropped file; the title or the result screen then watches it.
#include <emscripten.h>

#include "sdl_dropped_files.h"

extern "C" EMSCRIPTEN_KEEPALIVE void WatchPageReplay() { NoteDroppedFile("/tmp/page-replay.mkr"); }
