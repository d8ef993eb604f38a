/*
 * Runs posted calls one after another on a single detached worker thread, which the first queued
 * Post starts. Post appends to the calls in State under its mutex; Run takes them from the front
 * and makes them outside the lock, so a call may itself use the queue. Queue and worker share the
 * State, which lives until both have let go. After Close the worker makes what is still queued and
 * ends, while a later Post makes its call on the caller's thread.
 */
#include "util/CallQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The workers of the counted queues running in the process, for WaitCountedEnded.
struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Workers& AllWorkers() {
    static Workers* workers = new Workers();  // never destroyed: a worker may end after exit began
    return *workers;
}

}  // namespace

struct CallQueue::State {
    State(std::string name, bool isCounted) : what(std::move(name)), counted(isCounted) {}

    const std::string what;
    const bool counted;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> calls;
    bool busy = false;
    bool closed = false;
    bool started = false;
    std::thread::id worker;
};

CallQueue::CallQueue(std::string what, Counted counted)
    : m_state(std::make_shared<State>(std::move(what), counted == Counted::Yes)) {}

CallQueue::~CallQueue() {
    Close();
}

void CallQueue::Post(std::function<void()> call) {
    State& state = *m_state;
    bool queued = false;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.closed && !(state.started && state.worker == std::this_thread::get_id())) {
            state.calls.push_back(std::move(call));
            queued = true;
            start = !state.started;
            state.started = true;
            // Counted here, not in the worker, so WaitCountedEnded cannot see 0 between this Post
            // and the start of the thread.
            if (start && state.counted) {
                std::lock_guard<std::mutex> count(AllWorkers().mutex);
                ++AllWorkers().running;
            }
        }
    }
    if (!queued) {
        Make(state.what, call);  // closed, or asked from the worker itself
        return;
    }
    if (start) {
        // The worker holds the state, not the queue: it may outlive the queue.
        std::thread([state = m_state] { Run(state); }).detach();
    } else {
        state.wake.notify_all();
    }
}

void CallQueue::Post(std::function<void()> call, std::function<void()> after) {
    Post([call = std::move(call), after = std::move(after)]() mutable {
        // The destructor runs `after` even when the call throws, before Make logs the error.
        // `after` itself must not throw, since that would end the process.
        struct After {
            std::function<void()>& after;
            ~After() {
                if (after) after();
            }
        } then{after};
        call();
    });
}

bool CallQueue::WaitIdle(std::chrono::milliseconds wait) {
    State& state = *m_state;
    std::unique_lock<std::mutex> lock(state.mutex);
    // On the worker the running call is the one asking, so waiting for busy to clear would last
    // until the timeout.
    if (state.started && state.worker == std::this_thread::get_id()) {
        return state.calls.empty();
    }
    return state.idle.wait_for(lock, wait, [&state] { return state.calls.empty() && !state.busy; });
}

void CallQueue::Close() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed = true;
    }
    m_state->wake.notify_all();
}

bool CallQueue::WaitCountedEnded(std::chrono::milliseconds wait) {
    Workers& workers = AllWorkers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    return workers.ended.wait_for(lock, wait, [&workers] { return workers.running == 0; });
}

void CallQueue::Run(const std::shared_ptr<State>& held) {
    std::shared_ptr<State> state = held;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->worker = std::this_thread::get_id();
    }
    for (;;) {
        // Lives for one round, so what the call captured is destroyed before busy is cleared and
        // WaitIdle can return true.
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->busy = false;
            if (state->calls.empty()) {
                state->idle.notify_all();
            }
            state->wake.wait(lock, [&state] { return state->closed || !state->calls.empty(); });
            // No calls are left here only after Close; while some remain, a closed queue goes on
            // making them.
            if (state->calls.empty()) {
                break;
            }
            call = std::move(state->calls.front());
            state->calls.pop_front();
            state->busy = true;
        }
        Make(state->what, call);
    }
    const bool counted = state->counted;
    state.reset();
    if (!counted) {
        return;
    }
    Workers& workers = AllWorkers();
    std::lock_guard<std::mutex> lock(workers.mutex);
    --workers.running;
    workers.ended.notify_all();
}

// Exceptions end here: one leaving the worker's thread would end the process, and a Post that
// makes its call directly does not pass it on to its caller.
void CallQueue::Make(const std::string& what, std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        VLOG_ERROR("%s failed: %s", what, e.what());
    } catch (...) {
        VLOG_ERROR("%s failed.", what);
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
