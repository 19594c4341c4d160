// Replays the page hands the game (the page's calls in sdl_browser_bridge.js):
// a #replay= link, or a file dropped onto the page or chosen with its button.
// Their bytes are kept as a file dropped without a path, which the game
// watches from the title.
#include <emscripten.h>

#include "dropped_bytes.h"
#include "platform.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE double PageMaxReplayBytes() { return static_cast<double>(maxDroppedFileBytes); }

// False, with nothing kept, for more than maxDroppedFileBytes.
EMSCRIPTEN_KEEPALIVE int PageWatchReplay(const unsigned char *bytes, int size) {
    return size >= 0 && NoteDroppedBytes(bytes, static_cast<size_t>(size), "from the page");
}

}  // extern "C"
