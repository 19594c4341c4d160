// Replays: every attempt is recorded, the last one and each difficulty's best
// are kept in replays/, and a replay can be watched again, screen for screen.
// Driven by the frame loop around UpdateScene; nothing here changes an
// attempt, a screen or a record. The file's format is in replay_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game_state.h"

constexpr const char *lastReplayFile = "replays/last.mkr";
// The file of a difficulty's best replay: replays/best-1.mkr for Normal, and so on.
std::string BestReplayFile(int32_t difficulty);

// Called at start-up once the platform is up: nothing recorded or watched, and
// the temporary files a crash left beside the replays removed.
void StartReplays();
// Called by the frame loop once the keys are read, before the hold counters:
// while a replay is watched, its arrow keys stand in for the player's.
void FeedReplayKeys(unsigned char keys[keyCount]);
// Called by the frame loop after UpdateScene, with the scene it started in:
// records or checks the pass, and starts or ends watching.
void FollowReplays(int32_t sceneBefore);

// Watches the replay file at path from the next pass; false, with the reason
// in why, a message on the screen and a line in the log, when it is not a
// sound replay.
bool WatchReplayFile(const char *path, std::string &why);
// Removes the best replays; called with the erase of the records.
void RemoveBestReplays();
// Whether a replay is being watched: watching never writes a record.
bool WatchingReplay();

// How watching went, for the replay tool.
enum WatchState : int32_t {
    WATCH_NONE,        // nothing watched
    WATCH_RUNNING,
    WATCH_MATCHED,     // every check matched, to the touch
    WATCH_MISMATCHED,  // a check failed: at failedPass
    WATCH_STOPPED,     // ended early by the player
};
WatchState GetWatchState(int32_t &failedPass);
// The replay of the last attempt as its file's bytes; 0 when there is none.
size_t GetLastReplay(const uint8_t *&bytes);
