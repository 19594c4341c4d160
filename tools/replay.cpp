// mirukaro-replay: runs the game's own start-up, frame loop, scene logic and
// drawing on the headless backend, with scripted keys and a fixed seed, and
// prints what happens in each pass.
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_state.h"
#include "headless.h"
#include "key_script.h"
#include "main_loop.h"
#include "replays.h"
#include "system.h"

namespace {

const char usage[] =
    "usage: mirukaro-replay --seed S --frames N [--keys FILE] [--draws] [--record OUT] [--write-files]\n"
    "       mirukaro-replay --verify FILE\n"
    "       mirukaro-replay FILE\n"
    "       mirukaro-replay --trace FILE [--draws]\n"
    "Runs the game without a window and prints a trace of every pass: with the\n"
    "seed S and the keys of FILE for N passes, or the attempt of a replay file.\n"
    "--verify re-simulates a replay: exit 0 when it matches, 1 when it does not,\n"
    "2 when FILE is not a valid replay; a FILE alone is verified as well, and\n"
    "then waits for a key where the tool has a console of its own (a replay\n"
    "dropped on it). --record writes the run's last attempt\n"
    "as a replay file. The game's files are read but never written, unless\n"
    "--write-files is given (for tests of them).\n";

// A key file is read whole before the run; larger ones (or a device, a FIFO)
// are refused rather than read without end.
constexpr size_t maxKeyFileBytes = 8u << 20;

bool ParseNumber(const char *text, unsigned long long limit, unsigned long long &value) {
    if (!text || !*text) return false;
    for (const char *c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    value = std::strtoull(text, nullptr, 10);
    return errno == 0 && value <= limit;
}

const char *SoundName(int sound) {
    if (sound == titleMusic) return titleMusicName;
    for (const DifficultySettings &settings : difficultySettings)
        if (sound == *settings.music) return settings.musicName;
    return "unknown";
}

std::string ImageKind(int graph) {
    for (int i = 0; i < bulletCount; ++i)
        if (bullets[i].graph == graph) return "bullet" + std::to_string(i);
    if (graph == player.graph) return "player";
    if (graph == trap.graph) return "trap";
    return "unknown";
}

void PrintCalls(bool draws) {
    for (const HeadlessCall &call : GetHeadlessCalls()) {
        switch (call.kind) {
        case HEADLESS_PLAY: std::printf("play %d %s\n", call.pass, SoundName(call.handle)); break;
        case HEADLESS_STOP: std::printf("stop %d %s\n", call.pass, SoundName(call.handle)); break;
        case HEADLESS_IMAGE:
            if (draws)
                std::printf("image %d %s %d %d %.17g %.17g\n", call.pass, ImageKind(call.handle).c_str(),
                            call.x, call.y, call.scale, call.angle);
            break;
        case HEADLESS_TEXT:
            if (draws) {
                std::string text;
                for (char c : call.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
                std::printf("text %d %d %d %d \"%s\"\n", call.pass, call.x, call.y, call.fontSize,
                            text.c_str());
            }
            break;
        default: break;
        }
    }
    ClearHeadlessCalls();
}

// The state's doubles, each as "%.17g" would print it. Most passes (the title,
// the result) leave them as they were, and formatting a double is what a
// pass of the replay costs most: each field keeps its last text.
struct FormattedDouble {
    uint64_t bits = 0;
    bool known = false;
    char text[32] = "";
};

const char *FormatField(FormattedDouble &field, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!field.known || field.bits != bits) {
        std::snprintf(field.text, sizeof field.text, "%.17g", value);
        field.bits = bits;
        field.known = true;
    }
    return field.text;
}

void PrintState(int pass) {
    static FormattedDouble fields[4 + 3 * bulletCount];
    const double values[4] = {player.x, player.y, trap.x, trap.y};
    std::printf("state %d %d %d %d %d %d %d", pass, scene, difficulty, frameCount, musicFrame,
                bestRecord, cursorY);
    int next = 0;
    for (double value : values) {
        std::putchar(' ');
        std::fputs(FormatField(fields[next++], value), stdout);
    }
    for (const Bullet &bullet : bullets)
        for (double value : {bullet.x, bullet.y, bullet.angle}) {
            std::putchar(' ');
            std::fputs(FormatField(fields[next++], value), stdout);
        }
    std::putchar('\n');
}


// Standard output is the tool's result: a write that failed (a full disk, a
// closed stdout, a pipe whose reader has gone) ends the tool at once with 1
// and one line on stderr, where that can still be written.
bool OutputFailed() { return std::ferror(stdout) != 0; }

int FailedOutput() {
    int error = errno;
    std::fprintf(stderr, "mirukaro-replay: cannot write the output: %s\n", std::strerror(error));
    return 1;
}

// The exit status once everything is printed: status, or 1 when the output
// could not be written.
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0 || OutputFailed()) return FailedOutput();
    return status;
}

