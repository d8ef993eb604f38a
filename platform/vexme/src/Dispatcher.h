// The engine's own threads: a queue of timed tasks run by one thread (callbacks keep their
// order) or by several (callbacks may overlap, as they can in a real engine).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace VexME {
namespace detail {

class Dispatcher {
public:
    using Task = std::function<void()>;

    Dispatcher() = default;
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Starts `threads` threads (stopping the current ones first; queued tasks stay).
    void start(int threads);
    // Stops and joins the threads; queued tasks are dropped when `drop` is set. Called from
    // one of the threads' own tasks, that thread is joined by a later stop.
    void stop(bool drop);
    // Runs task on an engine thread after delayMs. Background tasks (periodic simulation)
    // do not count for waitIdle.
    void post(Task task, int delayMs = 0, bool background = false);
    bool waitIdle(int timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        uint64_t seq;
        bool background;
        mutable Task task;
        bool operator<(const Item& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };

    void run();
    // Whether the calling thread was stopped from its own task (under m_mutex).
    bool retired() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::multiset<Item> m_queue;
    std::vector<std::thread> m_threads;
    // Threads stopped from one of their own tasks (a thread cannot join itself): joined
    // by the next stop from any other thread, at the latest by the destructor's.
    std::vector<std::thread> m_retired;
    uint64_t m_seq = 0;
    int m_foreground = 0;  // queued or running foreground tasks
    bool m_stopping = false;
};

}  // namespace detail
}  // namespace VexME
