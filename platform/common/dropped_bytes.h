// A file handed over as bytes rather than a path (the page's replay in the
// browser; the headless backend's scripted drop), kept until the game takes
// it with TakeDroppedBytes.
#pragma once

#include <cstddef>

// Keeps a copy of the bytes (the last ones handed over), with what the log
// calls them (a string that outlives the take); false, with nothing kept, for
// more than maxDroppedFileBytes.
bool NoteDroppedBytes(const unsigned char *bytes, size_t size, const char *name);
// Lets go of bytes not taken yet.
void ForgetDroppedBytes();
