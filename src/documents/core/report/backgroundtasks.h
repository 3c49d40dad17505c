#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Work handed to other threads while the caller goes on, its results taken back by index. A task
// not yet started when its result is wanted is run by the caller itself: nothing waits for a busy
// thread, and with no threads at all everything runs in the caller, in order.
template<typename T>
class BackgroundTasks
{
public:
    explicit BackgroundTasks(int threads) : m_threadCount(threads) {}
    ~BackgroundTasks()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_changed.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    BackgroundTasks(const BackgroundTasks &) = delete;
    BackgroundTasks &operator=(const BackgroundTasks &) = delete;

    // The index its result is taken by.
    int add(std::function<T()> task)
    {
        const std::lock_guard lock(m_mutex);
        while (int(m_threads.size()) < m_threadCount) // started by the first task
            m_threads.emplace_back([this] { work(); });
        m_slots.push_back({std::move(task), {}, Slot::Queued});
        m_queue.push_back(int(m_slots.size()) - 1);
        m_changed.notify_all();
        return int(m_slots.size()) - 1;
    }

    bool isDone(int index)
    {
        const std::lock_guard lock(m_mutex);
        return m_slots[size_t(index)].state == Slot::Done;
    }

    // The result, kept for whoever asks again.
    T result(int index)
    {
        std::unique_lock lock(m_mutex);
        finish(lock, index);
        return m_slots[size_t(index)].result;
    }

    // The result, handed over: asked once.
    T take(int index)
    {
        std::unique_lock lock(m_mutex);
        finish(lock, index);
        return std::move(m_slots[size_t(index)].result);
    }

private:
    struct Slot
    {
        std::function<T()> task;
        T result;
        enum State { Queued, Running, Done } state = Queued;
    };

    void finish(std::unique_lock<std::mutex> &lock, int index)
    {
        if (m_slots[size_t(index)].state == Slot::Queued) {
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), index));
            run(lock, index);
        }
        m_changed.wait(lock, [&] { return m_slots[size_t(index)].state == Slot::Done; });
    }

    // With the lock held on entry and on return; the task itself runs without it.
    void run(std::unique_lock<std::mutex> &lock, int index)
    {
        Slot &slot = m_slots[size_t(index)]; // a deque's elements stay where they are
        slot.state = Slot::Running;
        std::function<T()> task = std::move(slot.task);
        slot.task = nullptr;
        lock.unlock();
        T result = task();
        task = nullptr; // what it holds goes before the lock is taken again
        lock.lock();
        slot.result = std::move(result);
        slot.state = Slot::Done;
        m_changed.notify_all();
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            const int index = m_queue.front();
            m_queue.pop_front();
            run(lock, index);
        }
    }

    const int m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots; // in place while slots are added
    std::deque<int> m_queue;  // not yet started
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: joined before the rest goes
};
