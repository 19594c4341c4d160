/*
 * Keeps a set of verifier processes running and hands them jobs over pipes, one at a time to each,
 * from a first-in first-out queue. ChooseSandbox finds by probing the command prefix they are
 * started with; the pool is built with that choice and starts nothing before Start. From then on
 * the work is done in handlers of one Asio loop, without locks, so the pool's methods belong on
 * that loop's thread. A process says hello, becomes idle and gets jobs through Dispatch and Send;
 * on a fault, Fail answers the job it held and has it replaced. A generation number tells handlers
 * of a former process from current ones.
 */
#include "verifier_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "board_log.h"

namespace asio = boost::asio;

namespace {

// Counts from the start of the process to its accepted hello; a verifier that is silent longer is
// failed and tried again after a pause.
constexpr auto helloTimeout = std::chrono::seconds(10);
constexpr auto probeTimeoutMs = 10000;
constexpr auto firstRespawnDelay = std::chrono::milliseconds(100);
constexpr auto lastRespawnDelay = std::chrono::seconds(30);
// A verifier is replaced after so many jobs, whatever its CPU time.
constexpr uint64_t jobsPerVerifier = 100000;

// Plain numbers without a destructor: whoever receives a Child must close both descriptors and
// wait for the pid, or they leak and the process stays a zombie.
struct Child {
    pid_t pid = -1;
    int toChild = -1;    // its stdin
    int fromChild = -1;  // its stdout
};

// Starts argv with pipes for stdin and stdout, nothing else open, the
// default signal handling and no environment.
bool SpawnChild(const std::vector<std::string> &argv, bool keepStderr, Child &child, std::string &why) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of any other process started meanwhile. A stray copy of a
    // write end would keep the reader from ever seeing the end of the stream.
    if (pipe2(in, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies at 0 and 1 without close-on-exec, so these two survive the exec while
    // the originals do not.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!keepStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // The attributes copy the set, so the same variable serves twice: empty as the signal mask,
    // then filled with the signals to reset. An ignored signal would otherwise stay ignored across
    // the exec.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> args;
    // posix_spawn wants char * but does not write through it; the pointers are good as long as
    // argv is.
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    char *environment[] = {nullptr};
    // args[0] must be a path, since posix_spawn, unlike posix_spawnp, does not search PATH. The
    // error number is returned, not left in errno.
    int failed = posix_spawn(&child.pid, args[0], &actions, &attributes, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copies of these ends. If the parent kept out[1], reading out[0] would
    // never reach the end after the child has gone.
    close(in[0]);
    close(out[1]);
    if (failed) {
        why = argv[0] + ": " + std::strerror(failed);
        close(in[1]);
        close(out[0]);
        return false;
    }
    child.toChild = in[1];
    child.fromChild = out[0];
    return true;
}

std::vector<std::string> VerifierCommand(const SandboxChoice &sandbox, const VerifierPoolOptions &options) {
    // With an empty prefix the verifier is started directly; otherwise the prefix is the sandbox
    // program with its options, and the verifier and its limits follow as the command to run
    // inside.
    std::vector<std::string> command = sandbox.prefix;
    command.push_back(options.verifierPath);
    command.insert(command.end(), {"--memory-mib", std::to_string(options.memoryMib), "--cpu-seconds",
                                   std::to_string(options.cpuSeconds)});
    return command;
}

// Runs the verifier's --probe in a sandbox: its report, and whether every
// forbidden thing was refused.
bool Probe(const SandboxChoice &sandbox, const VerifierPoolOptions &options, std::string &report) {
    std::vector<std::string> command = VerifierCommand(sandbox, options);
    command.push_back("--probe");
    Child child;
    // On failure report receives the reason for the failed start, so the caller can show it in the
    // same way as a probe's own words.
    if (!SpawnChild(command, false, child, report)) return false;
    close(child.toChild);
    report.clear();
    // One deadline for the whole probe, not for each read: a child that trickles out bytes cannot
    // stretch the ten seconds. The call blocks its thread meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(probeTimeoutMs);
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        struct pollfd wait = {child.fromChild, POLLIN, 0};
        // A timeout and a failed poll end alike: the child is killed, so it did not exit by itself
        // and the probe returns false.
        if (left <= 0 || poll(&wait, 1, left) <= 0) {
            kill(child.pid, SIGKILL);
            report += "(no answer)";
            break;
        }
        char buffer[4096];
        ssize_t got = read(child.fromChild, buffer, sizeof buffer);
        // Zero is the end of the child's output. The size is tested before the append, so the
        // report stops growing once it has passed 65536 bytes, by one buffer at most.
        if (got <= 0 || report.size() > 65536) break;
        report.append(buffer, static_cast<size_t>(got));
    }
    close(child.fromChild);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A sandbox that could not be made (bubblewrap refused) says so only on
    // stderr: the log at least says that it ended.
    if (report.empty())
        report = WIFEXITED(status) ? "it ended with status " + std::to_string(WEXITSTATUS(status)) + " before answering"
                                   : "it was ended by signal " + std::to_string(WTERMSIG(status)) + " before answering";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FindProgram(const char *name) {
    const char *path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon count as a last, empty entry, which means the current folder.
    // For "/usr/local/bin:/usr/bin" the first colon is at 14, so "/usr/local/bin/" plus the name
    // is tried, then the search goes on from 15. An empty result means not found.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// bubblewrap: new user, PID, IPC, UTS, cgroup and network namespaces (no
// network at all), and a root of nothing but the system's libraries and the
// verifier itself, read-only.
std::vector<std::string> BubblewrapPrefix(const std::string &bwrap, const std::string &verifier) {
    std::vector<std::string> prefix = {bwrap, "--unshare-all", "--die-with-parent", "--new-session", "--clearenv",
                                       "--cap-drop", "ALL", "--ro-bind", "/usr", "/usr"};
    for (const char *folder : {"/lib", "/lib64", "/lib32", "/libx32"}) {
        struct stat info;
        // lstat, not stat, so that a link is seen as a link. Where /lib is only a link into /usr,
        // the same link is made inside the sandbox; a real folder is bound read-only, and one that
        // does not exist is passed over.
        if (lstat(folder, &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // readlink writes no terminator, so the string is built from the returned length.
            ssize_t length = readlink(folder, target, sizeof target - 1);
            if (length <= 0) continue;
            prefix.insert(prefix.end(), {"--symlink", std::string(target, static_cast<size_t>(length)), folder});
        } else if (S_ISDIR(info.st_mode)) {
            prefix.insert(prefix.end(), {"--ro-bind", folder, folder});
        }
    }
    // A verifier below /usr is already visible through the bind of /usr; any other place needs a
    // bind of its own.
    if (verifier.compare(0, 5, "/usr/") != 0) prefix.insert(prefix.end(), {"--ro-bind", verifier, verifier});
    // The "--" ends bubblewrap's options and must stay last, because VerifierCommand appends the
    // verifier's command straight after it.
    prefix.insert(prefix.end(), {"--chdir", "/", "--"});
    return prefix;
}

}  // namespace

bool ChooseSandbox(const VerifierPoolOptions &options, SandboxChoice &choice, std::string &why) {
    const std::string &mode = options.sandbox;
    if (mode != "auto" && mode != "bwrap" && mode != "seccomp") {
        why = "the sandbox must be auto, bwrap or seccomp";
        return false;
    }
    // Collects why bubblewrap could not be used, each reason ending in "; ". It becomes part of
    // the error or of the description of the plain sandbox chosen instead.
    std::string failures;
    if (mode == "auto" || mode == "bwrap") {
        std::string bwrap = FindProgram("bwrap");
        SandboxChoice wrapped;
        if (bwrap.empty()) {
            failures += "bubblewrap: bwrap is not installed; ";
        } else {
            // A sandbox is taken only after a trial: the probe must exit with 0 and its report
            // must begin with the 16 characters "rlimits, seccomp". choice is written only on
            // success.
            wrapped.prefix = BubblewrapPrefix(bwrap, options.verifierPath);
            if (Probe(wrapped, options, wrapped.probeReport) &&
                wrapped.probeReport.compare(0, 16, "rlimits, seccomp") == 0) {
                wrapped.description = "bubblewrap (no files but the system's libraries, read-only; no network; "
                                      "its own user, PID and IPC namespaces) with rlimits and seccomp";
                choice = wrapped;
                return true;
            }
            // Only the first line of the report is kept; without a line break, find gives npos and
            // substr takes it all.
            failures += "bubblewrap: " + wrapped.probeReport.substr(0, wrapped.probeReport.find('\n')) + "; ";
        }
        if (mode == "bwrap") {
            why = "the bwrap sandbox cannot be had here: " + failures;
            return false;
        }
    }
    SandboxChoice plain;
    bool refused = Probe(plain, options, plain.probeReport);
    bool filtered = plain.probeReport.compare(0, 16, "rlimits, seccomp") == 0;
    if (refused && filtered) {
        // The last two characters cut off are the "; " after the last reason. In mode seccomp
        // bubblewrap was not tried, so there is nothing to put in brackets.
        plain.description = "seccomp (no file or socket opened, no process started) with rlimits" +
                            (failures.empty() ? std::string() : " (" + failures.substr(0, failures.size() - 2) + ")");
        choice = plain;
        return true;
    }
    // Where the kernel has no seccomp, auto goes on with the limits alone, and says so.
    if (mode == "auto" && plain.probeReport.compare(0, 7, "rlimits") == 0) {
        plain.description = "rlimits alone (" + plain.probeReport.substr(0, plain.probeReport.find('\n')) +
                            "): the verifiers are not kept from files or the network";
        choice = plain;
        return true;
    }
    why = "the verifier did not start in a sandbox: " + failures +
          plain.probeReport.substr(0, plain.probeReport.find('\n'));
    return false;
}

struct VerifierPool::Impl {
    struct Waiting {
        VerifierJob job;
        std::function<void(VerifyAnswer)> done;
    };

    // A worker goes from DEAD to STARTING in Spawn, to IDLE at an accepted hello, and between IDLE
    // and BUSY with each job. Close brings it back to DEAD from any state.
    enum State { WORKER_DEAD, WORKER_STARTING, WORKER_IDLE, WORKER_BUSY };

    // A slot for one process after another: the slot, its index and its timers stay, while pid,
    // descriptors and generation change with each process.
    struct Worker {
        explicit Worker(asio::io_context &loop) : toVerifier(loop), fromVerifier(loop), timer(loop), restart(loop) {}
        int index = 0;
        uint64_t generation = 0;  // a new one for each process, so that late handlers of an old one do nothing
        State state = WORKER_DEAD;
        pid_t pid = -1;
        asio::posix::stream_descriptor toVerifier, fromVerifier;
        // timer limits the wait for the hello and then for each answer; restart runs the pause
        // before a new start, when there is no process.
        asio::steady_timer timer, restart;
        // Asio does not copy the buffers it is given, so the bytes of a running read or write live
        // here and not in a local variable.
        std::vector<uint8_t> outgoing, incoming;
        uint8_t prefix[4] = {};
        // The callback of the job in hand, empty when there is none; Fail uses that to know
        // whether someone waits for an answer.
        std::function<void(VerifyAnswer)> done;
        bool overran = false;
        uint64_t jobs = 0;
        std::chrono::steady_clock::duration respawnDelay = firstRespawnDelay;
    };

    Impl(asio::io_context &loop, VerifierPoolOptions options, SandboxChoice sandbox)
        : loop(loop), options(std::move(options)), sandbox(std::move(sandbox)), children(loop, SIGCHLD) {}

    asio::io_context &loop;
    VerifierPoolOptions options;
    SandboxChoice sandbox;
    asio::signal_set children;
    // Held by pointer because handlers keep a reference to their Worker: Start adds workers after
    // earlier ones have begun reading, and a growing vector of plain Workers would move them.
    std::vector<std::unique_ptr<Worker>> workers;
    std::deque<Waiting> queue;
    bool haveHello = false;
    VerifierHello hello;
    bool stopping = false;

    void WatchChildren() {
        // A signal wait serves once, so it is armed again at the end. Several children that end
        // together may raise a single SIGCHLD, hence the look at every worker. The cancel in Stop
        // arrives as an error and ends the chain.
        children.async_wait([this](const boost::system::error_code &error, int) {
            if (error) return;
            // An idle verifier has no read waiting to see it end: this does.
            for (auto &worker : workers)
                if (Reap(*worker, false) && worker->state != WORKER_DEAD) Fail(*worker, "ended");
            WatchChildren();
        });
    }

    // Collects a verifier that has ended (waiting for it when told to);
    // true when it had.
    bool Reap(Worker &worker, bool wait) {
        // Guards waitpid as well: a pid of -1 would make it collect any child of the process, and
        // its status would be lost to its owner.
        if (worker.pid <= 0) return false;
        int status = 0;
        pid_t got;
        while ((got = waitpid(worker.pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (got != worker.pid) return false;
        // bubblewrap ends with 128 + N when the verifier inside it died of signal N.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        // Behind bubblewrap a code of 139 is read as signal 11 (139 - 128); without a prefix 139
        // stays an exit code. SIGKILL is not logged, since the pool itself ends verifiers with it.
        int killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : !sandbox.prefix.empty() && code > 128 ? code - 128 : 0;
        if (killedBy != 0 && killedBy != SIGKILL)
            BoardLog(LOG_WARNING, "verifier %d (pid %d) died of signal %d", worker.index, worker.pid, killedBy);
        else if (killedBy == 0 && code != 0)
            BoardLog(LOG_WARNING, "verifier %d (pid %d) exited with %d", worker.index, worker.pid, code);
        worker.pid = -1;
        return true;
    }

    void Spawn(Worker &worker) {
        if (stopping) return;
        Child child;
        std::string why;
        ++worker.generation;
        if (!SpawnChild(VerifierCommand(sandbox, options), options.verifierStderr, child, why)) {
            BoardLog(LOG_ERROR, "verifier %d cannot start: %s", worker.index, why.c_str());
            Respawn(worker);
            return;
        }
        worker.pid = child.pid;
        // The descriptors belong to the Asio objects from here on, and Close closes them.
        worker.toVerifier.assign(child.toChild);
        worker.fromVerifier.assign(child.fromChild);
        worker.state = WORKER_STARTING;
        worker.jobs = 0;
        BoardLog(LOG_INFO, "verifier %d started, pid %d", worker.index, worker.pid);
        // Copied into the handler. If this process is replaced before the timer's handler runs,
        // the worker's number has moved on and the handler does nothing to the successor.
        uint64_t generation = worker.generation;
        worker.timer.expires_after(helloTimeout);
        worker.timer.async_wait([this, &worker, generation](const boost::system::error_code &error) {
            if (!error && worker.generation == generation && worker.state == WORKER_STARTING)
                Fail(worker, "did not start in time");
        });
        ReadMessage(worker, [this, &worker](const std::vector<uint8_t> &message) {
            VerifierHello said;
            if (!DecodeVerifierHello(message.data(), message.size(), said) || said.protocol != verifierProtocolVersion) {
                Fail(worker, "said something else than hello");
                return;
            }
            // The first hello sets the rules for the life of the pool. A later verifier must match
            // its rulesVersion and difficultyCount, so that answers do not depend on which process
            // gave them.
            if (!haveHello) {
                hello = said;
                haveHello = true;
            } else if (said.rulesVersion != hello.rulesVersion || said.difficultyCount != hello.difficultyCount) {
                Fail(worker, "plays other rules than the first verifier");
                return;
            }
            worker.timer.cancel();
            worker.state = WORKER_IDLE;
            // Only an accepted hello ends the growing of the pause; a process that starts but dies
            // before it keeps the longer delay.
            worker.respawnDelay = firstRespawnDelay;
            Dispatch();
        });
    }

    // Starts a new verifier after a pause that grows while they keep failing.
    void Respawn(Worker &worker) {
        if (stopping) return;
        worker.restart.expires_after(worker.respawnDelay);
        // The pause is doubled for the next time, after this one was set: 100 ms, 200, 400 and so
        // on to 25.6 s, then 30 s from there on.
        worker.respawnDelay = std::min<std::chrono::steady_clock::duration>(worker.respawnDelay * 2, lastRespawnDelay);
        worker.restart.async_wait([this, &worker](const boost::system::error_code &error) {
            if (!error) Spawn(worker);
        });
    }

    void Close(Worker &worker) {
        boost::system::error_code ignored;
        // Cancelled waits and reads still call their handlers, later, with an error. The
        // generation raised below is what makes those handlers return without touching the next
        // process.
        worker.timer.cancel();
        worker.toVerifier.close(ignored);
        worker.fromVerifier.close(ignored);
        worker.state = WORKER_DEAD;
        ++worker.generation;
    }

    // Kills a verifier that failed, answers its job with the fault and starts another.
    void Fail(Worker &worker, const std::string &how) {
        // One death can be noticed by the read, the write and SIGCHLD; the first to come does the
        // work, and the others find the worker dead or of another generation.
        if (worker.state == WORKER_DEAD) return;
        BoardLog(LOG_WARNING, "verifier %d (pid %d) %s; replaced", worker.index, worker.pid, how.c_str());
        if (worker.pid > 0) kill(worker.pid, SIGKILL);
        // Remembered before Close sets the state to DEAD.
        bool wasStarting = worker.state == WORKER_STARTING;
        Close(worker);
        // Waits without WNOHANG, which is short because SIGKILL was just sent. If the process had
        // already died by itself, its own status is collected and logged.
        Reap(worker, true);
        if (worker.done) {
            VerifyAnswer answer;
            answer.fault = "the verifier " + how;
            // Taken out of the worker before the call. The callback may call Verify, and by then
            // the worker is dead, so Dispatch passes it over.
            auto done = std::move(worker.done);
            worker.done = nullptr;
            done(answer);
        }
        // A process that fails before its hello would probably fail again at once, so it gets the
        // growing pause; one that had been working is replaced without delay.
        if (wasStarting) {
            Respawn(worker);
        } else {
            worker.respawnDelay = firstRespawnDelay;
            Spawn(worker);
        }
        Dispatch();
    }

    // Replaces a verifier that did its share: its stdin closed, it ends by itself.
    void Retire(Worker &worker) {
        BoardLog(LOG_DEBUG, "verifier %d (pid %d) retired after %llu jobs", worker.index, worker.pid,
                 static_cast<unsigned long long>(worker.jobs));
        Close(worker);
        // The pid leaves the worker, so that SIGCHLD handling no longer sees this process and its
        // planned end is not taken for a fault. The slot is free for Spawn.
        pid_t pid = worker.pid;
        worker.pid = -1;
        // It is given a moment to end, then killed; collected either way.
        auto timer = std::make_shared<asio::steady_timer>(loop, std::chrono::seconds(2));
        // The handler holds the shared pointer to its own timer, which keeps the timer alive until
        // it has run. waitpid returns 0 only if the process still runs; if it has ended, that same
        // call collects it.
        timer->async_wait([timer, pid](const boost::system::error_code &) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        });
        Spawn(worker);
    }

    template <class Handler> void ReadMessage(Worker &worker, Handler handler) {
        // Reads one message, a prefix of 4 bytes and then as many bytes as it announces, and
        // passes it to the handler. Any failure goes to Fail, so a handler sees only whole
        // messages.
        uint64_t generation = worker.generation;
        asio::async_read(worker.fromVerifier, asio::buffer(worker.prefix),
                         [this, &worker, generation, handler](const boost::system::error_code &error, size_t) {
                             if (worker.generation != generation) return;
                             if (error) {
                                 Fail(worker, worker.overran ? "took too long" : "stopped");
                                 return;
                             }
                             uint32_t length = VerifierMessageLength(worker.prefix);
                             // Tested before the resize, so that a broken prefix cannot make the
                             // pool allocate gigabytes; a message of exactly the maximum is
                             // accepted.
                             if (length > maxVerifierMessageBytes) {
                                 Fail(worker, "sent a message too large");
                                 return;
                             }
                             worker.incoming.resize(length);
                             asio::async_read(worker.fromVerifier, asio::buffer(worker.incoming),
                                              [this, &worker, generation, handler](const boost::system::error_code &error, size_t) {
                                                  if (worker.generation != generation) return;
                                                  if (error) {
                                                      Fail(worker, worker.overran ? "took too long" : "stopped");
                                                      return;
                                                  }
                                                  handler(worker.incoming);
                                              });
                         });
    }

    void Dispatch() {
        for (auto &worker : workers) {
            // One pass gives each idle worker at most one job: with three jobs waiting and two
            // workers idle, two are sent and the third waits for the next call. Therefore Dispatch
            // must be called whenever a job is queued or a worker becomes idle.
            if (queue.empty()) return;
            if (worker->state != WORKER_IDLE) continue;
            Waiting waiting = std::move(queue.front());
            queue.pop_front();
            Send(*worker, std::move(waiting));
        }
    }

    void Send(Worker &worker, Waiting waiting) {
        // The worker must be idle. It is marked busy before anything is started, so that no second
        // job reaches it.
        worker.state = WORKER_BUSY;
        worker.done = std::move(waiting.done);
        worker.overran = false;
        worker.outgoing = FrameVerifierMessage(EncodeVerifierJob(waiting.job));
        uint64_t generation = worker.generation;
        // The allowance grows with the job: with timeoutSeconds 5, maxPasses 3000 and
        // minPassesPerSecond 2000 it is 5 s + 1500 ms = 6.5 s. The product is made in 64 bits so
        // that it does not overflow, and minPassesPerSecond must not be 0.
        auto timeout = std::chrono::seconds(options.timeoutSeconds) +
                       std::chrono::milliseconds(int64_t(waiting.job.maxPasses) * 1000 / options.minPassesPerSecond);
        worker.timer.expires_after(timeout);
        worker.timer.async_wait([this, &worker, generation](const boost::system::error_code &error) {
            if (error || worker.generation != generation || worker.state != WORKER_BUSY) return;
            worker.overran = true;
            Fail(worker, "took too long");
        });
        asio::async_write(worker.toVerifier, asio::buffer(worker.outgoing),
                          [this, &worker, generation](const boost::system::error_code &error, size_t) {
                              if (worker.generation == generation && error) Fail(worker, "stopped");
                          });
        ReadMessage(worker, [this, &worker](const std::vector<uint8_t> &message) {
            VerifyAnswer answer;
            if (!DecodeVerifierResult(message.data(), message.size(), answer.result)) {
                Fail(worker, "gave an answer that makes no sense");
                return;
            }
            worker.timer.cancel();
            answer.answered = true;
            ++worker.jobs;
            // The worker is put in order before the callback runs: the callback may call Verify,
            // which may give this worker its next job at once.
            auto done = std::move(worker.done);
            worker.done = nullptr;
            worker.state = WORKER_IDLE;
            // Retirement comes before done for the same reason: a job sent from within done would
            // otherwise be lost with the closed pipes. With cpuSeconds 60 the limit is 30:
            // 29999999 microseconds divide to 29 and the verifier stays, 30000000 retire it.
            if (answer.result.cpuMicroseconds / 1000000 >= options.cpuSeconds / 2 || worker.jobs >= jobsPerVerifier)
                Retire(worker);
            done(answer);
            Dispatch();
        });
    }
};

VerifierPool::VerifierPool(asio::io_context &loop, VerifierPoolOptions options, SandboxChoice sandbox)
    : impl_(std::make_unique<Impl>(loop, std::move(options), std::move(sandbox))) {}

// Stopping is repeated here for an owner that did not call Stop; after an earlier Stop it does
// nothing.
VerifierPool::~VerifierPool() { Stop(); }

void VerifierPool::Start() {
    // Armed before the first process starts, so that the end of even the earliest one is noticed.
    // Start is meant to be called once, since each call adds options.workers more.
    impl_->WatchChildren();
    for (int i = 0; i < impl_->options.workers; ++i) {
        impl_->workers.push_back(std::make_unique<Impl::Worker>(impl_->loop));
        impl_->workers.back()->index = i + 1;
        impl_->Spawn(*impl_->workers.back());
    }
}

bool VerifierPool::Verify(VerifierJob job, std::function<void(VerifyAnswer)> done) {
    // On false the job is dropped and done is not called. Only waiting jobs count, not those being
    // worked on: with maxQueued 2 and two waiting, the third is refused. After true, done comes
    // later from the loop, not from within this call.
    if (impl_->stopping || impl_->queue.size() >= impl_->options.maxQueued) return false;
    impl_->queue.push_back(Impl::Waiting{std::move(job), std::move(done)});
    impl_->Dispatch();
    return true;
}

// Null until the first verifier was accepted. The pointer leads into the pool and must not outlive
// it; what it shows stays the same when verifiers are replaced.
const VerifierHello *VerifierPool::Hello() const { return impl_->haveHello ? &impl_->hello : nullptr; }

// Counts the workers past their hello, busy ones included, so it tells how many are in service and
// not how many are free.
int VerifierPool::Ready() const {
    int ready = 0;
    for (const auto &worker : impl_->workers)
        ready += worker->state == Impl::WORKER_IDLE || worker->state == Impl::WORKER_BUSY;
    return ready;
}

void VerifierPool::Stop() {
    if (!impl_ || impl_->stopping) return;
    // Set first: Spawn and Respawn return at once when they see it, so a restart handler already
    // on its way starts no new process, and Verify refuses jobs.
    impl_->stopping = true;
    boost::system::error_code ignored;
    impl_->children.cancel(ignored);
    for (auto &worker : impl_->workers) {
        worker->restart.cancel();
        // The kill must come before Reap, which waits for the end of the process. A worker between
        // two processes has pid -1 and is neither killed nor waited for.
        if (worker->pid > 0) kill(worker->pid, SIGKILL);
        impl_->Close(*worker);
        impl_->Reap(*worker, true);
    }
}
