/*
 * Turns the command line and an optional config file into a BoardOptions and a BoardCommand, and
 * writes the help text. One table ties each setting's name to a pointer to its member, so an
 * option, a config line and a help entry all come from the same row. Command-line settings are
 * checked for their names first and held back, then the config file is applied, then the held
 * values go over it. Failures return false with a message in why, and by then options may already
 * be partly changed, so a caller must not go on with them.
 */
#include "board_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <variant>

namespace {

using Field = std::variant<std::string BoardOptions::*, int BoardOptions::*, std::vector<std::string> BoardOptions::*>;

// The kind of member that field points to decides how a value is read and how the help shows its
// default; there is no separate type tag to keep in step.
struct Setting {
    const char *name;
    const char *value;  // what --help calls the value
    Field field;
    // Both ends are allowed values. They are consulted for int members alone, so text and list
    // rows carry 0, 0.
    int low, high;      // a number's range
    const char *help;
};

// Names must be unique, because the lookup stops at the first match. Only numbers are checked
// against a row; text is stored as it was given.
const Setting settings[] = {
    {"listen", "ADDRESS:PORT", &BoardOptions::listen, 0, 0, "where to take connections (port 0: any free port)"},
    {"database", "DATABASE", &BoardOptions::database, 0, 0,
     "sqlite:PATH (made on first start), or a libpq URI postgresql://USER@HOST:PORT/NAME that several instances share"},
    {"site", "FOLDER", &BoardOptions::site, 0, 0, "also serve the browser build's site (build-web/site) at /"},
    {"game-url", "ADDRESS", &BoardOptions::gameUrl, 0, 0,
     "the browser game's address, for the Watch links of the board's page at /board/ (https://…, or a path of "
     "this server); default: the site's / with --site, else none (Watch then downloads the replay)"},
    {"secret-file", "FILE", &BoardOptions::secretFile, 0, 0,
     "the key challenges are signed with, made on first start, readable by this user alone; every instance of one "
     "board needs the same"},
    {"verifier", "FILE", &BoardOptions::verifier, 0, 0, "the verifier program (default: mirukaro-board-verifier beside this one)"},
    {"verifiers", "N", &BoardOptions::verifiers, 1, 64, "verifier processes, each verifying one replay at a time"},
    {"sandbox", "KIND", &BoardOptions::sandbox, 0, 0,
     "auto (the strongest there is: bwrap, else seccomp, else resource limits alone, with a warning), bwrap "
     "(bubblewrap, seccomp and resource limits) or seccomp (seccomp and resource limits)"},
    {"verifier-memory-mib", "MIB", &BoardOptions::verifierMemoryMib, 32, 65536, "a verifier's address space"},
    {"verifier-cpu-seconds", "SECONDS", &BoardOptions::verifierCpuSeconds, 10, 1000000,
     "a verifier's CPU time over its life (it is replaced at half of it)"},
    {"verify-timeout", "SECONDS", &BoardOptions::verifyTimeout, 1, 3600,
     "a verification's time, beyond 0.5 ms for each pass the replay may have; a verifier that overruns is replaced"},
    {"verifier-messages", "yes|no", &BoardOptions::verifierMessages, 0, 0, "let the verifiers' own messages through to stderr"},
    {"database-threads", "N", &BoardOptions::databaseThreads, 1, 64, "threads (and connections) that read the database; as many more write it (one for SQLite), each committing "
     "the writes queued meanwhile together"},
    {"board-cache-ms", "MS", &BoardOptions::boardCacheMs, 0, 60000,
     "how long a board's first page is kept in memory before it is read again (0: never kept); an entry "
     "accepted or removed by this instance is on its boards at once, another instance's within this time"},
    {"challenge-lifetime", "SECONDS", &BoardOptions::challengeLifetime, 10, 86400,
     "how long after it is issued a challenge's attempt may start"},
    {"max-attempt", "SECONDS", &BoardOptions::maxAttempt, 60, 86400, "the longest attempt the board takes"},
    {"timing-slack", "SECONDS", &BoardOptions::timingSlack, 0, 600,
     "how much sooner than its own length after the challenge a replay may arrive"},
    {"header-timeout", "SECONDS", &BoardOptions::headerTimeout, 1, 3600, "time to send a request's headers"},
    {"body-timeout", "SECONDS", &BoardOptions::bodyTimeout, 1, 3600, "time to send a request's body"},
    {"idle-timeout", "SECONDS", &BoardOptions::idleTimeout, 1, 86400, "time a kept-alive connection may wait for its next request"},
    {"http-threads", "N", &BoardOptions::httpThreads, 0, 64,
     "threads that read and write the connections, each an event loop of many (0: as many as the machine has "
     "cores, at most 4); the API itself runs on one more"},
    {"max-connections", "N", &BoardOptions::maxConnections, 1, 1000000, "open connections at most"},
    {"max-connections-per-address", "N", &BoardOptions::maxConnectionsPerAddress, 1, 1000000,
     "open connections of one address at most"},
    {"challenges-per-minute", "N", &BoardOptions::challengesPerMinute, 0, 1000000,
     "challenges one address may ask for a minute (0: no limit)"},
    {"submissions-per-minute", "N", &BoardOptions::submissionsPerMinute, 0, 1000000,
     "submissions one address may send a minute (0: no limit)"},
    {"player-challenges-per-minute", "N", &BoardOptions::playerChallengesPerMinute, 0, 1000000,
     "challenges one player's token may ask for a minute (0: no limit)"},
    {"player-submissions-per-minute", "N", &BoardOptions::playerSubmissionsPerMinute, 0, 1000000,
     "submissions one player's token may send a minute (0: no limit)"},
    {"cors-origin", "ORIGIN", &BoardOptions::corsOrigins, 0, 0,
     "a page origin (https://example.org) that may use the API from a browser; * for any; may be repeated"},
    {"trusted-proxy", "ADDRESS", &BoardOptions::trustedProxies, 0, 0,
     "a proxy whose X-Forwarded-For names the client (for the limits per address); may be repeated"},
    {"log-level", "LEVEL", &BoardOptions::logLevel, 0, 0, "debug, info, warning or error"},
    {"test-clock-file", "FILE", &BoardOptions::testClockFile, 0, 0,
     "FOR TESTS ONLY: milliseconds read from FILE are added to the clock; needs MIRUKARO_BOARD_TEST_CLOCK=1"},
};

// Bounds the buffer that the whole config file is read into; a file of exactly this size is still
// taken.
constexpr size_t maxConfigBytes = 64 * 1024;

// Matches the exact name, case included. The pointer leads into the static table, so it stays
// valid and two of them can be compared to tell whether they mean the same setting.
const Setting *FindSetting(const std::string &name) {
    for (const Setting &setting : settings)
        if (name == setting.name) return &setting;
    return nullptr;
}

// Taking off \r as well lets a config file with CRLF line ends work, since getline removes only
// the \n.
std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    // With nothing but blanks, first is npos and substr would throw, so that case is answered with
    // an empty string.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Sets one setting from its text; a list takes each comma-separated item.
bool Apply(const Setting &setting, const std::string &value, BoardOptions &options, std::string &why) {
    // get_if gives null unless the variant holds that kind of member, so the two tests leave only
    // int for the std::get further down, which therefore cannot throw.
    if (auto text = std::get_if<std::string BoardOptions::*>(&setting.field)) {
        options.*(*text) = value;
        return true;
    }
    // Items are appended, never replaced, so repeated options or config lines add up. Blank items
    // are dropped: 'a, ,b' adds a and b.
    if (auto list = std::get_if<std::vector<std::string> BoardOptions::*>(&setting.field)) {
        std::stringstream items(value);
        std::string item;
        while (std::getline(items, item, ','))
            if (!Trim(item).empty()) (options.*(*list)).push_back(Trim(item));
        return true;
    }
    auto number = std::get<int BoardOptions::*>(setting.field);
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would make
    // a good number look bad.
    errno = 0;
    long parsed = std::strtol(value.c_str(), &end, 10);
    // An empty value needs its own test: strtol returns 0 with end at the terminator, which would
    // pass wherever 0 is in range. '10s' fails because end stops at the s, and for verifiers 64
    // passes while 65 does not. The range is compared as long, before anything is narrowed to int.
    if (value.empty() || *end != '\0' || errno != 0 || parsed < setting.low || parsed > setting.high) {
        why = std::string(setting.name) + " must be a whole number from " + std::to_string(setting.low) + " to " +
              std::to_string(setting.high) + ", not '" + value + "'";
        return false;
    }
    options.*number = static_cast<int>(parsed);
    return true;
}

// Settings are applied line by line, so those above a bad line have already changed options when
// this returns false.
bool ReadConfig(const std::string &path, BoardOptions &options, std::string &why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to; the file type is
    // checked next. O_CLOEXEC keeps the descriptor out of programs executed later.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    // Asks about the open descriptor and not the path, so the file checked is the one read. The
    // size is bounded before a buffer of that size is made.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(maxConfigBytes)) {
        why = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file of at most 64 KiB");
        if (fd >= 0) close(fd);
        return false;
    }
    std::string text(static_cast<size_t>(info.st_size), '\0');
    ssize_t got = read(fd, &text[0], text.size());
    close(fd);
    // A short read counts as a failure, so a cut-off config is not applied. An empty file reads 0
    // of 0 bytes and passes with no settings.
    if (got != static_cast<ssize_t>(text.size())) {
        why = path + ": cannot be read";
        return false;
    }
    std::stringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trim(line);
        // A # starts a comment only at the beginning of a line; after a value it is part of that
        // value.
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first equals sign, so a value may contain more of them, as a database URI
        // with ?sslmode=require does.
        size_t equals = line.find('=');
        const Setting *setting = equals == std::string::npos ? nullptr : FindSetting(Trim(line.substr(0, equals)));
        std::string where = path + ":" + std::to_string(number) + ": ";
        // Reached both for a line without an equals sign and for an unknown name. Options outside
        // the table, such as config or remove, are refused here too, so one config file cannot
        // name another.
        if (!setting) {
            why = where + "not a setting (NAME = VALUE, the names of --help)";
            return false;
        }
        if (!Apply(*setting, Trim(line.substr(equals + 1)), options, why)) {
            why = where + why;
            return false;
        }
    }
    return true;
}

