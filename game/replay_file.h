// The replay file (docs/replay-format.md): one attempt, from its start to the
// touch that ends it, as the bytes written to a .mkr file and read back. Only
// the format: no files and no game state are touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t replayFormatVersion = 1;
// The game's rules as a replay relies on them; a replay of other rules is
// refused rather than shown wrongly.
constexpr uint32_t replayRulesVersion = 1;
// A check of the play state every this many passes, and one at the end.
constexpr int32_t replayCheckPeriod = 300;
// What one file may hold: a day of play, and the key changes of it that fit
// the buffers kept for them from start-up.
constexpr int32_t maxReplayPasses = 24 * 3600 * 60;
constexpr int32_t maxReplayChecks = maxReplayPasses / replayCheckPeriod + 1;
constexpr size_t maxReplayKeyBytes = 1u << 20;
constexpr size_t maxReplayFileBytes = maxReplayKeyBytes + maxReplayChecks * 8 + 256;
// The random numbers' position, how far they may have run before an attempt
// (years of play): drawing them forward stays under a second.
constexpr uint64_t maxReplayDraws = uint64_t(1) << 28;

// The arrow keys a pass of the simulation reads, one bit each.
enum ReplayKey : uint8_t {
    REPLAY_UP = 1,
    REPLAY_DOWN = 2,
    REPLAY_LEFT = 4,
    REPLAY_RIGHT = 8,
};

// An attempt as a file holds it. keyBytes holds the key states pass by pass,
// as runs (see ReadKeyRun); checks the play state's hash after every
// replayCheckPeriod-th pass and after the last.
struct ReplayAttempt {
    int32_t difficulty = 0;
    uint32_t seed = 0;         // the random numbers' seed...
    uint64_t draws = 0;        // ...and how many 32-bit outputs they had given at the start
    int32_t trapCorner = 0;    // where the trap stood when the attempt started: 0 to 3
    int32_t passes = 0;        // the passes simulated, the last one the touch
    const uint8_t *keyBytes = nullptr;
    size_t keyLength = 0;
    const uint64_t *checks = nullptr;
    int32_t checkCount = 0;
};

// How many checks an attempt of so many passes has.
constexpr int32_t ReplayCheckCount(int32_t passes) { return passes / replayCheckPeriod + 1; }

// Appends a run of passes with the same keys to a key buffer; false when it
// does not fit in size bytes.
bool WriteKeyRun(uint8_t keys, uint32_t passes, uint8_t *buffer, size_t size, size_t &length);
// Reads the run at offset; false at the end or for a malformed run.
bool ReadKeyRun(const uint8_t *buffer, size_t length, size_t &offset, uint8_t &keys, uint32_t &passes);

// The file's bytes for an attempt, into out (of size bytes); its length, or 0
// when it does not fit.
size_t EncodeReplay(const ReplayAttempt &attempt, uint8_t *out, size_t size);
// What kind of file the reader refuses, in the few kinds a player is told apart.
enum ReplayFault : int32_t {
    REPLAY_FAULT_NOT_A_REPLAY,  // another kind of file: too short, or another start
    REPLAY_FAULT_NEWER_FORMAT,  // made by a newer game
    REPLAY_FAULT_OTHER_RULES,   // made by a game of other rules
    REPLAY_FAULT_TOO_LARGE,     // larger than any attempt
    REPLAY_FAULT_DAMAGED,       // a failed checksum, an unknown format, parts that do not add up
};

// Reads a file's bytes; false with the reason in why (and its kind in fault)
// for anything that is not a whole, sound replay of this format and these
// rules. The attempt points into bytes and into checks (room for
// maxReplayChecks), which must outlive it.
bool DecodeReplay(const uint8_t *bytes, size_t size, ReplayAttempt &attempt, uint64_t *checks,
                  std::string &why, ReplayFault &fault);
inline bool DecodeReplay(const uint8_t *bytes, size_t size, ReplayAttempt &attempt, uint64_t *checks,
                         std::string &why) {
    ReplayFault fault;
    return DecodeReplay(bytes, size, attempt, checks, why, fault);
}
