// mirukaro-board: Mirukaro's online board. Starts the verifiers in their
// sandbox, opens (or makes) the database and the secret, and serves the API
// and the site on one event loop until SIGTERM or SIGINT, after which it
// answers the submissions it has taken and ends.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <thread>

#include "board_api.h"
#include "board_clock.h"
#include "board_log.h"
#include "board_options.h"
#include "board_store.h"
#include "challenges.h"
#include "database_pool.h"
#include "http_server.h"
#include "site_files.h"
#include "verifier_pool.h"

namespace asio = boost::asio;

namespace {

constexpr auto sweepPeriod = std::chrono::seconds(60);
constexpr auto purgePeriod = std::chrono::minutes(10);
constexpr auto drainLimit = std::chrono::seconds(20);
// Used challenges are kept past their expiry for longer than any attempt
// may last (a day of play), so that a purged one can never be used again.
constexpr int64_t usedChallengeKeepMs = 25ll * 3600 * 1000;
// Descriptors kept for everything but connections: the database, the
// verifiers' pipes, the site's files.
constexpr int reservedDescriptors = 128;
constexpr size_t maxDatabaseQueue = 1000;
// More threads for the connections gain little beyond this (docs/performance.md).
constexpr unsigned maxAutomaticHttpThreads = 4;

// Cuts the program's own path after its last slash: /opt/b/mirukaro-board gives
// /opt/b/mirukaro-board-verifier.
std::string VerifierBeside() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the length it returns.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "mirukaro-board-verifier";
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "mirukaro-board-verifier";
}

// As many descriptors as the system lets this user have: thousands of
// connections each take one.
int RaiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    limit.rlim_cur = limit.rlim_max;
    // Raising the soft limit up to the hard one needs no privilege. The limit is read back
    // afterwards, so the result is what is in force even if this call failed.
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    // The limit can be larger than an int holds, RLIM_INFINITY included; it then counts as
    // INT_MAX.
    return limit.rlim_cur > INT_MAX ? INT_MAX : static_cast<int>(limit.rlim_cur);
}

// CheckSandbox and Serve both take their pool options from here, so the check probes with the
// settings the server would run with.
VerifierPoolOptions PoolOptions(const BoardOptions &options) {
    VerifierPoolOptions pool;
    pool.verifierPath = options.verifier.empty() ? VerifierBeside() : options.verifier;
    pool.workers = options.verifiers;
    pool.sandbox = options.sandbox;
    pool.memoryMib = static_cast<uint64_t>(options.verifierMemoryMib);
    pool.cpuSeconds = static_cast<uint64_t>(options.verifierCpuSeconds);
    pool.timeoutSeconds = options.verifyTimeout;
    pool.verifierStderr = options.verifierMessages == "yes";
    return pool;
}

// A connection of the main thread's own, for start-up and the operators' commands.
std::unique_ptr<Store> OpenStore(const BoardOptions &options) {
    auto store = std::make_unique<Store>(OpenSqlConnection(options.database));
    // Runs before the store is handed out, so that no caller works on a schema that is still to be
    // migrated.
    store->Migrate();
    return store;
}

// Makes the same choice of sandbox as Serve, but prints it with its probe report and starts no
// verifiers.
int CheckSandbox(const BoardOptions &options) {
    SandboxChoice choice;
    std::string why;
    if (!ChooseSandbox(PoolOptions(options), choice, why)) {
        std::fprintf(stderr, "mirukaro-board: %s\n", why.c_str());
        return 1;
    }
    std::printf("sandbox: %s\n%s", choice.description.c_str(), choice.probeReport.c_str());
    return 0;
}

// An id without an entry comes back as an empty optional and ends with status 1, so a script can
// tell a mistyped id from a removal.
int RemoveEntry(const BoardOptions &options, const BoardCommand &command) {
    std::optional<RemovedEntry> removed = OpenStore(options)->RemoveEntry(command.removeId, command.reason, BoardNow());
    if (!removed) {
        std::fprintf(stderr, "mirukaro-board: there is no entry %lld\n", static_cast<long long>(command.removeId));
        return 1;
    }
    std::printf("removed entry %lld (difficulty %d, %d passes, %s); noted in the audit table\n",
                static_cast<long long>(removed->id), removed->difficulty, removed->frames, removed->name.c_str());
    return 0;
}