// Takes a whole decimal number above zero: '12' passes, while '0', '-3', '12x' and an overflowing
// number fail. id is written even on failure, so only the result tells whether it may be used.
bool ParseId(const char *text, int64_t &id) {
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    id = value;
    return *text && *end == '\0' && errno == 0 && value > 0;
}

}  // namespace

// Checks the whole line even after --help or --version. When several actions are given, the last
// one stands.
bool ParseBoardCommandLine(int argc, char **argv, BoardOptions &options, BoardCommand &command, std::string &why) {
    // Values wait here until the config file has been read; applying them at once would let the
    // file overwrite them.
    std::vector<std::pair<const Setting *, std::string>> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Null at the last argument, which sends an option lacking its value to the error branch.
        // Otherwise the next argument is the value, even when it begins with a dash.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        const Setting *setting = arg.compare(0, 2, "--") == 0 ? FindSetting(arg.substr(2)) : nullptr;
        if (arg == "--help" || arg == "-h") {
            command.action = BoardCommand::SHOW_HELP;
        } else if (arg == "--version") {
            command.action = BoardCommand::SHOW_VERSION;
        } else if (arg == "--check-sandbox") {
            command.action = BoardCommand::CHECK_SANDBOX;
        } else if (arg == "--config" && value) {
            command.configFile = value;
            ++i;
        } else if (arg == "--remove" && value && ParseId(value, command.removeId)) {
            command.action = BoardCommand::REMOVE_ENTRY;
            ++i;
        } else if (arg == "--reason" && value) {
            command.reason = value;
            ++i;
        } else if (setting && value) {
            given.emplace_back(setting, value);
            ++i;
        } else {
            why = "bad argument '" + arg + "' (see --help)";
            return false;
        }
    }
    if (!command.configFile.empty() && !ReadConfig(command.configFile, options, why)) return false;
    // A list given on the command line stands instead of the config file's.
    std::vector<const Setting *> cleared;
    // Each list is emptied only at its first appearance here, so repeats still add up: with a and
    // b in the file, '--cors-origin c --cors-origin d' leaves c and d. Text and numbers need no
    // such step, since a later value simply replaces the earlier one.
    for (const auto &[setting, value] : given) {
        if (auto list = std::get_if<std::vector<std::string> BoardOptions::*>(&setting->field)) {
            bool first = true;
            for (const Setting *seen : cleared) first = first && seen != setting;
            if (first) {
                (options.*(*list)).clear();
                cleared.push_back(setting);
            }
        }
        if (!Apply(*setting, value, options, why)) return false;
    }
    if (command.action == BoardCommand::REMOVE_ENTRY && command.reason.empty()) command.reason = "removed by an operator";
    return true;
}

