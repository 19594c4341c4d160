#include "replays.h"

#include <cstring>

#include "platform.h"
#include "replay_file.h"
#include "system.h"
#include "texts.h"

namespace {

constexpr const char *replayFolder = "replays";
constexpr int32_t messagePasses = 4 * 60;  // how long a message stays on the screen
// What a page may hand over (TakeDroppedBytes) is the largest replay rounded
// up to a quarter MiB, a limit the page can say in round figures.
static_assert(maxDroppedFileBytes == (maxReplayFileBytes + (1u << 18) - 1) / (1u << 18) * (1u << 18),
              "the platform's limit of a dropped file is not the largest replay's, rounded up");

// The attempt being recorded: kept from start-up, never allocated.
struct Recording {
    bool active = false;
    ReplayAttempt attempt;
    uint8_t keyBytes[maxReplayKeyBytes];
    uint64_t checks[maxReplayChecks];
    uint8_t runKeys = 0;
    uint32_t runPasses = 0;
    bool tooLong = false;  // did not fit: not kept
};
Recording recording;

// The last attempt's file, as written.
uint8_t lastFile[maxReplayFileBytes];
size_t lastFileSize = 0;

// The replay being watched.
struct Watching {
    bool active = false;       // the attempt is this replay's
    WatchState state = WATCH_NONE;
    bool chosen = false;       // loaded, waiting for scene control to start it
    uint8_t file[maxReplayFileBytes + 1];
    uint64_t checks[maxReplayChecks];
    ReplayAttempt attempt;
    size_t keyOffset = 0;      // the next run in attempt.keyBytes
    uint8_t runKeys = 0;
    uint32_t runLeft = 0;
    int32_t failedPass = 0;
};
Watching watching;

int32_t messageLeft = 0;

// The play state as a replay checks it: every double's bits and the frame count.
uint64_t HashPlayState() {
    uint64_t hash = 0xCBF29CE484222325ull;
    auto mix = [&hash](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    };
    auto mixDouble = [&mix](double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        mix(bits, 8);
    };
    mix(static_cast<uint32_t>(frameCount), 4);
    mixDouble(player.x);
    mixDouble(player.y);
    mixDouble(trap.x);
    mixDouble(trap.y);
    for (const Bullet &bullet : bullets) {
        mixDouble(bullet.x);
        mixDouble(bullet.y);
        mixDouble(bullet.angle);
    }
    return hash;
}

uint8_t ArrowKeys(const int32_t counters[keyCount]) {
    return (counters[KEY_UP] >= 1 ? REPLAY_UP : 0) | (counters[KEY_DOWN] >= 1 ? REPLAY_DOWN : 0) |
           (counters[KEY_LEFT] >= 1 ? REPLAY_LEFT : 0) | (counters[KEY_RIGHT] >= 1 ? REPLAY_RIGHT : 0);
}

int32_t TrapCorner() {
    for (int corner = 0; corner < trapCornerCount; ++corner)
        if (trap.x == trapCorners[corner][0] && trap.y == trapCorners[corner][1]) return corner;
    return 0;
}

void ShowMessage(const char *text) {
    SetOverlayMessage(text);
    messageLeft = messagePasses;
}

// ---- Recording --------------------------------------------------------------

void StartRecording() {
    RandomPosition position = GetRandomPosition();
    recording.active = true;
    recording.tooLong = false;
    recording.attempt = ReplayAttempt{};
    recording.attempt.difficulty = difficulty;
    recording.attempt.seed = position.seed;
    recording.attempt.draws = position.drawn;
    recording.attempt.trapCorner = TrapCorner();
    recording.attempt.keyBytes = recording.keyBytes;
    recording.attempt.checks = recording.checks;
    recording.runKeys = 0;
    recording.runPasses = 0;
}

bool EndRun() {
    size_t length = recording.attempt.keyLength;
    bool fits = WriteKeyRun(recording.runKeys, recording.runPasses, recording.keyBytes, maxReplayKeyBytes, length);
    recording.attempt.keyLength = length;
    recording.runPasses = 0;
    return fits;
}

void RecordPass() {
    if (recording.tooLong) return;
    uint8_t keys = ArrowKeys(keyFrames);
    if (recording.runPasses > 0 && keys != recording.runKeys && !EndRun()) recording.tooLong = true;
    recording.runKeys = keys;
    ++recording.runPasses;
    if (frameCount > maxReplayPasses) recording.tooLong = true;
    else if (frameCount % replayCheckPeriod == 0) recording.checks[recording.attempt.checkCount++] = HashPlayState();
}

bool WriteReplay(const char *name) {
    std::string why;
    if (!SysMakeFolder(replayFolder, why)) {
        LogError("replay %s: %s; not written", name, why.c_str());
        return false;
    }
    switch (SysReplaceFile(name, lastFile, lastFileSize, why)) {
    case SYS_WRITE_OK: return true;
    case SYS_WRITE_REFUSED: LogError("replay %s: %s; not written", name, why.c_str()); break;
    case SYS_WRITE_FAILED: LogError("replay %s: write failed, the old one kept: %s", name, why.c_str()); break;
    }
    return false;
}

// At the touch: the attempt's file, kept as the last one and, when the attempt
// wrote a new best, as its difficulty's best.
void EndRecording(bool newBest) {
    recording.active = false;
    if (!recording.tooLong && !EndRun()) recording.tooLong = true;
    if (recording.tooLong) {
        lastFileSize = 0;  // the last attempt has no file, not the one before's
        LogError("this attempt was too long to keep as a replay");
        return;
    }
    recording.attempt.passes = frameCount;
    recording.checks[recording.attempt.checkCount++] = HashPlayState();
    lastFileSize = EncodeReplay(recording.attempt, lastFile, sizeof lastFile);
    if (lastFileSize == 0) return;
    WriteReplay(lastReplayFile);
    if (newBest) WriteReplay(BestReplayFile(difficulty).c_str());
}

// ---- Watching ---------------------------------------------------------------

// The chosen replay's start, in place of the title's Return.
void StartWatching() {
    watching.chosen = false;
    const ReplayAttempt &attempt = watching.attempt;
    difficulty = attempt.difficulty;
    trap.x = trapCorners[attempt.trapCorner][0];
    trap.y = trapCorners[attempt.trapCorner][1];
    SetRandomPosition(RandomPosition{attempt.seed, attempt.draws});
    watching.active = true;
    watching.keyOffset = 0;
    watching.runLeft = 0;
    watching.failedPass = 0;
    watching.state = WATCH_RUNNING;
    SetOverlayMark(replayMark);
    LogMessage("watching a replay: %s, %d passes", difficultySettings[difficulty].label, attempt.passes);
}

// After a watched pass of the simulation: its check, or the touch's, which
// must come on the replay's last pass.
bool CheckWatchedPass(bool touched) {
    const ReplayAttempt &attempt = watching.attempt;
    bool matches;
    if (touched || frameCount >= attempt.passes)
        matches = touched && frameCount == attempt.passes && HashPlayState() == attempt.checks[attempt.checkCount - 1];
    else
        matches = frameCount % replayCheckPeriod != 0 ||
                  HashPlayState() == attempt.checks[frameCount / replayCheckPeriod - 1];
    if (!matches) {
        watching.failedPass = frameCount;
        watching.state = WATCH_MISMATCHED;
    } else if (touched) {
        watching.state = WATCH_MATCHED;  // the result screen shows the replay's time
    }
    return matches;
}

void EndWatching() {
    watching.active = false;
    switch (watching.state) {
    case WATCH_RUNNING:
        watching.state = WATCH_STOPPED;
        LogMessage("the replay was ended at pass %d", frameCount);
        break;
    case WATCH_MISMATCHED:
        LogError("the replay no longer matches the game at pass %d; stopped", watching.failedPass);
        ShowMessage(mismatchedReplayMessage);
        break;
    case WATCH_MATCHED: LogMessage("the replay matched to its end, %d passes", frameCount); break;
    default: break;
    }
    SetOverlayMark("");
}

// Reads the got bytes in watching.file as the replay to watch.
bool DecodeWatchedFile(size_t got, std::string &why) {
    if (got > maxReplayFileBytes) {
        why = "a file larger than any replay";
        return false;
    }
    return DecodeReplay(watching.file, got, watching.attempt, watching.checks, why);
}

bool LoadReplay(const char *path, std::string &why) {
    size_t got = 0;
    switch (SysReadFileStart(path, watching.file, sizeof watching.file, got, why)) {
    case SYS_READ_OK: break;
    case SYS_READ_MISSING: why = "there is no such file"; return false;
    case SYS_READ_UNREADABLE: return false;
    }
    return DecodeWatchedFile(got, why);
}

// A replay chosen (loaded), or, named so in the log, refused with a message.
bool ChooseLoadedReplay(bool loaded, const char *name, const std::string &why) {
    if (!loaded) {
        LogError("replay %s: %s", name, why.c_str());
        ShowMessage(unreadableReplayMessage);
        return false;
    }
    watching.chosen = true;
    return true;
}

}  // namespace

