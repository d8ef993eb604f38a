#include "monkey/Gui.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <glib.h>

// Present in a sanitizer build only.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace Veltrano {
namespace Monkey {

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::atomic<bool> g_stopping{false};
std::atomic<int> g_guiThread{0};

struct Work {
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
};

gboolean RunWork(gpointer data) {
    const std::shared_ptr<Work>& work = *static_cast<std::shared_ptr<Work>*>(data);
    {
        std::lock_guard<std::mutex> lock(work->mutex);
        work->started = true;
    }
    if (!g_stopping.load()) {
        try {
            work->body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "monkey: a step on the GUI thread threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "monkey: a step on the GUI thread threw\n");
        }
    }
    {
        std::lock_guard<std::mutex> lock(work->mutex);
        work->done = true;
    }
    work->changed.notify_all();
    return G_SOURCE_REMOVE;
}

void DropWork(gpointer data) {
    delete static_cast<std::shared_ptr<Work>*>(data);
}

std::shared_ptr<Work> Post(std::function<void()> body) {
    auto work = std::make_shared<Work>();
    work->body = std::move(body);
    g_idle_add_full(G_PRIORITY_DEFAULT, RunWork, new std::shared_ptr<Work>(work), DropWork);
    return work;
}

// Waits up to `ms` for the work to be done.
bool WaitFor(Work& work, long long ms) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(work.mutex);
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!work.done) {
        if (g_stopping.load() || Clock::now() >= end) return work.done;
        work.changed.wait_until(lock, std::min(end, Clock::now() + std::chrono::milliseconds(20)));
    }
    return true;
}

// ---- watchdog ---------------------------------------------------------------------------

std::atomic<long long> g_lastBeat{0};

gboolean Beat(gpointer) {
    g_lastBeat.store(NowMs());
    return G_SOURCE_CONTINUE;
}

const int kStackSignal = SIGRTMIN + 4;

void PrintStack(int) {
    PrintThisStack("monkey: the GUI thread's stack:\n");
}

// What the thread does: its state letter and the system call it is in ("running" when on
// a CPU, "-" when the kernel gives none), with the kind of file a read waits on.
struct Sample {
    char state = '?';
    std::string call;
    std::string file;  // "socket", "pipe", ... for a read
};

Sample Read(int tid) {
    Sample s;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(base + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) s.state = text[close + 2];
    std::ifstream sys(base + "/syscall");
    std::string first;
    std::string fd;
    sys >> first >> fd;
    s.call = first.empty() ? "-" : first;
    if (s.call == "0" && fd.rfind("0x", 0) == 0) {
        char target[256];
        const std::string link = "/proc/self/fd/" + std::to_string(std::stol(fd, nullptr, 16));
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string what(target, n > 0 ? static_cast<size_t>(n) : 0);
        s.file = what.substr(0, what.find(':'));
    }
    return s;
}

// Asleep waiting for another thread or process: a lock or condition (futex), a sleep, a
// child's end, a socket. Not counted: the event loop's own poll, disk (state D), and the
// pipe a process start reads until the child has run its program.
bool WaitsOnOthers(const Sample& s) {
    if (s.state != 'S') return false;
    static const char* const waits[] = {"202", "35", "230", "61", "247", "45", "47", "299", "42", "43", "288"};
    for (const char* w : waits) {
        if (s.call == w) return true;
    }
    return s.call == "0" && s.file == "socket";
}

std::string CallName(const std::string& number) {
    static const std::map<std::string, std::string> names = {
        {"0", "read"},       {"7", "poll"},          {"23", "select"},        {"35", "nanosleep"},
        {"45", "recvfrom"},  {"47", "recvmsg"},      {"61", "wait4"},         {"202", "futex"},
        {"230", "clock_nanosleep"}, {"232", "epoll_wait"}, {"270", "pselect6"}, {"271", "ppoll"},
        {"281", "epoll_pwait"}, {"1", "write"},       {"running", "running"}, {"74", "fsync"},
        {"247", "waitid"},   {"42", "connect"},      {"43", "accept"},        {"288", "accept4"},
        {"299", "recvmmsg"}};
    auto it = names.find(number);
    return it == names.end() ? "syscall " + number : it->second;
}

}  // namespace

void PrintThisStack(const char* header) {
    ssize_t ignored = write(2, header, std::strlen(header));
    (void)ignored;
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
        return;
    }
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, 2);
}

void Gui::Start() {
    g_guiThread.store(static_cast<int>(::syscall(SYS_gettid)));
    g_stopping.store(false);
}

void Gui::Stop() {
    g_stopping.store(true);
}