// Writes the run's last attempt to path, for --record.
bool WriteLastReplay(const char *path) {
    const uint8_t *bytes = nullptr;
    size_t size = GetLastReplay(bytes);
    if (size == 0) {
        std::fprintf(stderr, "mirukaro-replay: no attempt ended in the run; %s not written\n", path);
        return false;
    }
    FILE *out = std::fopen(path, "wb");
    bool written = out && std::fwrite(bytes, 1, size, out) == size;
    if (out && std::fclose(out) != 0) written = false;
    if (!written) std::fprintf(stderr, "mirukaro-replay: cannot write %s: %s\n", path, std::strerror(errno));
    return written;
}

// --verify and --trace: the game watches the replay from its first pass.
int RunReplayFile(const char *path, bool trace, bool draws) {
    SetHeadlessSeed(0);
    if (StartGame() == -1) return 2;
    std::string why;
    if (!WatchReplayFile(path, why)) {
        std::fprintf(stderr, "mirukaro-replay: %s is not a valid replay: %s\n", path, why.c_str());
        EndGame();
        return 2;
    }
    ClearHeadlessCalls();
    int32_t failedPass = 0;
    WatchState state = WATCH_NONE;
    bool started = false;
    while (RunFramePass() == 0) {
        state = GetWatchState(failedPass);
        if (state == WATCH_RUNNING) started = true;
        if (trace) {
            PrintCalls(draws);
            PrintState(GetHeadlessPass());
            if (OutputFailed()) {
                EndGame();
                return FailedOutput();
            }
        } else {
            ClearHeadlessCalls();
        }
        if (started && state != WATCH_RUNNING) break;
    }
    EndGame();
    if (std::fflush(stdout) != 0) return FailedOutput();
    if (state == WATCH_MATCHED) {
        if (!trace) std::printf("%s frames=%d\n", difficultySettings[difficulty].label, frameCount);
        return FinishOutput(0);
    }
    if (state == WATCH_MISMATCHED) {
        std::fprintf(stderr, "mirukaro-replay: %s no longer matches the game at pass %d\n", path, failedPass);
        return 1;
    }
    std::fprintf(stderr, "mirukaro-replay: %s ended before its touch\n", path);
    return 1;
}

}  // namespace

const char explanation[] =
    "mirukaro-replay is Mirukaro's replay tool, for a command prompt. It checks\n"
    "a replay file without a window and prints its difficulty and length:\n"
    "\n"
    "    mirukaro-replay --verify replays\\best-1.mkr\n"
    "\n"
    "A replay file dropped onto mirukaro-replay.exe is checked the same way.\n"
    "To watch a replay, drop its file onto the game's window or onto\n"
    "mirukaro.exe, press W on the title, or start the game as: mirukaro FILE\n"
    "mirukaro-replay --help tells the rest.\n";

// After a replay given alone was verified, in a console of the tool's own.
const char *VerdictFor(int status) {
    switch (status) {
    case 0: return "\nThe replay plays as its attempt did, to its touch. Drop it onto the game's\nwindow or onto mirukaro.exe to watch it.\n";
    case 1: return "\nThe replay no longer matches the game.\n";
    default: return "\nThe file is not a replay the game can watch.\n";
    }
}