void StartReplays() {
    recording.active = false;
    lastFileSize = 0;
    watching.active = false;
    watching.state = WATCH_NONE;
    watching.chosen = false;
    messageLeft = 0;
    SysRemoveStaleTemporaryFiles(lastReplayFile);
    for (int32_t which = 0; which < difficultyCount; ++which)
        SysRemoveStaleTemporaryFiles(BestReplayFile(which).c_str());
}

std::string BestReplayFile(int32_t which) {
    return std::string(replayFolder) + "/best-" + std::to_string(which + 1) + ".mkr";
}

void FeedReplayKeys(unsigned char keys[keyCount]) {
    if (messageLeft > 0 && --messageLeft == 0) SetOverlayMessage("");
    if (!watching.active) return;
    if (watching.runLeft == 0) {
        uint32_t passes = 0;
        if (!ReadKeyRun(watching.attempt.keyBytes, watching.attempt.keyLength, watching.keyOffset,
                        watching.runKeys, passes))
            passes = 1;  // past the last run: the check after this pass tells
        watching.runLeft = passes;
    }
    --watching.runLeft;
    keys[KEY_UP] = (watching.runKeys & REPLAY_UP) != 0;
    keys[KEY_DOWN] = (watching.runKeys & REPLAY_DOWN) != 0;
    keys[KEY_LEFT] = (watching.runKeys & REPLAY_LEFT) != 0;
    keys[KEY_RIGHT] = (watching.runKeys & REPLAY_RIGHT) != 0;
}

