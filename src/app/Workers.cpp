/*
 * Runs each body on a thread of its own and joins the thread after the body has ended. A worker
 * marks its entry under the mutex; the next Start or Wait takes marked entries out of the list and
 * joins them with the mutex free. Workers share the state with the group, so they can finish after
 * the group has gone.
 */
#include "app/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include <Poco/Exception.h>
#include <wx/log.h>

namespace Veltrano {
namespace Fenwyr {

struct WorkerGroup::State {
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    std::mutex mutex;
    std::condition_variable endedOne;
    std::list<Worker> workers;  // stable addresses: each thread marks its own entry
    // Counts entries not yet marked as ended; changed only under the mutex.
    int running = 0;

    // Takes the entries of the workers whose bodies have ended, for joining outside
    // the lock (their threads are only leaving it). Under `mutex`.
    std::list<Worker> TakeEnded() {
        std::list<Worker> done;
        for (auto it = workers.begin(); it != workers.end();) {
            // Fetched before the splice, after which `it` belongs to the other list.
            const auto next = std::next(it);
            if (it->ended) {
                done.splice(done.end(), workers, it);
            }
            it = next;
        }
        return done;
    }

    static void Join(std::list<Worker>& ended) {
        for (auto& worker : ended) {
            worker.thread.join();
        }
    }
};

WorkerGroup::WorkerGroup() : m_state(std::make_shared<State>()) {}

WorkerGroup::~WorkerGroup() {
    std::list<State::Worker> ended;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ended = m_state->TakeEnded();
        // The others keep their entries in the shared state, which they hold.
        for (auto& worker : m_state->workers) {
            // Destroying a joinable std::thread would end the program.
            worker.thread.detach();
        }
    }
    State::Join(ended);
}

void WorkerGroup::Start(std::function<void()> body) {
    std::list<State::Worker> ended;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ended = m_state->TakeEnded();
        // The entry exists before its thread, and the lock is held until the handle is stored: a
        // body that ends at once waits for the mutex before marking it.
        State::Worker& self = m_state->workers.emplace_back();
        ++m_state->running;
        self.thread = std::thread([state = m_state, &self, body = std::move(body)]() mutable {
            try {
                body();
            } catch (const Poco::Exception& e) {
                wxLogError("A worker failed: %s", wxString::FromUTF8(e.displayText()));
            } catch (const std::exception& e) {
                wxLogError("A worker failed: %s", wxString::FromUTF8(e.what()));
            } catch (...) {
                wxLogError("A worker failed.");
            }
            // What the body held goes before the worker counts as ended.
            body = nullptr;
            // Joiners must not hold this mutex, or the join would never return.
            std::lock_guard<std::mutex> lock(state->mutex);
            self.ended = true;
            --state->running;
            state->endedOne.notify_all();
        });
    }
    State::Join(ended);
}

bool WorkerGroup::Wait(std::chrono::milliseconds timeout, const std::function<void()>& nudge,
                       std::chrono::milliseconds nudgeEvery) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::list<State::Worker> ended;
    bool none = false;
    for (;;) {
        // Called without the lock, so workers can end meanwhile.
        if (nudge) {
            nudge();
        }
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // With a timeout of 250 ms and a nudge every 100, the waits end near 100, 200 and 250.
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + nudgeEvery);
        none = m_state->endedOne.wait_until(lock, until, [this] { return m_state->running == 0; });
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

}  // namespace Fenwyr
}  // namespace Veltrano