bool Gui::Stopping() {
    return g_stopping.load();
}

int Gui::ThreadId() {
    return g_guiThread.load();
}

Gui::Outcome Gui::Run(std::function<void()> work, int timeoutMs) {
    if (g_stopping.load()) return Outcome::Stopped;
    const long long end = NowMs() + timeoutMs;
    std::shared_ptr<Work> posted = Post(std::move(work));
    // Done soon in the usual case; if it is under way but not done, a probe tells whether a
    // loop inside it (a modal box) takes other work meanwhile.
    while (true) {
        if (WaitFor(*posted, 50)) return Outcome::Returned;
        if (g_stopping.load()) return Outcome::Stopped;
        bool started;
        {
            std::lock_guard<std::mutex> lock(posted->mutex);
            started = posted->started;
        }
        if (started) {
            std::shared_ptr<Work> probe = Post([] {});
            const long long left = end - NowMs();
            WaitFor(*probe, left > 0 ? left : 0);
            std::lock_guard<std::mutex> lock(posted->mutex);
            if (posted->done) return Outcome::Returned;
            std::lock_guard<std::mutex> probeLock(probe->mutex);
            if (probe->done) return Outcome::Nested;
        }
        if (NowMs() >= end) return Outcome::TimedOut;
    }
}

// ---- watchdog ---------------------------------------------------------------------------

Watchdog::Watchdog(int waitLimitMs, int stallLimitMs) : m_waitLimitMs(waitLimitMs), m_stallLimitMs(stallLimitMs) {}

Watchdog::~Watchdog() {
    Stop();
}

void Watchdog::Start() {
    struct sigaction action {};
    action.sa_handler = PrintStack;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kStackSignal, &action, nullptr);
    // Loads what backtrace needs now, not first inside the signal handler.
    void* frames[4];
    backtrace(frames, 4);
    g_lastBeat.store(NowMs());
    m_beatSource = g_timeout_add_full(G_PRIORITY_HIGH, 10, Beat, nullptr, nullptr);
    m_thread = std::thread([this] { Loop(); });
}

void Watchdog::Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_beatSource) {
        g_source_remove(m_beatSource);
        m_beatSource = 0;
    }
}

void Watchdog::SetStep(const std::string& step) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_step = step;
}

Watchdog::Stall Watchdog::Fault() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fault;
}

Watchdog::Stall Watchdog::Longest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_longest;
}

void Watchdog::Loop() {
    const int tid = Gui::ThreadId();
    bool stalled = false;
    bool stackShown = false;
    Stall current;
    std::map<std::string, int> seen;
    const auto describe = [&seen] {
        std::ostringstream text;
        for (const auto& [what, count] : seen) {
            text << (text.tellp() > 0 ? ", " : "") << what << " x" << count;
        }
        return text.str();
    };
    const auto finish = [&](long long end) {
        current.lengthMs = end - current.startMs;
        current.doing = describe();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (current.lengthMs > m_longest.lengthMs) m_longest = current;
        const bool fault = current.waitedMs > m_waitLimitMs || current.lengthMs > m_stallLimitMs;
        if (fault && !m_faulted.load()) {
            m_fault = current;
            m_faulted.store(true);
            std::fprintf(stderr,
                         "monkey: the GUI thread stalled %lld ms (waiting %lld ms of it: %s) during step \"%s\"\n",
                         current.lengthMs, current.waitedMs, current.doing.c_str(), current.step.c_str());
        }
    };
    while (!m_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long long now = NowMs();
        const long long beat = g_lastBeat.load();
        if (!m_armed.load()) continue;
        if (now - beat <= 50) {
            if (stalled) finish(beat);
            stalled = false;
            continue;
        }
        if (!stalled) {
            stalled = true;
            stackShown = false;
            current = Stall();
            current.startMs = beat;
            seen.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            current.step = m_step;
        }
        const Sample s = Read(tid);
        seen[CallName(s.call) + (s.file.empty() ? "" : " " + s.file) + "(" + s.state + ")"]++;
        if (WaitsOnOthers(s)) current.waitedMs += 10;
        if (!stackShown && (current.waitedMs > m_waitLimitMs || now - current.startMs > m_stallLimitMs)) {
            stackShown = true;
            std::fprintf(stderr, "monkey: the GUI thread has stalled %lld ms (waiting %lld ms: %s)\n",
                         now - current.startMs, current.waitedMs, describe().c_str());
            ::syscall(SYS_tgkill, ::getpid(), tid, kStackSignal);
        }
    }
}

}  // namespace Monkey
}  // namespace Veltrano