bool WatchReplayFile(const char *path, std::string &why) {
    return ChooseLoadedReplay(LoadReplay(path, why), path, why);
}

void TakeDroppedReplay() {
    char dropped[4096];
    std::string why;
    if (TakeDroppedFile(dropped, sizeof dropped)) WatchReplayFile(dropped, why);
    size_t got = 0;
    const char *name = "";
    if (TakeDroppedBytes(watching.file, sizeof watching.file, got, name))
        ChooseLoadedReplay(DecodeWatchedFile(got, why), name, why);
}

void ChooseBestReplay() {
    std::string why;
    if (LoadReplay(BestReplayFile(difficulty).c_str(), why)) watching.chosen = true;
}

bool ReplayChosen() { return watching.chosen; }

void StartReplayAttempt(bool watched) {
    if (watched) {
        StartWatching();
    } else {
        watching.chosen = false;  // the player's attempt comes first
        StartRecording();
    }
}

bool FollowReplayPass(bool touched) {
    if (recording.active) RecordPass();
    return !watching.active || CheckWatchedPass(touched);
}

void EndReplayAttempt(bool newBest) {
    if (recording.active) EndRecording(newBest);
    if (watching.active) EndWatching();
}

void RemoveBestReplays() {
    for (int32_t which = 0; which < difficultyCount; ++which) {
        std::string name = BestReplayFile(which), why;
        if (!SysRemoveFile(name.c_str(), why)) LogError("replay %s: %s; not removed", name.c_str(), why.c_str());
    }
}

WatchState GetWatchState(int32_t &failedPass) {
    failedPass = watching.failedPass;
    return watching.state;
}

size_t GetLastReplay(const uint8_t *&bytes) {
    bytes = lastFile;
    return lastFileSize;
}
