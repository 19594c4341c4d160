// mirukaro-board-verifier: the board's verifier process. It plays each replay
// it is sent again with the game's own start-up, frame loop and watching of
// replays on the headless backend, as mirukaro-replay --verify does, and
// answers whether every check matched and how many passes the attempt lasted.
// Started and fed by mirukaro-board (verifier_protocol.h); one job at a time,
// since the game's state is global, and the game started afresh for each.
//
// This is the one file of the board that calls the game: the rest of the
// server knows the game only through the answers written here.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asset_files.h"
#include "game_state.h"
#include "headless.h"
#include "main_loop.h"
#include "replay_file.h"
#include "replays.h"
#include "system.h"
#include "verifier_protocol.h"
#include "verifier_sandbox.h"

namespace {

const char usage[] =
    "usage: mirukaro-board-verifier [--memory-mib N] [--cpu-seconds N] [--probe]\n"
    "Started by mirukaro-board: reads replays to verify on stdin and answers on\n"
    "stdout. --probe enters the sandbox, tries what it must refuse, prints what\n"
    "happened and exits 0 when everything was refused.\n";

// The job's replay, kept as a file in memory (SysKeepWritesInMemory): the
// game watches it by name, and nothing touches the disk.
constexpr const char *jobFile = "board-job.mkr";
// Passes the loop may run beyond the replay's own: the title pass on which
// watching starts, and room to see the touch.
constexpr int32_t extraPasses = 8;

uint64_t CpuMicroseconds() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    auto micros = [](const timeval &t) { return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

VerifierResult Verify(const VerifierJob &job) {
    static uint64_t checks[maxReplayChecks];
    VerifierResult result;
    ReplayAttempt attempt;
    if (!DecodeReplay(job.replay.data(), job.replay.size(), attempt, checks, result.why)) {
        result.outcome = VERIFY_UNREADABLE;
        return result;
    }
    result.headerDifficulty = attempt.difficulty;
    result.headerSeed = attempt.seed;
    result.headerDraws = attempt.draws;
    result.headerPasses = attempt.passes;
    if (attempt.difficulty != job.difficulty || attempt.seed != job.seed || attempt.draws != 0 ||
        attempt.passes < job.minPasses || attempt.passes > job.maxPasses) {
        result.outcome = VERIFY_SKIPPED;
        return result;
    }

    ResetHeadless();
    SetHeadlessSeed(0);
    SetHeadlessPassLimit(attempt.passes + extraPasses);
    result.outcome = VERIFY_UNFINISHED;
    if (StartGame() == -1) {
        result.why = "the game did not start";
        return result;
    }
    std::string why;
    if (SysReplaceFile(jobFile, job.replay.data(), job.replay.size(), why) != SYS_WRITE_OK ||
        !WatchReplayFile(jobFile, why)) {
        EndGame();
        result.outcome = VERIFY_UNREADABLE;
        result.why = why;
        return result;
    }
    ClearHeadlessCalls();
    WatchState state = WATCH_NONE;
    bool started = false;
    while (RunFramePass() == 0) {
        ClearHeadlessCalls();  // nothing is traced: the calls are dropped each pass
        state = GetWatchState(result.failedPass);
        if (state == WATCH_RUNNING) started = true;
        if (started && state != WATCH_RUNNING) break;
    }
    if (state == WATCH_MATCHED) {
        result.outcome = VERIFY_MATCHED;
        result.frames = frameCount;
        result.difficulty = difficulty;
    } else if (state == WATCH_MISMATCHED) {
        result.outcome = VERIFY_MISMATCHED;
    } else {
        result.why = "the replay ended before its touch";
    }
    EndGame();
    return result;
}

// The files the game reads at its start and at an attempt's end: a verifier
// has none of them, and kept as missing in memory they cost each job no
// system call (each a refusal of the sandbox's, a few microseconds apiece).
void ForgetGameFiles() {
    std::string why;
    for (const char *path : {bulletImageFile, playerImageFile, trapImageFile, titleMusicFile})
        SysRemoveFile(path, why);
    for (const DifficultySettings &settings : difficultySettings) {
        SysRemoveFile(settings.recordFile, why);
        SysRemoveFile(settings.musicFile, why);
    }
}

// A replay of one pass whose check cannot match: played once before the
// sandbox closes, so that whatever the game sets up on its first run is in place.
void WarmUp() {
    uint8_t keys[8];
    size_t keyLength = 0;
    WriteKeyRun(0, 1, keys, sizeof keys, keyLength);
    uint64_t check = 0;
    ReplayAttempt attempt;
    attempt.passes = 1;
    attempt.keyBytes = keys;
    attempt.keyLength = keyLength;
    attempt.checks = &check;
    attempt.checkCount = ReplayCheckCount(1);
    VerifierJob job;
    job.maxPasses = 1;
    job.replay.resize(256);
    job.replay.resize(EncodeReplay(attempt, job.replay.data(), job.replay.size()));
    Verify(job);
}

bool ReadExactly(void *buffer, size_t size) {
    uint8_t *at = static_cast<uint8_t *>(buffer);
    while (size > 0) {
        ssize_t got = read(0, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteMessage(const std::vector<uint8_t> &message) {
    std::vector<uint8_t> framed = FrameVerifierMessage(message);
    const uint8_t *at = framed.data();
    size_t size = framed.size();
    while (size > 0) {
        ssize_t put = write(1, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool ParseCount(const char *text, uint64_t &value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char **argv) {
    SysStartProcess();
    VerifierLimits limits;
    bool probe = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        uint64_t value = 0;
        if (option == "--memory-mib" && i + 1 < argc && ParseCount(argv[i + 1], value)) {
            limits.memoryBytes = value << 20;
            ++i;
        } else if (option == "--cpu-seconds" && i + 1 < argc && ParseCount(argv[i + 1], value)) {
            limits.cpuSeconds = value;
            ++i;
        } else if (option == "--probe") {
            probe = true;
        } else {
            std::fputs(usage, option == "--help" ? stdout : stderr);
            return option == "--help" ? 0 : 2;
        }
    }

    SysKeepWritesInMemory();
    ForgetGameFiles();
    // The game's messages (the files it does not find, again for each job)
    // go out once a job, not a system call each.
    static char messages[1 << 14];
    std::setvbuf(stderr, messages, _IOFBF, sizeof messages);
    WarmUp();
    std::fflush(stderr);  // before the sandbox, which refuses writes to a regular file
    std::string report;
    VerifierHello hello;
    hello.sandbox = EnterVerifierSandbox(limits, report);
    if (probe) {
        report += "\n";
        bool refused = ProbeVerifierSandbox(argv[0], report);
        std::fputs(report.c_str(), stdout);
        std::fflush(stdout);
        return refused ? 0 : 1;
    }

    hello.rulesVersion = replayRulesVersion;
    hello.formatVersion = replayFormatVersion;
    for (const DifficultySettings &settings : difficultySettings) hello.difficultyLabels.push_back(settings.label);
    if (!WriteMessage(EncodeVerifierHello(hello))) return 1;

    std::vector<uint8_t> message;
    message.reserve(1u << 16);
    for (;;) {
        uint8_t prefix[4];
        if (!ReadExactly(prefix, sizeof prefix)) return 0;  // the server closed the pipe: done
        uint32_t length = VerifierMessageLength(prefix);
        if (length > maxVerifierMessageBytes) return 3;
        message.resize(length);
        if (!ReadExactly(message.data(), length)) return 3;
        VerifierJob job;
        VerifierResult result;
        if (DecodeVerifierJob(message.data(), message.size(), job)) result = Verify(job);
        std::fflush(stderr);
        result.cpuMicroseconds = CpuMicroseconds();
        if (!WriteMessage(EncodeVerifierResult(result))) return 1;
    }
}
