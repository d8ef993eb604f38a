// Holds one observer pointer. Calls through it count as in flight; replacing the observer
// waits until no call through this slot runs on another thread (the replacing thread may be
// inside one of this slot's callbacks itself, which would wait for itself).
#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace VexME {
namespace detail {

template <class T>
class ObserverSlot {
public:
    void set(T* observer) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_observer = observer;
        const auto self = std::this_thread::get_id();
        m_done.wait(lock, [&] { return m_running.size() == m_running.count(self); });
    }

    // Calls f(observer) when one is set; exceptions from the observer are contained.
    template <class F>
    bool call(F&& f) {
        T* observer;
        std::multiset<std::thread::id>::iterator running;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            observer = m_observer;
            if (!observer) return false;
            running = m_running.insert(std::this_thread::get_id());
        }
        try {
            f(*observer);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vexme: observer threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "vexme: observer threw\n");
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running.erase(running);
        }
        m_done.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    T* m_observer = nullptr;
    std::multiset<std::thread::id> m_running;  // threads inside a call, once per call
};

}  // namespace detail
}  // namespace VexME
