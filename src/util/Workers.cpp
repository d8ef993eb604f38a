#include "util/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// How long the end of the program waits for background workers it was not told about.
constexpr std::chrono::milliseconds kExitWait(10000);

}  // namespace

struct WorkerGroup::State {
    struct Worker {
        std::string name;
        std::thread thread;
        std::function<void()> stop;  // empty once the body has ended
        bool ended = false;
    };
    std::mutex mutex;
    std::condition_variable endedOne;
    std::list<Worker> workers;  // stable addresses: each thread marks its own entry
    int running = 0;

    // Takes the entries of the workers whose bodies have ended, for joining outside
    // the lock (their threads are only leaving it). Under `mutex`.
    std::list<Worker> TakeEnded() {
        std::list<Worker> done;
        for (auto it = workers.begin(); it != workers.end();) {
            const auto next = std::next(it);
            if (it->ended) {
                done.splice(done.end(), workers, it);
            }
            it = next;
        }
        return done;
    }

    // How many workers other than the calling thread still run. Under `mutex`.
    int OthersRunning() const {
        int others = running;
        for (const auto& worker : workers) {
            if (!worker.ended && worker.thread.get_id() == std::this_thread::get_id()) {
                --others;
            }
        }
        return others;
    }

    static void Join(std::list<Worker>& ended) {
        for (auto& worker : ended) {
            worker.thread.join();
        }
    }
};

WorkerGroup::WorkerGroup(std::chrono::milliseconds destroyWait)
    : m_state(std::make_shared<State>()), m_destroyWait(destroyWait) {}

WorkerGroup::~WorkerGroup() {
    std::vector<std::string> waitedFor;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const auto& worker : m_state->workers) {
            if (!worker.ended && worker.thread.get_id() != std::this_thread::get_id()) {
                waitedFor.push_back(worker.name);
            }
        }
    }
    for (const auto& name : waitedFor) {
        VLOG_INFO("Waiting for the worker \"%s\" before its group goes.", wxString::FromUTF8(name));
    }
    if (!waitedFor.empty()) {
        Wait(m_destroyWait, [this] { Stop(); });
    }
    std::list<State::Worker> ended;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ended = m_state->TakeEnded();
        // Left: the calling worker itself (it ends on its own, on the shared state it
        // holds) and any that did not end in time.
        for (auto& worker : m_state->workers) {
            if (worker.thread.get_id() != std::this_thread::get_id()) {
                VLOG_WARNING("The worker \"%s\" did not end within %lld ms; it is left running.",
                             wxString::FromUTF8(worker.name), static_cast<long long>(m_destroyWait.count()));
            }
            worker.thread.detach();
        }
    }
    State::Join(ended);
}

void WorkerGroup::Start(std::string name, std::function<void()> body, std::function<void()> stop) {
    std::list<State::Worker> ended;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ended = m_state->TakeEnded();
        State::Worker& self = m_state->workers.emplace_back();
        self.name = std::move(name);
        self.stop = std::move(stop);
        ++m_state->running;
        self.thread = std::thread([state = m_state, &self, body = std::move(body)]() mutable {
            try {
                body();
            } catch (const Poco::Exception& e) {
                VLOG_ERROR("A worker failed: %s", wxString::FromUTF8(e.displayText()));
            } catch (const std::exception& e) {
                VLOG_ERROR("A worker failed: %s", wxString::FromUTF8(e.what()));
            } catch (...) {
                VLOG_ERROR("A worker failed.");
            }
            // What the body and its stop held goes before the worker counts as ended.
            body = nullptr;
            std::function<void()> stop;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                stop = std::move(self.stop);
                self.stop = nullptr;
            }
            stop = nullptr;
            std::lock_guard<std::mutex> lock(state->mutex);
            self.ended = true;
            --state->running;
            state->endedOne.notify_all();
        });
    }
    State::Join(ended);
}

void WorkerGroup::Stop() {
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const auto& worker : m_state->workers) {
            if (!worker.ended && worker.stop) {
                stops.push_back(worker.stop);
            }
        }
    }
    // Outside the lock: a stop may take a while (shutting a connection down).
    for (const auto& stop : stops) {
        try {
            stop();
        } catch (...) {
            VLOG_ERROR("Stopping a worker failed.");
        }
    }
}

bool WorkerGroup::Wait(std::chrono::milliseconds timeout, const std::function<void()>& nudge,
                       std::chrono::milliseconds nudgeEvery) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::list<State::Worker> ended;
    bool none = false;
    for (;;) {
        if (nudge) {
            nudge();
        }
        std::unique_lock<std::mutex> lock(m_state->mutex);
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + nudgeEvery);
        // A worker that waits for its own group does not wait for itself.
        none = m_state->endedOne.wait_until(lock, until, [this] { return m_state->OthersRunning() == 0; });
        if (none || std::chrono::steady_clock::now() >= deadline) {
            ended = m_state->TakeEnded();
            break;
        }
    }
    State::Join(ended);
    return none;
}

int WorkerGroup::Running() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

WorkerGroup& BackgroundWorkers() {
    // Normally the program has waited for them already; going with the static objects,
    // the group stops and waits for what a program (a test) left running, before the
    // process-wide state they use goes.
    static WorkerGroup group(kExitWait);
    return group;
}

}  // namespace Fenwyr
}  // namespace Veltrano
