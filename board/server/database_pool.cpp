#include "database_pool.h"

#include "board_log.h"

DatabasePool::DatabasePool(std::string database, int threads, size_t maxQueued,
                           std::function<void(std::function<void()>)> post)
    : database_(std::move(database)), maxQueued_(maxQueued), post_(std::move(post)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

DatabasePool::~DatabasePool() { Stop(); }

bool DatabasePool::Queue(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || jobs_.size() >= maxQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

size_t DatabasePool::Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

void DatabasePool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

void DatabasePool::Serve() {
    std::unique_ptr<Store> store;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, with every queued job done
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!store) {
            try {
                store = std::make_unique<Store>(OpenSqlConnection(database_));
            } catch (const StoreError &error) {
                BoardLog(LOG_WARNING, "the database does not answer: %s", error.what());
                job(nullptr, &error);
                continue;
            }
        }
        job(store.get(), nullptr);
    }
}
