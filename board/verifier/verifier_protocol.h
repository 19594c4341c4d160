// What the board's server and its verifier processes say to each other over
// two pipes: the server writes jobs to the verifier's stdin, the verifier
// answers on its stdout. Every message is a 32-bit little-endian length and
// that many bytes; every number in them is little-endian. No game code here:
// both sides include this header, and only the verifier's main knows the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t verifierProtocolVersion = 1;
// A job's replay is at most this large (the server caps a request's body far
// lower); a message of more is a broken peer.
constexpr uint32_t maxVerifierMessageBytes = 2u << 20;
constexpr size_t maxVerifierWhyBytes = 240;

// Sent once, when the verifier is ready for its first job.
struct VerifierHello {
    uint32_t protocol = verifierProtocolVersion;
    uint32_t rulesVersion = 0;   // the game's rules, as a replay's header names them
    uint32_t formatVersion = 0;  // the replay file's format
    uint32_t difficultyCount = 0;
    std::vector<std::string> difficultyLabels;  // "Normal", ...: for messages
    uint32_t sandbox = 0;        // VerifierSandboxLayer bits the verifier put itself in
};

enum VerifierSandboxLayer : uint32_t {
    VERIFIER_RLIMITS = 1,   // address space, CPU, no files written, no descriptors opened
    VERIFIER_SECCOMP = 2,   // a system-call filter: nothing opened, no sockets, no processes
};

// One replay to verify, and what the server expects of its header. The
// verifier simulates it only when the header is as expected.
struct VerifierJob {
    uint32_t seed = 0;         // the challenge's seed; the replay must start there with none drawn
    int32_t difficulty = 0;    // the game's own index, 0-based
    int32_t minPasses = 1;     // the replay's passes must lie in [minPasses, maxPasses]
    int32_t maxPasses = 0;
    std::vector<uint8_t> replay;
};

enum VerifierOutcome : uint32_t {
    VERIFY_UNREADABLE = 1,  // not a sound replay of this game: why says why
    VERIFY_SKIPPED = 2,     // the header is not what the job expects: not simulated
    VERIFY_MATCHED = 3,     // simulated, and every check matched to the touch
    VERIFY_MISMATCHED = 4,  // a check failed at failedPass
    VERIFY_UNFINISHED = 5,  // the simulation ended without the replay's touch
    VERIFY_BAD_JOB = 6,     // the job message itself was malformed
};

struct VerifierResult {
    uint32_t outcome = VERIFY_BAD_JOB;
    // The replay's header, as decoded (all 0 when it was unreadable).
    int32_t headerDifficulty = 0;
    uint32_t headerSeed = 0;
    uint64_t headerDraws = 0;
    int32_t headerPasses = 0;
    // The simulation's own count and difficulty, for a matched replay: the score.
    int32_t frames = 0;
    int32_t difficulty = 0;
    int32_t failedPass = 0;
    uint64_t cpuMicroseconds = 0;  // the verifier's CPU time so far, all jobs together
    std::string why;
};

// The bytes of a message, without its length prefix.
std::vector<uint8_t> EncodeVerifierHello(const VerifierHello &hello);
std::vector<uint8_t> EncodeVerifierJob(const VerifierJob &job);
std::vector<uint8_t> EncodeVerifierResult(const VerifierResult &result);
// False for a message that is not one of its kind.
bool DecodeVerifierHello(const uint8_t *bytes, size_t size, VerifierHello &hello);
bool DecodeVerifierJob(const uint8_t *bytes, size_t size, VerifierJob &job);
bool DecodeVerifierResult(const uint8_t *bytes, size_t size, VerifierResult &result);

// A message with its length prefix, ready to write.
std::vector<uint8_t> FrameVerifierMessage(const std::vector<uint8_t> &message);
// The length a 4-byte prefix gives.
uint32_t VerifierMessageLength(const uint8_t prefix[4]);
