#include "replays.h"

#include <cstdio>
#include <cstring>

#include "platform.h"
#include "replay_file.h"
#include "system.h"
#include "texts.h"

namespace {

constexpr const char *replayFolder = "replays";
constexpr int32_t messagePasses = 4 * 60;  // how long a message stays on the screen
// A file's name in a message is cut to this many columns (a wide letter takes
// two), so that the message fits the window's width.
constexpr int shownNameColumns = 16;
constexpr int droppedPathBytes = 4096;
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
    bool chosen = false;       // loaded, waiting for scene control to start it...
    bool waitsForTitle = false;  // ...on the title alone (it was dropped)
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

// The length of the UTF-8 letter at text, or 0 for a broken one.
int LetterLength(const unsigned char *text) {
    int length = text[0] < 0x80 ? 1 : text[0] >= 0xC2 && text[0] <= 0xDF ? 2
                                    : text[0] >= 0xE0 && text[0] <= 0xEF   ? 3
                                    : text[0] >= 0xF0 && text[0] <= 0xF4   ? 4
                                                                           : 0;
    for (int i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80) return 0;
    return length;
}

// A path's file name as a player is shown it: its last part, with control
// characters and broken UTF-8 as '?', cut with an ellipsis past
// shownNameColumns. The path may be anything a command line or a drop gives.
void ShownName(const char *path, char *out, size_t size) {
    size_t end = std::strlen(path);
    while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    if (start == end) start = 0;  // a path of separators alone
    const unsigned char *name = reinterpret_cast<const unsigned char *>(path) + start;
    const size_t nameBytes = end - start;
    constexpr char ellipsis[] = "…";
    // First the whole name's columns: only a name too wide is cut.
    int columns = 0;
    for (size_t at = 0; at < nameBytes;) {
        int length = LetterLength(name + at);
        columns += length == 1 || length == 0 ? 1 : 2;
        at += length == 0 || at + length > nameBytes ? 1 : length;
    }
    const int allowed = columns <= shownNameColumns ? shownNameColumns : shownNameColumns - 2;
    size_t written = 0;
    columns = 0;
    for (size_t at = 0; at < nameBytes;) {
        int length = LetterLength(name + at);
        if (length == 0 || at + length > nameBytes) length = 0;
        int width = length <= 1 ? 1 : 2;
        if (columns + width > allowed || written + 4 + sizeof ellipsis >= size) {
            std::memcpy(out + written, ellipsis, sizeof ellipsis - 1);
            written += sizeof ellipsis - 1;
            break;
        }
        if (length == 0 || (length == 1 && (name[at] < 0x20 || name[at] == 0x7F))) {
            out[written++] = '?';
            at += 1;
        } else {
            std::memcpy(out + written, name + at, length);
            written += length;
            at += length;
        }
        columns += width;
    }
    out[written] = '\0';
}

// A message of the game's that names something, in both languages (see
// namedMessage in texts.h).
void ShowNamedMessage(const GameText &format, const GameText &first, const GameText &second) {
    std::snprintf(namedMessage, sizeof namedMessage, format.japanese, first.japanese, second.japanese);
    std::snprintf(namedMessageInEnglish, sizeof namedMessageInEnglish, format.english, first.english, second.english);
    ShowMessage(namedMessage);
}

// Why a replay cannot be watched, naming path's file, or none (null) for
// bytes handed over without a path.
void ShowUnreadableReplay(const char *path, ReplayProblem problem) {
    if (!path) {
        ShowNamedMessage(unnamedReplayFormat, replayProblemTexts[problem], GameText{"", ""});
        return;
    }
    char name[shownNameColumns * 4 + 8];
    ShownName(path, name, sizeof name);
    ShowNamedMessage(unreadableReplayFormat, GameText{name, name}, replayProblemTexts[problem]);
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

// Decodes the got bytes in watching.file (the whole file, or what it began
// with when it was larger) as the replay to watch; false with the reason in
// why, for the log, and in problem, for the player.
bool DecodeWatchedFile(size_t got, std::string &why, ReplayProblem &problem) {
    if (got > maxReplayFileBytes) {
        why = "a file larger than any replay";
        problem = REPLAY_PROBLEM_TOO_LARGE;
        return false;
    }
    ReplayFault fault = REPLAY_FAULT_DAMAGED;
    if (DecodeReplay(watching.file, got, watching.attempt, watching.checks, why, fault)) return true;
    switch (fault) {
    case REPLAY_FAULT_NOT_A_REPLAY: problem = REPLAY_PROBLEM_NOT_A_REPLAY; break;
    case REPLAY_FAULT_NEWER_FORMAT: problem = REPLAY_PROBLEM_NEWER_FORMAT; break;
    case REPLAY_FAULT_OTHER_RULES: problem = REPLAY_PROBLEM_OTHER_RULES; break;
    case REPLAY_FAULT_TOO_LARGE: problem = REPLAY_PROBLEM_TOO_LARGE; break;
    case REPLAY_FAULT_DAMAGED: problem = REPLAY_PROBLEM_DAMAGED; break;
    }
    return false;
}

// Reads and checks a replay file into watching's buffers; false as
// DecodeWatchedFile.
bool LoadReplay(const char *path, std::string &why, ReplayProblem &problem) {
    size_t got = 0;
    SysUnreadable unreadable = SYS_UNREADABLE_FAILED;
    switch (SysReadFileStart(path, watching.file, sizeof watching.file, got, why, unreadable)) {
    case SYS_READ_OK: break;
    case SYS_READ_MISSING:
        why = "there is no such file";
        problem = REPLAY_PROBLEM_MISSING;
        return false;
    case SYS_READ_UNREADABLE:
        problem = unreadable == SYS_UNREADABLE_NOT_A_FILE     ? REPLAY_PROBLEM_NOT_A_FILE
                  : unreadable == SYS_UNREADABLE_NOT_ALLOWED ? REPLAY_PROBLEM_NOT_ALLOWED
                                                             : REPLAY_PROBLEM_READ_FAILED;
        return false;
    }
    return DecodeWatchedFile(got, why, problem);
}

// A replay loaded into watching's buffers is chosen (waitsForTitle, when it
// was dropped); one refused is named so in the log (logName) and on the
// screen (shownPath's file, or none for bytes without a path). Either way it
// replaced whatever was chosen before.
bool ChooseLoadedReplay(bool loaded, bool waitsForTitle, const char *logName, const char *shownPath,
                        const std::string &why, ReplayProblem problem) {
    watching.chosen = loaded;
    watching.waitsForTitle = waitsForTitle;
    if (!loaded) {
        LogError("replay %s: %s", logName, why.c_str());
        ShowUnreadableReplay(shownPath, problem);
    }
    return loaded;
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
    ReplayProblem problem = REPLAY_PROBLEM_DAMAGED;
    bool loaded = LoadReplay(path, why, problem);
    return ChooseLoadedReplay(loaded, false, path, path, why, problem);
}

void TakeDroppedReplay() {
    if (watching.active) return;  // its buffers are the watched replay's: the drop waits with the platform
    char path[droppedPathBytes];
    std::string why;
    ReplayProblem problem = REPLAY_PROBLEM_DAMAGED;
    if (TakeDroppedFile(path, sizeof path)) {
        bool loaded = LoadReplay(path, why, problem);
        ChooseLoadedReplay(loaded, true, path, path, why, problem);
    }
    size_t got = 0;
    const char *name = "";
    if (TakeDroppedBytes(watching.file, sizeof watching.file, got, name)) {
        bool loaded = DecodeWatchedFile(got, why, problem);
        ChooseLoadedReplay(loaded, true, name, nullptr, why, problem);
    }
}

void ChooseBestReplay() {
    const std::string name = BestReplayFile(difficulty);
    std::string why;
    ReplayProblem problem = REPLAY_PROBLEM_DAMAGED;
    bool loaded = LoadReplay(name.c_str(), why, problem);
    if (!loaded && problem == REPLAY_PROBLEM_MISSING) {
        const char *label = difficultySettings[difficulty].label;
        ShowNamedMessage(noBestReplayFormat, GameText{label, label}, GameText{"", ""});
    } else {
        ChooseLoadedReplay(loaded, false, name.c_str(), name.c_str(), why, problem);
    }
}

bool ReplayChosen() { return watching.chosen; }

bool ReplayWaitsForTitle() { return watching.chosen && watching.waitsForTitle; }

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
