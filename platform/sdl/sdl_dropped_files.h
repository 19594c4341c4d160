// Files dropped onto the window (sdl_dropped_files.cpp), which the game takes
// with TakeDroppedFile. Not part of the platform API.
#pragma once

// Keeps a dropped file's path (the last one) for TakeDroppedFile.
void NoteDroppedFile(const char *path);
