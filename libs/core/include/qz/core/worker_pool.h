#pragma once
// A fixed pool of worker threads for work that splits into independent pieces (bands of a frame, chunks of
// a saved entry). The calling thread works too, so a pool without workers runs everything in place, and a
// task that itself splits work on the same pool cannot deadlock: its caller finishes what no worker takes.

#include <cstddef>
#include <functional>
#include <memory>

namespace qz {

class WorkerPool {
public:
    // `workers` threads beside the caller; 0 runs every task on the calling thread.
    explicit WorkerPool(unsigned workers);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // The process's pool: one thread per hardware thread, the caller counted. Its workers start on first use.
    static WorkerPool& shared();

    // Threads that run tasks, the caller included (at least 1).
    unsigned concurrency() const;

    // Runs task(i) for every i < count and returns when all have finished, on the workers and the calling
    // thread in any order. The first exception a task throws is rethrown here once all tasks have ended.
    void for_each(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qz
