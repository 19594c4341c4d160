// mirukaro-board's settings: one table (board_options.cpp), each setting a
// command-line option --NAME VALUE and a line NAME = VALUE of the file that
// --config names; the command line wins. The defaults are the members'
// initial values here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoardOptions {
    std::string listen = "127.0.0.1:8080";
    std::string database = "sqlite:board.sqlite";
    std::string site;
    std::string gameUrl;   // empty: the site's / when there is one, else none
    std::string secretFile = "board.secret";
    std::string verifier;  // empty: mirukaro-board-verifier beside mirukaro-board
    int verifiers = 2;
    std::string sandbox = "auto";
    int verifierMemoryMib = 256;
    int verifierCpuSeconds = 3600;
    int verifyTimeout = 10;
    std::string verifierMessages = "no";
    int databaseThreads = 2;
    int boardCacheMs = 1000;
    int challengeLifetime = 600;
    int maxAttempt = 3 * 3600;
    int timingSlack = 3;
    int headerTimeout = 10;
    int bodyTimeout = 10;
    int idleTimeout = 60;
    int httpThreads = 0;  // 0: the machine's cores, at most 4
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32;
    int challengesPerMinute = 30;
    int submissionsPerMinute = 12;
    int playerChallengesPerMinute = 30;
    int playerSubmissionsPerMinute = 6;
    std::vector<std::string> corsOrigins;
    std::vector<std::string> trustedProxies;
    std::string logLevel = "info";
    std::string testClockFile;
};

// What the command line asks for besides the settings.
struct BoardCommand {
    enum Action { RUN_SERVER, SHOW_HELP, SHOW_VERSION, CHECK_SANDBOX, REMOVE_ENTRY } action = RUN_SERVER;
    std::string configFile;
    int64_t removeId = 0;
    std::string reason;
};

// Reads the command line and the config file it names; false with the
// reason (a bad option or line) in why.
bool ParseBoardCommandLine(int argc, char **argv, BoardOptions &options, BoardCommand &command, std::string &why);
// --help's text.
std::string BoardUsage();
