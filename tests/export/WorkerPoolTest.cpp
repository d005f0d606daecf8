#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "export/WorkerPool.h"

namespace {

// Jobs that note how many of them run at once; with hold set, each waits (up to a few
// seconds) until `wanted` of them run side by side.
struct STOverlap {
    std::mutex mutex;
    std::condition_variable changed;
    int nRunning = 0;
    int nMost = 0;
    int nDone = 0;

    void Job(int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        ++nRunning;
        nMost = std::max(nMost, nRunning);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(wanted > 1 ? 5 : 0), [&] { return nMost >= wanted; });
        if (wanted <= 1) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            lock.lock();
        }
        --nRunning;
        ++nDone;
    }
};

}  // namespace

// A set kept across saves: lowered, the threads beyond the count take no job and every job
// still runs; raised, the waiting threads take jobs again, side by side.
TEST(ThreadSet, CountLoweredAndRaisedRunsEveryJob) {
    CThreadSet set;
    set.SetThreadCount(4);
    set.SetThreadCount(1);
    {
        STOverlap overlap;
        std::vector<std::future<void>> jobs;
        for (int i = 0; i < 40; ++i) jobs.push_back(set.Submit([&] { overlap.Job(1); }));
        for (auto& job : jobs) ASSERT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(overlap.nDone, 40);
        EXPECT_EQ(overlap.nMost, 1);
    }
    set.SetThreadCount(3);
    {
        STOverlap overlap;
        std::vector<std::future<void>> jobs;
        for (int i = 0; i < 3; ++i) jobs.push_back(set.Submit([&] { overlap.Job(3); }));
        for (auto& job : jobs) ASSERT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(overlap.nDone, 3);
        EXPECT_EQ(overlap.nMost, 3);
    }
    // Zero is taken as one: submitted jobs always find a thread.
    set.SetThreadCount(0);
    EXPECT_EQ(set.Submit([] { return 7; }).get(), 7);
}

// Two saves' pools on one set: each bounds its own results, and a pool of none submits nothing.
TEST(ThreadSet, PoolsShareTheThreadsButNotTheSlots) {
    CThreadSet set;
    CWorkerPool first(set, 2, 1);
    CWorkerPool second(set, 2, 1);
    EXPECT_TRUE(first.TryTakeSlot());
    EXPECT_FALSE(first.TryTakeSlot());
    EXPECT_TRUE(second.TryTakeSlot());
    first.GiveSlot();
    EXPECT_TRUE(first.TryTakeSlot());
    EXPECT_EQ(first.Submit([] { return 1; }).get() + second.Submit([] { return 2; }).get(), 3);
    EXPECT_EQ(CWorkerPool(set, 0, 1).GetThreadCount(), 0u);
}
