// Replays: every attempt played is recorded, the last one and each
// difficulty's best are kept in replays/, and a replay can be watched again,
// screen for screen: its keys stand in for the player's. Scene control tells
// the replays when an attempt starts, how each of its passes went and when
// it ends; nothing here changes a screen or a record. The file's format is in
// replay_file.h.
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
// Called by the frame loop once a pass, when the keys are read and before the
// hold counters: while a replay is watched, its arrow keys stand in for the
// player's. A message on the screen goes once its time is up.
void FeedReplayKeys(unsigned char keys[keyCount]);

// ---- Choosing a replay to watch; scene control starts it ---------------------

// Chooses the replay file at path; false, with the reason in why, a line in
// the log and a message on the screen naming the file and why (in the
// player's words), when it is not a sound replay.
bool WatchReplayFile(const char *path, std::string &why);
// Takes a replay the player dropped onto the window (or a page handed over as
// bytes) since the last pass, as WatchReplayFile does a file's, and keeps it
// chosen to start on the title, so that an attempt's result is always seen.
// Called every pass; while a replay is watched, whose buffers it would take,
// the drop waits with the platform.
void TakeDroppedReplay();
// Chooses the current difficulty's best replay; when it has none, a message
// says so.
void ChooseBestReplay();
// Whether a replay is chosen and waits to be watched; and whether it waits for
// the title (it was dropped), where one named otherwise starts on the result
// screen too.
bool ReplayChosen();
bool ReplayWaitsForTitle();

// ---- Told by scene control ----------------------------------------------------

// An attempt starts. Watched: the chosen replay sets its difficulty, the
// trap's corner and the random numbers, and its mark shows. Played: the
// recording takes them as they stand, and a chosen replay gives way.
void StartReplayAttempt(bool watched);
// After each pass of the attempt's simulation (touched: it found a hit):
// records the pass, or checks a watched one; false when the watched replay
// no longer matches the game.
bool FollowReplayPass(bool touched);
// The attempt ended. Played: its file is kept as the last one and, with a new
// best, as its difficulty's best. Watched: how it went is noted (see
// GetWatchState) and the mark goes.
void EndReplayAttempt(bool newBest);
// Removes the best replays; called with the erase of the records.
void RemoveBestReplays();

// How watching went, for the replay tool.
enum WatchState : int32_t {
    WATCH_NONE,        // nothing watched
    WATCH_RUNNING,
    WATCH_MATCHED,     // every check matched, to the touch
    WATCH_MISMATCHED,  // a check failed: at failedPass
    WATCH_STOPPED,     // ended early by the player
};
WatchState GetWatchState(int32_t &failedPass);
// The file of the last attempt played, as kept; 0 when there is none, or when
// that attempt was too long to keep.
size_t GetLastReplay(const uint8_t *&bytes);
