/*
 * Runs blocking database work on threads of its own, fed by one queue of reads and one of writes
 * under a single mutex. Reading threads take one job at a time; writing threads take up to
 * maxBatch jobs and run them in one transaction. Connecting and running jobs happen outside the
 * lock, so callers can go on queueing meanwhile. Stop lets the threads empty both queues before it
 * joins them.
 */
#include "database_pool.h"

#include "board_log.h"

namespace {

// The most writes one transaction takes.
constexpr size_t maxBatch = 64;

}  // namespace

// The threads start in the body, when the mutex, the queues and the other members are constructed.
// post_ is called from these threads, so it must allow that.
DatabasePool::DatabasePool(std::string database, int readers, int writers, size_t maxQueued,
                           std::function<void(std::function<void()>)> post)
    : database_(std::move(database)), maxQueued_(maxQueued), post_(std::move(post)) {
    for (int i = 0; i < readers; ++i) threads_.emplace_back([this] { Serve(); });
    for (int i = 0; i < writers; ++i) threads_.emplace_back([this] { ServeWrites(); });
}

// Destroying a std::thread that is still joinable would end the program.
DatabasePool::~DatabasePool() { Stop(); }

bool DatabasePool::Queue(std::deque<Job> &queue, Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The cap covers both queues together, so a crowd of waiting reads also turns writes away.
        if (stopping_ || reads_.size() + writes_.size() >= maxQueued_) return false;
        queue.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

// Writers wait on a condition variable of their own; with a shared one, notify_one could wake a
// reader and leave the write lying.
bool DatabasePool::QueueWrite(WriteJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || reads_.size() + writes_.size() >= maxQueued_) return false;
        writes_.push_back(std::move(job));
    }
    wakeWriter_.notify_one();
    return true;
}

size_t DatabasePool::Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_.size() + writes_.size();
}

// stopping_ is set under the lock, so a thread between its test and its sleep cannot miss the
// wake-up. A second call finds no threads left and does nothing more. It must not be called from a
// pool thread, which would then join itself.
void DatabasePool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    wakeWriter_.notify_all();
    for (std::thread &thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

// A connection of the thread's own, made when it has none (at first, and
// after the database failed); null, with the reason, when it cannot be made.
static std::unique_ptr<Store> Connect(const std::string &database, std::unique_ptr<StoreError> &failure) {
    try {
        return std::make_unique<Store>(OpenSqlConnection(database));
    } catch (const StoreError &error) {
        BoardLog(LOG_WARNING, "the database does not answer: %s", error.what());
        failure = std::make_unique<StoreError>(error);
        return nullptr;
    }
}

void DatabasePool::Serve() {
    std::unique_ptr<Store> store;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !reads_.empty(); });
            if (reads_.empty()) return;  // stopping, with every queued job done
            job = std::move(reads_.front());
            reads_.pop_front();
        }
        std::unique_ptr<StoreError> failure;
        // Gives either a store or a failure, and the job gets both pointers. A failed attempt is
        // repeated for the next job.
        if (!store) store = Connect(database_, failure);
        job(store.get(), failure.get());
    }
}

void DatabasePool::ServeWrites() {
    std::unique_ptr<Store> store;
    for (;;) {
        std::vector<WriteJob> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wakeWriter_.wait(lock, [this] { return stopping_ || !writes_.empty(); });
            if (writes_.empty()) return;
            // With one writer and 150 writes waiting, the batches are 64, 64 and 22.
            while (!writes_.empty() && batch.size() < maxBatch) {
                batch.push_back(std::move(writes_.front()));
                writes_.pop_front();
            }
        }
        std::unique_ptr<StoreError> failure;
        if (!store) store = Connect(database_, failure);
        if (!store) {
            for (WriteJob &job : batch) job.finish(failure.get());
            continue;
        }
        try {
            store->InBatch([&] {
                for (WriteJob &job : batch) job.run(*store);
            });
            // Success is reported only after InBatch has returned for the whole batch, since a
            // later job's failure undoes the earlier ones too.
            for (WriteJob &job : batch) job.finish(nullptr);
        } catch (const StoreError &error) {
            // A batch of one has already run alone, so its error is final.
            if (batch.size() == 1) {
                batch[0].finish(&error);
                continue;
            }
            // Which of them failed, and whether alone too: each again in a
            // transaction of its own.
            for (WriteJob &job : batch) {
                // Here run is called a second time for a job, so it must bear repeating; its new
                // value replaces the one from the batch that failed.
                try {
                    store->InBatch([&] { job.run(*store); });
                    job.finish(nullptr);
                } catch (const StoreError &alone) {
                    job.finish(&alone);
                }
            }
        }
    }
}
