#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Veltrano {
namespace Fenwyr {

// One worker that makes calls in the order they were asked for, off the caller's thread: a
// stop never overtakes the start it ends, and a slow peer (the media engine, a D-Bus service,
// a session bus that is being started) does not hold the GUI, which never waits for a call
// (what must follow one is queued behind it, or sent back from it as a step). The worker
// starts with the first call. Closing the queue (Close, or the destructor) does not wait
// either: the worker makes every call already queued and then ends on its own.
// WaitCountedEnded waits for the workers of every counted queue (those whose calls use
// something that must outlive them, such as the engine); the worker of a queue that is not
// counted is left to the end of the process when it is stuck.
class CallQueue {
public:
    enum class Counted { Yes, No };

    // `what` names the calls in the log ("Preview call failed: ...").
    explicit CallQueue(std::string what, Counted counted = Counted::Yes);
    // Closes the queue.
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Queues the call. After Close, or from the worker itself, it runs at once on the
    // caller's thread.
    void Post(std::function<void()> call);
    // The same, then `after` once the call has been made, also when it failed (a hold on a
    // window the call lets go of).
    void Post(std::function<void()> call, std::function<void()> after);
    // Waits until every call queued so far has been made; false on timeout (tests).
    bool WaitIdle(std::chrono::milliseconds wait);
    // Takes no more calls; the worker makes those already queued and ends. Does not wait.
    void Close();

    // Waits until the worker of every counted queue, closed ones included, has ended; false
    // on timeout, with the workers still running.
    static bool WaitCountedEnded(std::chrono::milliseconds wait);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);
    static void Make(const std::string& what, std::function<void()>& call);

    std::shared_ptr<State> m_state;
};

}  // namespace Fenwyr
}  // namespace Veltrano
