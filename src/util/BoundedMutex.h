#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Veltrano {

// A mutex that can be waited for with a bound (try_lock_for), built from a plain mutex and
// a condition variable: a standard timed mutex is taken with a timeout through a call that
// the thread checker does not see (it then reports false unlocks and races), and a lock it
// cannot see hides real races. Meets the standard's TimedLockable: use it with lock_guard
// and unique_lock. Not recursive.
class BoundedMutex {
public:
    BoundedMutex() = default;
    BoundedMutex(const BoundedMutex&) = delete;
    BoundedMutex& operator=(const BoundedMutex&) = delete;

    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_held) {
            return false;
        }
        m_held = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
        return try_lock_until(std::chrono::steady_clock::now() + wait);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_free.wait_until(guard, deadline, [this] { return !m_held; })) {
            return false;
        }
        m_held = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_held = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;  // guards m_held
    std::condition_variable m_free;
    bool m_held = false;
};

}  // namespace Veltrano