// Whatever can keep the server from starting is tried before the loop runs, and a failure returns
// 1. The order of the locals matters: they are destroyed in reverse, so the loop outlives the
// pools, the server and the timers that refer to it, and the api outlives the server whose handler
// calls it.
int Serve(const BoardOptions &options) {
    BoardSecret secret;
    std::string why;
    if (!LoadOrCreateSecret(options.secretFile, secret, why)) {
        BoardLog(LOG_ERROR, "the secret: %s", why.c_str());
        return 1;
    }
    // This store is a temporary: its connection is gone by the end of the condition, before the
    // database pool is made.
    if (!OpenStore(options)->CheckSecretFingerprint(SecretFingerprint(secret))) {
        BoardLog(LOG_ERROR, "%s holds another secret than the one this board was started with: every instance of "
                            "one board needs the same secret file", options.secretFile.c_str());
        return 1;
    }
    BoardLog(LOG_INFO, "database: %s", DescribeDatabase(options.database).c_str());
    if (geteuid() == 0) BoardLog(LOG_WARNING, "running as root: a user of its own is safer");

    VerifierPoolOptions poolOptions = PoolOptions(options);
    SandboxChoice sandbox;
    if (!ChooseSandbox(poolOptions, sandbox, why)) {
        BoardLog(LOG_ERROR, "%s", why.c_str());
        return 1;
    }
    // A description that starts with "rlimits" is logged as a warning, so it still shows when
    // log-level is warning.
    BoardLog(sandbox.description.compare(0, 7, "rlimits") == 0 ? LOG_WARNING : LOG_INFO, "verifiers: %d, sandbox: %s",
             poolOptions.workers, sandbox.description.c_str());

    // The hint of 1 tells asio that a single thread runs this loop; that is the main thread, in
    // loop.run() below.
    asio::io_context loop(1);
    // SQLite has one writer at a time; PostgreSQL as many as read.
    int writers = options.database.compare(0, 7, "sqlite:") == 0 ? 1 : options.databaseThreads;
    // The last argument is how the pool's threads hand work back: posted to the loop, it runs
    // there in turn with the api's other work, not on a database thread.
    DatabasePool database(options.database, options.databaseThreads, writers, maxDatabaseQueue,
                          [&loop](std::function<void()> work) { asio::post(loop, std::move(work)); });
    VerifierPool verifiers(loop, poolOptions, sandbox);
    SiteFiles site;
    if (!options.site.empty() && !site.Open(options.site, why)) {
        BoardLog(LOG_ERROR, "the site: %s", why.c_str());
        return 1;
    }
    BoardApi api(options, secret, database, verifiers, site.IsOpen() ? &site : nullptr);

    HttpServerOptions http;
    http.listen = options.listen;
    http.headerTimeout = options.headerTimeout;
    http.bodyTimeout = options.bodyTimeout;
    http.idleTimeout = options.idleTimeout;
    // Without a set number, one thread per core, from 1 to 4: 2 cores give 2, 16 give 4, and an
    // unknown count, reported as 0, gives 1.
    http.threads = options.httpThreads > 0
                       ? options.httpThreads
                       : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, maxAutomaticHttpThreads));
    // With a descriptor limit of 4096, at most 3968 connections are taken, however many the
    // options allow.
    http.maxConnections = std::min(options.maxConnections, RaiseDescriptorLimit() - reservedDescriptors);
    http.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    http.trustedProxies = options.trustedProxies;
    HttpServer server(loop, http, [&api](HttpRequest &&request, HttpResponder respond) {
        api.Handle(std::move(request), std::move(respond));
    });
    if (!server.Listen(why)) {
        BoardLog(LOG_ERROR, "%s", why.c_str());
        return 1;
    }
    // Comes after Listen, so that an address already in use ends the start-up before any verifier
    // is started.
    verifiers.Start();
    BoardLog(LOG_INFO, "listening on %s (at most %d connections)%s%s", server.Address().c_str(), http.maxConnections,
             site.IsOpen() ? ", the site from " : "", site.IsOpen() ? options.site.c_str() : "");

    asio::steady_timer sweep(loop), purge(loop), drain(loop);
    // Each run arms the timer again, so the function has to refer to itself: it is a named
    // std::function captured by reference, which holds because it lives until Serve returns, after
    // the loop has ended.
    std::function<void()> sweepLater = [&] {
        sweep.expires_after(sweepPeriod);
        sweep.async_wait([&](const boost::system::error_code &error) {
            // Cancelling the timer at shutdown arrives here as an error; returning without a new
            // wait ends the chain.
            if (error) return;
            api.Sweep(BoardNow());
            sweepLater();
        });
    };
    std::function<void()> purgeLater = [&] {
        purge.expires_after(purgePeriod);
        purge.async_wait([&](const boost::system::error_code &error) {
            if (error) return;
            int64_t before = BoardNow() - usedChallengeKeepMs;
            // The purge runs on a database thread, so the cutoff is captured by value: the handler
            // that computed it has returned by then.
            database.Write<int64_t>([before](Store &store) { return store.PurgeChallenges(before); },
                                  [](StoreOutcome<int64_t> outcome) {
                                      if (outcome.value && *outcome.value > 0)
                                          BoardLog(LOG_DEBUG, "forgot %lld used challenges", static_cast<long long>(*outcome.value));
                                  });
            // Armed without waiting for the purge's outcome, so a failed purge is simply followed
            // by the next one ten minutes later.
            purgeLater();
        });
    };
    sweepLater();
    purgeLater();

    // On SIGTERM or SIGINT: no new connections; the submissions taken are
    // answered (for up to 20 s), then the loop ends.
    asio::signal_set stops(loop, SIGTERM, SIGINT);
    auto drainStart = std::chrono::steady_clock::now();
    // Looks every 50 ms whether the work is done: with nothing in flight or queued the first call
    // stops the loop at once, and a submission that ends after 120 ms is noticed at about 150.
    // Queued database work counts too, since a write may outlast the submissions.
    std::function<void()> drainLater = [&] {
        if ((api.SubmissionsInFlight() == 0 && database.Queued() == 0) ||
            std::chrono::steady_clock::now() - drainStart > drainLimit) {
            loop.stop();
            return;
        }
        drain.expires_after(std::chrono::milliseconds(50));
        drain.async_wait([&](const boost::system::error_code &error) {
            if (!error) drainLater();
        });
    };
    stops.async_wait([&](const boost::system::error_code &error, int signal) {
        if (error) return;
        BoardLog(LOG_INFO, "signal %d: finishing the submissions taken, then ending", signal);
        server.StopAccepting();
        sweep.cancel();
        purge.cancel();
        // The 20 seconds count from the signal, not from the start of the server, so this must be
        // set before the first drainLater().
        drainStart = std::chrono::steady_clock::now();
        drainLater();
    });

    loop.run();
    // The loop no longer runs here, so callbacks posted to it from now on are not called.
    verifiers.Stop();
    database.Stop();
    BoardLog(LOG_INFO, "ended");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Writing to a pipe or socket whose other end has closed then fails with EPIPE instead of
    // ending the whole process.
    signal(SIGPIPE, SIG_IGN);
    // The database, its journal and the secret hold players' data: this user's alone.
    umask(077);
    BoardOptions options;
    BoardCommand command;
    std::string why;
    // Mistakes in the options return 2, failures while running return 1.
    if (!ParseBoardCommandLine(argc, argv, options, command, why)) {
        std::fprintf(stderr, "mirukaro-board: %s\n", why.c_str());
        return 2;
    }
    if (command.action == BoardCommand::SHOW_HELP) {
        std::fputs(BoardUsage().c_str(), stdout);
        return 0;
    }
    if (command.action == BoardCommand::SHOW_VERSION) {
        std::printf("mirukaro-board %s\n", MIRUKARO_VERSION);
        return 0;
    }
    // Checked after help and version, which therefore work whatever the other settings hold.
    LogLevel level;
    if (!ParseLogLevel(options.logLevel.c_str(), level)) {
        std::fprintf(stderr, "mirukaro-board: log-level must be debug, info, warning or error\n");
        return 2;
    }
    SetBoardLogLevel(level);
    // Must come before the commands below, since RemoveEntry and Serve both read BoardNow().
    if (!options.testClockFile.empty() && !UseTestClock(options.testClockFile, why)) {
        std::fprintf(stderr, "mirukaro-board: %s\n", why.c_str());
        return 2;
    }
    if (!BoardWebPage::ValidGameAddress(options.gameUrl)) {
        std::fprintf(stderr, "mirukaro-board: game-url must be an http or https address, or a path of this server\n");
        return 2;
    }
    if (options.verifierMessages != "yes" && options.verifierMessages != "no") {
        std::fprintf(stderr, "mirukaro-board: verifier-messages must be yes or no\n");
        return 2;
    }
    // OpenStore is called outside the pool's threads, so its StoreError surfaces here, for
    // RemoveEntry as for Serve, and becomes a logged line and status 1.
    try {
        switch (command.action) {
        case BoardCommand::CHECK_SANDBOX: return CheckSandbox(options);
        case BoardCommand::REMOVE_ENTRY: return RemoveEntry(options, command);
        default: return Serve(options);
        }
    } catch (const StoreError &error) {
        BoardLog(LOG_ERROR, "the database: %s", error.what());
        return 1;
    }
}
