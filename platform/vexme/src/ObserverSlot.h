// Holds one observer pointer. Calls through it count as in flight; replacing the observer
// waits until no call on the old one runs (unless the replacing thread is itself inside a
// callback, which would wait for itself).
#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

namespace VexME {
namespace detail {

// Depth of observer callbacks running on this thread.
inline int& CallbackDepth() {
    thread_local int depth = 0;
    return depth;
}

template <class T>
class ObserverSlot {
public:
    void set(T* observer) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_observer = observer;
        if (CallbackDepth() == 0) {
            m_done.wait(lock, [this] { return m_inFlight == 0; });
        }
    }

    // Calls f(observer) when one is set; exceptions from the observer are contained.
    template <class F>
    bool call(F&& f) {
        T* observer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            observer = m_observer;
            if (!observer) return false;
            ++m_inFlight;
        }
        ++CallbackDepth();
        try {
            f(*observer);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vexme: observer threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "vexme: observer threw\n");
        }
        --CallbackDepth();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_inFlight;
        }
        m_done.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    T* m_observer = nullptr;
    int m_inFlight = 0;
};

}  // namespace detail
}  // namespace VexME
