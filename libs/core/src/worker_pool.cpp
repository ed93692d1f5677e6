#include "qz/core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qz {

namespace {

// One `for_each` call. Tasks are claimed by index, so whoever is free takes the next one; the batch is
// shared because a worker may still look at it after its last task has been claimed.
struct Batch {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;  // guards `error` and the wait for `done`
    std::condition_variable finished;
    std::exception_ptr error;

    // Runs claimed tasks until none is left to claim.
    void work() {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                (*task)(i);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
            }
            if (done.fetch_add(1) + 1 == count) {
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    }
};

}  // namespace

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Batch>> queue;  // batches that may still have unclaimed tasks
    bool stopping = false;
    std::vector<std::thread> threads;

    void drop(const std::shared_ptr<Batch>& batch) {
        std::lock_guard lock(mutex);
        auto it = std::find(queue.begin(), queue.end(), batch);
        if (it != queue.end()) queue.erase(it);
    }

    void run_worker() {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) return;
                batch = queue.front();
            }
            batch->work();
            drop(batch);
        }
    }
};

WorkerPool::WorkerPool(unsigned workers) : impl_(std::make_unique<Impl>()) {
    impl_->threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            impl_->threads.emplace_back([impl = impl_.get()] { impl->run_worker(); });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the callers do the rest
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (std::thread& t : impl_->threads) t.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::max(1u, std::thread::hardware_concurrency()) - 1);
    return pool;
}

unsigned WorkerPool::concurrency() const { return static_cast<unsigned>(impl_->threads.size()) + 1; }

void WorkerPool::for_each(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (count == 1 || impl_->threads.empty()) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->task = &task;
    batch->count = count;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queue.push_back(batch);
    }
    if (count - 1 >= impl_->threads.size()) impl_->wake.notify_all();
    else
        for (std::size_t i = 1; i < count; ++i) impl_->wake.notify_one();
    batch->work();
    impl_->drop(batch);
    {
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done.load() == count; });
    }
    if (batch->error) std::rethrow_exception(batch->error);
}

}  // namespace qz
