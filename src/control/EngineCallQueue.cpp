/*
 * Runs functions one after another on a single worker thread, which the first queued call starts.
 * Enqueue fills m_calls and Run empties it, both under m_mutex. Once the queue is closed, or when
 * the caller is the worker itself, Enqueue refuses and Post and Call run the function on the
 * calling thread instead.
 */
#include "control/EngineCallQueue.h"

#include <exception>
#include <future>
#include <memory>

#include <wx/log.h>

namespace Veltrano {
namespace Fenwyr {

EngineCallQueue::EngineCallQueue(std::string what) : m_what(std::move(what)) {}

EngineCallQueue::~EngineCallQueue() {
    Shutdown();
}

void EngineCallQueue::Post(std::function<void()> call) {
    // Enqueue moves from call only when it accepts it, so after a refusal it is still whole for
    // Make.
    if (!Enqueue(call)) {
        Make(call);
    }
}

// False means only that the wait ran out: the call stays queued and is still made, so whatever it
// captures must outlive this method.
bool EngineCallQueue::Call(std::function<void()> call, std::chrono::milliseconds wait) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> made = done->get_future();
    std::function<void()> task = [call = std::move(call), done]() mutable {
        // The destructor sets the promise even when call throws, so true means ended, not
        // succeeded.
        struct Signal {
            std::shared_ptr<std::promise<void>> done;
            ~Signal() { done->set_value(); }
        } signal{done};
        call();
    };
    if (!Enqueue(task)) {
        Make(task);
        return true;
    }
    return made.wait_for(wait) == std::future_status::ready;
}

bool EngineCallQueue::WaitIdle(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The worker cannot wait for its own running call to end, so it only reports whether others
    // are queued.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        return m_calls.empty();
    }
    return m_idle.wait_for(lock, wait, [this] { return m_calls.empty() && !m_busy; });
}

void EngineCallQueue::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool EngineCallQueue::Enqueue(std::function<void()>& call) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())) {
            return false;
        }
        m_calls.push_back(std::move(call));
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    m_wake.notify_all();
    return true;
}

void EngineCallQueue::Run() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_busy = false;
            if (m_calls.empty()) {
                m_idle.notify_all();
            }
            m_wake.wait(lock, [this] { return m_closed || !m_calls.empty(); });
            // An empty queue here means closed. Calls queued before Shutdown are therefore still
            // made before the join returns.
            if (m_calls.empty()) {
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
            m_busy = true;
        }
        // Made without the lock, so the call may itself use the queue.
        Make(call);
    }
}

// An exception leaving the worker's thread function would terminate the program.
void EngineCallQueue::Make(std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        wxLogError("%s failed: %s", m_what, e.what());
    } catch (...) {
        wxLogError("%s failed.", m_what);
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
