#pragma once

// Worker threads that run on their own while the program goes on (a login, a log
// upload, a download, the clean-up of old logs) and that the program waits for before
// it tears down what they use.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Veltrano {
namespace Fenwyr {

// Starts worker threads and waits for them with a bound. A worker that has ended has
// released everything its body held, and its thread is joined by the next Start or
// Wait. No worker outlives its group: the group's destructor asks the running ones to
// stop and waits for them (at most `destroyWait`), naming each in the log; only one
// that does not end by then is left running, on the group's shared state, and logged
// as such. A group destroyed by one of its own workers does not wait for that one.
class WorkerGroup {
public:
    static constexpr std::chrono::milliseconds DESTROY_WAIT{5000};

    explicit WorkerGroup(std::chrono::milliseconds destroyWait = DESTROY_WAIT);
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Runs `body` on a new thread; returns at once. `name` says what the worker does
    // (the log names it by that). What the body throws is logged. `stop` (may be empty)
    // asks this worker to end early; Stop calls it, from any thread and possibly more
    // than once, while the body runs.
    void Start(std::string name, std::function<void()> body, std::function<void()> stop = {});
    // Asks every running worker that has a stop to end; returns at once.
    void Stop();
    // Waits until every worker started so far has ended, at most `timeout`. `nudge`
    // (may be empty) runs at once and again every `nudgeEvery` while workers still
    // run: it asks them to end, e.g. by cancelling their requests, and catches what a
    // request that started after the last nudge left open. True when none runs (a worker
    // that waits for its own group does not count itself).
    bool Wait(std::chrono::milliseconds timeout, const std::function<void()>& nudge = {},
              std::chrono::milliseconds nudgeEvery = std::chrono::milliseconds(100));
    // How many workers still run.
    int Running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_destroyWait;
};

// The workers that belong to the program rather than to an object: work that goes on
// after whoever started it is gone (the clean-up of old logs, a server check or a
// client install whose form has closed, a download whose owner let go of it from
// inside its own callback). The program stops and waits for them before it tears down
// what they use; whatever still runs when static objects go is stopped and waited for
// then, with a bound.
WorkerGroup& BackgroundWorkers();

}  // namespace Fenwyr
}  // namespace Veltrano
