#include "Dispatcher.h"

#include <cstdio>
#include <exception>

namespace VexME {
namespace detail {

Dispatcher::~Dispatcher() {
    stop(true);
    // Left only when the dispatcher is destroyed from one of its own tasks: that thread
    // cannot be joined, and touches nothing of it once its task has returned.
    for (auto& t : m_retired) t.detach();
}

void Dispatcher::start(int threads) {
    stop(false);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

void Dispatcher::stop(bool drop) {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
        for (auto& t : m_retired) {
            threads.push_back(std::move(t));
        }
        m_retired.clear();
    }
    m_wake.notify_all();
    std::vector<std::thread> self;
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id()) {
            self.push_back(std::move(t));  // stopped from one of its own tasks
        } else {
            t.join();
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& t : self) {
        m_retired.push_back(std::move(t));
    }
    if (drop) {
        m_queue.clear();
        m_foreground = 0;
    }
    m_idle.notify_all();
}

void Dispatcher::post(Task task, int delayMs, bool background) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.insert(Item{Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs), m_seq++,
                            background, std::move(task)});
        if (!background) ++m_foreground;
    }
    m_wake.notify_one();
}

bool Dispatcher::retired() const {
    for (const auto& t : m_retired) {
        if (t.get_id() == std::this_thread::get_id()) return true;
    }
    return false;
}

bool Dispatcher::waitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_foreground == 0 || m_threads.empty(); });
}

void Dispatcher::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stopping || retired()) return;
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_queue.begin();
        if (first->due > Clock::now()) {
            // A copy: the wait reads the time again after waking, when another dispatch
            // thread may have run and erased that task.
            const Clock::time_point due = first->due;
            m_wake.wait_until(lock, due);
            continue;
        }
        Task task = std::move(first->task);
        bool background = first->background;
        m_queue.erase(first);
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vexme: engine task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "vexme: engine task failed\n");
        }
        task = nullptr;  // captured state goes before the task counts as done
        lock.lock();
        if (!background && --m_foreground == 0) m_idle.notify_all();
    }
}

}  // namespace detail
}  // namespace VexME