std::string BoardUsage() {
    // A fresh object, so the help shows the built-in defaults and not what a config file or option
    // has set.
    const BoardOptions defaults;
    std::string text =
        "usage: mirukaro-board [--config FILE] [--SETTING VALUE ...]\n"
        "       mirukaro-board [--config FILE] --remove ID [--reason TEXT]\n"
        "       mirukaro-board [--config FILE] --check-sandbox\n"
        "Serves Mirukaro's online board: JSON over HTTP under /api/v1/, each submitted replay played\n"
        "again by a sandboxed verifier before it is ranked. --remove takes an entry off the board\n"
        "(noted in the audit table); --check-sandbox starts a verifier as the server would and says\n"
        "what it was kept from. Each setting is also a line 'NAME = VALUE' of the config file:\n\n";
    for (const Setting &setting : settings) {
        std::string shown;
        // A list matches neither branch and leaves shown empty, as an empty text does, so no
        // brackets are printed for it. verifiers ends in [2].
        if (auto textField = std::get_if<std::string BoardOptions::*>(&setting.field)) shown = defaults.*(*textField);
        else if (auto number = std::get_if<int BoardOptions::*>(&setting.field)) shown = std::to_string(defaults.*(*number));
        text += "  --" + std::string(setting.name) + " " + setting.value + "\n      " + setting.help;
        text += shown.empty() ? "\n" : " [" + shown + "]\n";
    }
    return text;
}
