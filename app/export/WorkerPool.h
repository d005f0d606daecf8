#pragma once
// Threads that run submitted jobs in the order they came. The export writes the tables' data
// files on one set of them and converts chunks of a large table's rows on another, while the
// table's own thread writes the results in order. A job never waits for another job of its own
// set, so a set of any size makes progress.
//
// A set is started once and kept for the process: ending a thread takes from a tenth of a
// millisecond to several (its stack given back while the other threads still write), and a
// save that is stopped would wait for every one of them before it could return.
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

class CThreadSet {
public:
    CThreadSet() = default;
    // At the end of the process; every job has ended by then, the threads only wait.
    ~CThreadSet() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bClosing = true;
        }
        m_ready.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    CThreadSet(const CThreadSet&) = delete;
    CThreadSet& operator=(const CThreadSet&) = delete;

    // The threads that take jobs from now on (at least one): missing ones are started, those
    // beyond the count finish the job they hold and then wait until a later call asks for them.
    void SetThreadCount(size_t threads) {
        if (threads == 0) threads = 1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nActive = threads;
            while (m_threads.size() < threads) {
                const size_t index = m_threads.size();
                m_threads.emplace_back([this, index] { Run(index); });
            }
        }
        m_ready.notify_all();
    }

    template <class F>
    auto Submit(F job) -> std::future<decltype(job())> {
        using Result = decltype(job());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        bool idleThreads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.emplace_back([task] { (*task)(); });
            idleThreads = m_threads.size() > m_nActive;
        }
        // A thread beyond the count could take the only wake-up and go back to waiting.
        if (idleThreads) m_ready.notify_all();
        else m_ready.notify_one();
        return result;
    }

private:
    void Run(size_t index) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [&] { return m_bClosing || (index < m_nActive && !m_jobs.empty()); });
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
    size_t m_nActive = 0;
    std::vector<std::thread> m_threads;
};

// One save's converters: jobs go to a shared set of threads, and the results the save holds in
// memory at once are bounded by its own slots.
class CWorkerPool {
public:
    // threads: how many of the set's threads take jobs, none when 0 (the caller converts
    // everything itself and submits nothing); slots: how many results may wait at once, over
    // all who submit (see TakeSlot).
    CWorkerPool(CThreadSet& set, size_t threads, std::ptrdiff_t slots)
        : m_set(set), m_nThreads(threads), m_slots(slots) {
        if (threads > 0) m_set.SetThreadCount(threads);
    }
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    size_t GetThreadCount() const { return m_nThreads; }

    // A slot for one more result in memory, given back with GiveSlot once the result is used.
    // A submitter that holds results tries first and uses one of its own when none is free, so
    // no one waits for a slot that only it could give back.
    bool TryTakeSlot() { return m_slots.try_acquire(); }
    void TakeSlot() { m_slots.acquire(); }
    void GiveSlot() { m_slots.release(); }

    template <class F>
    auto Submit(F job) -> std::future<decltype(job())> {
        return m_set.Submit(std::move(job));
    }

private:
    CThreadSet& m_set;
    size_t m_nThreads;
    std::counting_semaphore<> m_slots;
};

// The chunks of one table in flight on a pool, their results used in the order the chunks
// were cut while the table's thread cuts the next ones.
template <class TResult>
class CChunkQueue {
public:
    explicit CChunkQueue(CWorkerPool& pool) : m_pool(pool) {}
    // The jobs refer to the frame of the thread that queued them: every one still in flight
    // is waited for.
    ~CChunkQueue() { Drop(); }
    CChunkQueue(const CChunkQueue&) = delete;
    CChunkQueue& operator=(const CChunkQueue&) = delete;

    bool IsEmpty() const { return m_pending.empty(); }

    // Queues job; while no slot is free, the oldest results are handed to use to make room.
    template <class F, class U>
    void Push(F job, U&& use) {
        while (!m_pool.TryTakeSlot()) {
            if (m_pending.empty()) {
                m_pool.TakeSlot();
                break;
            }
            UseFirst(use);
        }
        m_pending.push_back(m_pool.Submit(std::move(job)));
    }
    // Waits for the oldest result and hands it to use; its slot is free again by then.
    template <class U>
    void UseFirst(U&& use) {
        std::future<TResult> first = std::move(m_pending.front());
        m_pending.pop_front();
        TResult result;
        try {
            result = first.get();
        } catch (...) {
            m_pool.GiveSlot();
            throw;
        }
        m_pool.GiveSlot();
        use(std::move(result));
    }
    template <class U>
    void UseAll(U&& use) {
        while (!m_pending.empty()) UseFirst(use);
    }
    // Waits for the chunks in flight and drops their results, as after a stop or a failure.
    void Drop() {
        while (!m_pending.empty()) {
            m_pending.front().wait();
            m_pending.pop_front();
            m_pool.GiveSlot();
        }
    }

private:
    CWorkerPool& m_pool;
    std::deque<std::future<TResult>> m_pending;
};
