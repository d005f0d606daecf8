#pragma once
// A fixed set of threads that run submitted jobs in the order they came. The export converts
// chunks of a large table's rows on it while the table's own thread writes the results in
// order. A job never waits for another job, so a pool of any size makes progress.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    // slots: how many results may wait at once, over all who submit (see TakeSlot).
    CWorkerPool(size_t threads, std::ptrdiff_t slots) : m_slots(slots) {
        for (size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
    }
    ~CWorkerPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bClosing = true;
        }
        m_ready.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    size_t GetThreadCount() const { return m_threads.size(); }

    // A slot for one more result in memory, given back with GiveSlot once the result is used.
    // A submitter that holds results tries first and uses one of its own when none is free, so
    // no one waits for a slot that only it could give back.
    bool TryTakeSlot() { return m_slots.try_acquire(); }
    void TakeSlot() { m_slots.acquire(); }
    void GiveSlot() { m_slots.release(); }

    template <class F>
    auto Submit(F job) -> std::future<decltype(job())> {
        using Result = decltype(job());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.emplace_back([task] { (*task)(); });
        }
        m_ready.notify_one();
        return result;
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_bClosing || !m_jobs.empty(); });
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_bClosing = false;
    std::counting_semaphore<> m_slots;
    std::vector<std::thread> m_threads;
};
