// The database's threads: SQLite's and libpq's calls block, so they run here,
// never on the event loop. Each thread has its own connection (a Store).
// Reads run on whichever reading thread is free; writes on the writing
// threads (one for SQLite, which has one writer at a time), each of which
// takes the writes queued meanwhile into one transaction and commits them
// together: one flush to the disk for many submissions. When one of them
// fails, the batch is rolled back and each is run again alone. An answer is
// handed back to the loop only once its transaction has committed.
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
    DatabasePool(std::string database, int readers, int writers, size_t maxQueued,
                 std::function<void(std::function<void()>)> post);
    ~DatabasePool();

    // Runs work(store) on a reading thread and done(outcome) on the loop.
    // False, with nothing run, when the queue is full. work must own what it
    // uses and must not hold anything of the loop's.
    template <class T> bool Run(std::function<T(Store &)> work, std::function<void(StoreOutcome<T>)> done) {
        return Queue(reads_, [work = std::move(work), done = std::move(done), this](Store *store, const StoreError *failure) {
            auto outcome = std::make_shared<StoreOutcome<T>>();
            if (failure) Fail(*outcome, *failure);
            else Attempt(*outcome, work, *store);
            Answer(done, outcome);
        });
    }

    // The same for work that writes: it is committed with the other writes
    // queued beside it, and done is called after the commit (with the
    // commit's failure, if it failed).
    template <class T> bool Write(std::function<T(Store &)> work, std::function<void(StoreOutcome<T>)> done) {
        auto outcome = std::make_shared<StoreOutcome<T>>();
        WriteJob job;
        job.run = [work = std::move(work), outcome](Store &store) { outcome->value = work(store); };
        job.finish = [done = std::move(done), outcome, this](const StoreError *failure) {
            // Nothing of a transaction that did not commit stands.
            if (failure) Fail(*outcome, *failure);
            Answer(done, outcome);
        };
        return QueueWrite(std::move(job));
    }

    size_t Queued();
    void Stop();

private:
    using Job = std::function<void(Store *, const StoreError *)>;
    struct WriteJob {
        std::function<void(Store &)> run;                 // in a batch's transaction; throws StoreError
        std::function<void(const StoreError *)> finish;   // after its commit (or failure)
    };

    template <class T> static void Fail(StoreOutcome<T> &outcome, const StoreError &failure) {
        outcome.value.reset();
        outcome.error = failure.kind;
        outcome.why = failure.what();
    }
    template <class T, class Work> static void Attempt(StoreOutcome<T> &outcome, const Work &work, Store &store) {
        try {
            outcome.value = work(store);
        } catch (const StoreError &error) {
            Fail(outcome, error);
        } catch (const std::exception &error) {
            outcome.why = error.what();
        }
    }
    template <class T, class Done> void Answer(const Done &done, std::shared_ptr<StoreOutcome<T>> outcome) {
        post_([done, outcome]() { done(std::move(*outcome)); });
    }

    bool Queue(std::deque<Job> &queue, Job job);
    bool QueueWrite(WriteJob job);
    void Serve();
    void ServeWrites();

    std::string database_;
    size_t maxQueued_;
    std::function<void(std::function<void()>)> post_;
    std::mutex mutex_;
    std::condition_variable wake_, wakeWriter_;
    std::deque<Job> reads_;
    std::deque<WriteJob> writes_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
