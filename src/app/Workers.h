#pragma once

// Worker threads that run on their own while the program goes on (a login, a log
// upload) and that the program waits for before it tears down what they use.

#include <chrono>
#include <functional>
#include <memory>

namespace Veltrano {
namespace Fenwyr {

// Starts worker threads and waits for them with a bound. A worker that has ended has
// released everything its body held, and its thread is joined by the next Start or
// Wait. The group may be destroyed while workers still run: they keep the group's
// shared state and are no longer waited for.
class WorkerGroup {
public:
    WorkerGroup();
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Runs `body` on a new thread; returns at once. What the body throws is logged.
    void Start(std::function<void()> body);
    // Waits until every worker started so far has ended, at most `timeout`. `nudge`
    // (may be empty) runs at once and again every `nudgeEvery` while workers still
    // run: it asks them to end, e.g. by cancelling their requests, and catches what a
    // request that started after the last nudge left open. True when none runs.
    bool Wait(std::chrono::milliseconds timeout, const std::function<void()>& nudge = {},
              std::chrono::milliseconds nudgeEvery = std::chrono::milliseconds(100));
    // How many workers still run.
    int Running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Fenwyr
}  // namespace Veltrano
