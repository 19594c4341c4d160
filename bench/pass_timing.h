// The game's frame loop as the benchmarks run it: the game's own start-up,
// passes and end, with each pass's times noted after it, on the file
// descriptor MIRUKARO_TIMING_FD (a line "present LET-THROUGH DRAWN SHOWN" a
// pass: SysNow nanoseconds when the pacer let the pass through and when its
// present ended, and 1 when the picture it showed had anything drawn).
#pragma once

// Runs the game like RunGame, noting each pass's times; the exit code.
int RunTimedGame();