int main(int argc, char **argv) {
    SysStartProcess();
    // Double-clicked, the tool's console would close before its usage is read.
    if (argc == 1 && SysExplainInOwnConsole(explanation)) return 2;
    SysUseBinaryOutput();
    // A file alone (a replay dropped on the tool, "Open with"): verified, and
    // the verdict left on the screen until a key where the console is the tool's own.
    std::vector<std::string> arguments = SysCommandLine(argc, argv);
    if (arguments.size() == 2 && !arguments[1].empty() && arguments[1][0] != '-') {
        SysKeepWritesInMemory();
        int status = RunReplayFile(arguments[1].c_str(), false, false);
        std::fflush(stdout);
        SysExplainInOwnConsole(VerdictFor(status));
        return status;
    }
    unsigned long long seed = 0, frames = 0;
    bool haveSeed = false, haveFrames = false, draws = false, writeFiles = false;
    const char *keysPath = nullptr, *recordPath = nullptr, *verifyPath = nullptr, *tracePath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--seed" && ParseNumber(value, 0xFFFFFFFFull, seed)) {
            haveSeed = true;
            ++i;
        } else if (option == "--frames" && ParseNumber(value, 2000000000ull, frames)) {
            haveFrames = true;
            ++i;
        } else if ((option == "--keys" || option == "--record" || option == "--verify" || option == "--trace") &&
                   value) {
            const char **target = option == "--keys" ? &keysPath : option == "--record" ? &recordPath
                                  : option == "--verify"                   ? &verifyPath
                                                                           : &tracePath;
            *target = value;
            ++i;
        } else if (option == "--draws") {
            draws = true;
        } else if (option == "--write-files") {
            writeFiles = true;
        } else if (option == "--help" || option == "-h") {
            std::printf("%s", usage);
            return FinishOutput(0);
        } else {
            std::fprintf(stderr, "mirukaro-replay: bad argument '%s'\n%s", argv[i], usage);
            return 2;
        }
    }
    bool fromFile = verifyPath || tracePath;
    bool scripted = haveSeed || haveFrames || keysPath || recordPath;
    if ((verifyPath && tracePath) || (fromFile && scripted) || (verifyPath && draws) ||
        (!fromFile && (!haveSeed || !haveFrames))) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    if (!writeFiles) SysKeepWritesInMemory();

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    if (fromFile) return RunReplayFile(verifyPath ? verifyPath : tracePath, tracePath != nullptr, draws);

    if (keysPath) {
        std::vector<unsigned char> bytes;
        std::string why;
        if (!SysReadWholeFile(keysPath, maxKeyFileBytes, bytes, why)) {
            std::fprintf(stderr, "mirukaro-replay: cannot read %s: %s; a key file is a regular file of at most %zu MiB\n",
                         keysPath, why.c_str(), maxKeyFileBytes >> 20);
            return 2;
        }
        std::vector<KeyScriptEntry> entries;
        std::string error;
        if (!ParseKeyScript(std::string(bytes.begin(), bytes.end()), entries, error)) {
            std::fprintf(stderr, "mirukaro-replay: %s: %s\n", keysPath, error.c_str());
            return 2;
        }
        for (const KeyScriptEntry &entry : entries)
            for (int code : entry.scanCodes) HoldHeadlessKey(entry.first, entry.last, code);
    }

    SetHeadlessSeed(static_cast<uint32_t>(seed));
    SetHeadlessPassLimit(static_cast<int>(frames));

    if (StartGame() == -1) return -1;
    ClearHeadlessCalls();
    while (RunFramePass() == 0) {
        PrintCalls(draws);
        PrintState(GetHeadlessPass());
        if (OutputFailed()) {
            EndGame();
            return FailedOutput();
        }
    }
    EndGame();
    if (std::fflush(stdout) != 0) return FailedOutput();
    if (recordPath && !WriteLastReplay(recordPath)) return 2;
    return 0;
}
