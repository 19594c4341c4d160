// The database's threads: SQLite's and libpq's calls block, so they run here,
// never on the event loop. Each thread has its own connection (a Store); a
// job runs on whichever is free, and its answer is handed back to the loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_store.h"

// A job's answer: its value, or the error it threw.
template <class T> struct StoreOutcome {
    std::optional<T> value;
    StoreErrorKind error = STORE_FAILED;
    std::string why;
};

class DatabasePool {
public:
    // post hands a function to the event loop. The connections are opened
    // by the threads themselves, and again after a failure.
    DatabasePool(std::string database, int threads, size_t maxQueued, std::function<void(std::function<void()>)> post);
    ~DatabasePool();

    // Runs work(store) on a database thread and done(outcome) on the loop.
    // False, with nothing run, when the queue is full. work must own what it
    // uses and must not hold anything of the loop's.
    template <class T>
    bool Run(std::function<T(Store &)> work, std::function<void(StoreOutcome<T>)> done) {
        return Queue([work = std::move(work), done = std::move(done), this](Store *store, const StoreError *failure) mutable {
            StoreOutcome<T> outcome;
            if (failure) {
                outcome.error = failure->kind;
                outcome.why = failure->what();
            } else {
                try {
                    outcome.value = work(*store);
                } catch (const StoreError &error) {
                    outcome.error = error.kind;
                    outcome.why = error.what();
                } catch (const std::exception &error) {
                    outcome.why = error.what();
                }
            }
            post_([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
        });
    }

    size_t Queued();
    void Stop();

private:
    using Job = std::function<void(Store *, const StoreError *)>;
    bool Queue(Job job);
    void Serve();

    std::string database_;
    size_t maxQueued_;
    std::function<void(std::function<void()>)> post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
