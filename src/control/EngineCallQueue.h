#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Veltrano {
namespace Fenwyr {

// One worker that makes engine calls in the order they were asked for, off the
// caller's thread: a stop never overtakes the start it ends, and a slow engine does
// not hold the GUI. The worker starts with the first call and ends with Shutdown (or
// the destructor), after making every call already queued.
class EngineCallQueue {
public:
    // `what` names the calls in the log ("Preview call failed: ...").
    explicit EngineCallQueue(std::string what = "Engine call");
    ~EngineCallQueue();
    EngineCallQueue(const EngineCallQueue&) = delete;
    EngineCallQueue& operator=(const EngineCallQueue&) = delete;

    // Queues the call. After Shutdown, or from the worker itself, it runs at once on the
    // caller's thread.
    void Post(std::function<void()> call);
    // Queues the call and waits until it has been made (every call before it too).
    // False when `wait` passed first; the call is then still made when its turn comes.
    bool Call(std::function<void()> call, std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Waits until every call queued so far has been made; false on timeout.
    bool WaitIdle(std::chrono::milliseconds wait);
    // Makes the calls already queued and ends the worker; later calls run on the
    // caller's thread.
    void Shutdown();

private:
    // False when the call was not queued and must run on the caller's thread.
    bool Enqueue(std::function<void()>& call);
    void Run();
    void Make(std::function<void()>& call);

    const std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_calls;
    bool m_busy = false;
    bool m_closed = false;
    std::thread m_thread;
};

}  // namespace Fenwyr
}  // namespace Veltrano
