#pragma once

// The monkey's hold on the client's GUI thread, from its driver thread: work handed to the
// GUI thread, and a watchdog that sees the GUI thread stall.
//
// Work goes to the GUI thread as GLib sources of the default main context, so it runs in
// whatever loop runs there: the main loop or the nested loop of a modal box that an earlier
// piece of work opened. The watchdog's heartbeat is such a source too (a timeout at high
// priority): while the GUI thread runs any loop the beat comes every few milliseconds.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Veltrano {
namespace Monkey {

long long NowMs();
// Writes the calling thread's stack to standard error (safe enough in a signal handler).
void PrintThisStack(const char* header);
// The signal that makes a thread of this process print its stack (the watching parent sends it
// to a client that does not end), and its handler's installation.
int StackOnDemandSignal();
void InstallStackOnDemand();

class Gui {
public:
    enum class Outcome {
        Returned,  // the work returned
        Nested,    // the work is still on the stack, but a loop it runs (a modal box's) takes work
        TimedOut,  // neither within the time (the GUI thread is stuck or busy)
        Stopped,   // the program is ending: nothing more reaches the GUI thread
    };

    // From the GUI thread, before any work is handed over.
    static void Start();
    // No work runs any more; waiting callers return Stopped. From the GUI thread at the end.
    static void Stop();
    static bool Stopping();

    // Runs `work` on the GUI thread (not from it).
    static Outcome Run(std::function<void()> work, int timeoutMs);
    // Runs `read` on the GUI thread and gives its value; `fallback` when it did not return.
    template <class T>
    static T Get(std::function<T()> read, T fallback, int timeoutMs, Outcome* outcome = nullptr) {
        auto value = std::make_shared<T>(fallback);
        const Outcome o = Run([read, value] { *value = read(); }, timeoutMs);
        if (outcome) *outcome = o;
        return o == Outcome::Returned ? *value : fallback;
    }

    // The GUI thread's id (gettid), known after Start.
    static int ThreadId();
};

// Watches the GUI thread's heartbeat from a thread of its own. A stall is a time without a
// beat; the watchdog samples what the GUI thread does meanwhile (/proc: its state, the system
// call it is in, its processor time). A stall in which the thread waited on another thread or
// process (a lock or condition, a sleep, a child's end, a socket) for longer than
// `waitLimitMs` is a fault, and so is one in which it computed for longer than `busyLimitMs`
// of processor time (on a loaded machine the wall time of busy work says little). The first
// fault is kept; the GUI thread's stack is printed to standard error as it is seen.
class Watchdog {
public:
    struct Stall {
        long long startMs = 0;
        long long lengthMs = 0;
        long long waitedMs = 0;  // of it, asleep waiting on another thread or process
        long long busyMs = 0;    // the processor time it took meanwhile
        std::string doing;       // system calls and states seen, e.g. "futex(S) x12"
        std::string step;        // the monkey's step meanwhile
        std::string Text() const;
    };

    Watchdog(int waitLimitMs, int busyLimitMs);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // From the GUI thread: starts the heartbeat and the watching thread.
    void Start();
    // Ends the watching (any thread but the GUI thread's own end is fine).
    void Stop();
    // Stalls count from here on (start-up's own are not judged).
    void Arm() { m_armed.store(true); }
    // The step under way, named in a fault.
    void SetStep(const std::string& step);

    bool Faulted() const { return m_faulted.load(); }
    Stall Fault() const;
    // The longest stall seen (for the run's summary).
    Stall Longest() const;

private:
    void Loop();

    const int m_waitLimitMs;
    const int m_busyLimitMs;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_faulted{false};
    std::atomic<bool> m_armed{false};
    mutable std::mutex m_mutex;
    Stall m_fault;
    Stall m_longest;
    std::string m_step;
    unsigned m_beatSource = 0;
};

}  // namespace Monkey
}  // namespace Veltrano
