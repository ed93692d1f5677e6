/*
 * Checks that for_each of a worker pool runs each index once, uses the calling thread along with
 * the workers, and returns after the tasks have ended. Counters are atomic because tasks on
 * several threads change them.
 */
#include "qz/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryTaskOnce) {
    for (unsigned workers : {0u, 1u, 4u}) {
        qz::WorkerPool pool(workers);
        EXPECT_EQ(pool.concurrency(), workers + 1);
        for (std::size_t count : {0u, 1u, 2u, 1000u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << count << " tasks");
            std::vector<std::atomic<int>> runs(count);
            pool.for_each(count, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << i;
        }
    }
    EXPECT_GE(qz::WorkerPool::shared().concurrency(), 1u);
}

TEST(WorkerPool, TasksRunOnTheWorkersToo) {
    qz::WorkerPool pool(3);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, waiting{0};
    // Each task waits until all four threads hold one, so the caller alone cannot finish them.
    pool.for_each(4, [&](std::size_t) {
        ++waiting;
        while (waiting < 4) std::this_thread::yield();
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    EXPECT_EQ(elsewhere, 3);
}

TEST(WorkerPool, NestedWorkOnTheSamePoolFinishes) {
    qz::WorkerPool pool(2);
    std::atomic<int> inner{0};
    // Eight outer tasks on three threads each wait for an inner loop, so a waiting thread must
    // help with the work or the pool would lock up.
    pool.for_each(8, [&](std::size_t) { pool.for_each(50, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner, 400);
}

TEST(WorkerPool, FirstExceptionComesBackAfterEveryTaskEnded) {
    qz::WorkerPool pool(3);
    std::atomic<int> ended{0};
    try {
        // Ten tasks throw (3, 13, up to 93). Which comes first depends on timing, so just the
        // start of the message is checked.
        pool.for_each(100, [&](std::size_t i) {
            ++ended;
            if (i % 10 == 3) throw std::runtime_error("task " + std::to_string(i));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 5), "task ");
    }
    // An exception does not cancel the tasks still to run.
    EXPECT_EQ(ended, 100);
    // The pool still works afterwards.
    std::atomic<int> again{0};
    pool.for_each(10, [&](std::size_t) { ++again; });
    EXPECT_EQ(again, 10);
}

}  // namespace
