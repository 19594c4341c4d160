// Files dropped onto the window or handed over by another copy of the game
// (sdl_dropped_files.cpp), which the game takes with TakeDroppedFile. Not part of the platform API.
#pragma once

// Keeps a dropped file's path (the last one) for TakeDroppedFile.
void NoteDroppedFile(const char *path);
// Answers another copy's request to come forward (the system's desktop); the
// replay it handed over counts as dropped. Between passes, never waiting.
void TakeFileOfAnotherCopy();
