// The verifier processes: a few long-lived mirukaro-board-verifier processes,
// each in the strongest sandbox the system allows, fed one replay at a time
// over pipes from the event loop. A verifier that crashes, stops answering
// or overruns its job's time is killed and replaced; its job is answered
// with a fault, and the server goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "verifier_protocol.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

struct VerifierPoolOptions {
    std::string verifierPath;
    int workers = 2;
    std::string sandbox = "auto";  // auto (the strongest there is), bwrap or seccomp
    uint64_t memoryMib = 256;
    uint64_t cpuSeconds = 3600;    // a verifier's CPU over its life; it is replaced before half of it
    int timeoutSeconds = 10;       // a job's time, beyond minPassesPerSecond for its passes
    int minPassesPerSecond = 2000;
    size_t maxQueued = 100;
    bool verifierStderr = false;   // let the verifiers' own messages through (debugging)
};

// How a verifier is started: the command before its own (bubblewrap's), and
// what is in force, in words, for the log.
struct SandboxChoice {
    std::vector<std::string> prefix;
    std::string description;
    std::string probeReport;  // what the verifier's --probe said
};

// Starts the verifier with --probe in each sandbox the option allows, the
// strongest first, and takes the first in which every probe was refused.
// False, with the reason, when the one asked for cannot be had.
bool ChooseSandbox(const VerifierPoolOptions &options, SandboxChoice &choice, std::string &why);

struct VerifyAnswer {
    bool answered = false;  // false: the verifier failed (fault says how); no fault of the replay's
    VerifierResult result;
    std::string fault;
};

class VerifierPool {
public:
    VerifierPool(boost::asio::io_context &loop, VerifierPoolOptions options, SandboxChoice sandbox);
    ~VerifierPool();
    void Start();
    // Queues a job; done is called on the loop. False when the queue is full.
    bool Verify(VerifierJob job, std::function<void(VerifyAnswer)> done);
    // What the verifiers said on starting (the game's rules and
    // difficulties); null until the first one is ready.
    const VerifierHello *Hello() const;
    int Ready() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
