#include "monkey/Gui.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// A function, not a constant: SIGRTMIN is a call, and a watchdog started by a static
// initialiser of another file (the watched client's) may run before this file's.
int StackSignal() {
    return SIGRTMIN + 4;
}

// The GUI thread's stack as the stack signal found it (the signal's frames first).
void* g_frames[64];
std::atomic<int> g_frameCount{0};
std::atomic<unsigned> g_captures{0};
std::atomic<bool> g_printStack{false};

// Set once main has returned: the process's exit runs the static objects' ends and unloads
// libraries, and the unwinder that takes a stack aborts the process when it meets a frame of
// code that is going. Nothing is judged from then on.
std::atomic<bool> g_processExiting{false};

void OnProcessExit() {
    g_processExiting.store(true);
}

void OnStackSignal(int) {
    if (g_processExiting.load()) return;
    const int n = backtrace(g_frames, 64);
    g_frameCount.store(n);
    g_captures.fetch_add(1);
    if (g_printStack.exchange(false)) PrintThisStack("monkey: the GUI thread's stack:\n");
}

// Takes the GUI thread's stack (false when it did not come within a moment).
bool CaptureStack(int tid) {
    if (g_processExiting.load()) return false;
    const unsigned before = g_captures.load();
    ::syscall(SYS_tgkill, ::getpid(), tid, StackSignal());
    for (int i = 0; i < 50 && g_captures.load() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_captures.load() != before;
}

bool Named(const char* path, const char* const* names) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char* const* n = names; *n; ++n) {
        if (std::strncmp(base, *n, std::strlen(*n)) == 0) return true;
    }
    return false;
}

// The captured wait is inside a system library that waits for a thread of its own (pango's
// and fontconfig's font set-up, cairo's and fontconfig's caches shared with the engine
// stand-in's drawing of its test patterns): the first caller above the waiting primitives
// (the C library, GLib's locks, the sanitizer's wrappers) is such a library. Or the sanitizer
// runtime waits on a lock of its own (its allocator's, taken by every thread that frees
// memory): the waiting system call is the runtime's, not the C library's, which every lock
// of the client goes through. Or the main loop waits for its context's lock between two
// dispatches: GLib holds that lock only for its own bookkeeping, never while any code of the
// client runs, so a long wait there is a holder the machine did not schedule.
bool LibraryOwnWait() {
    static const char* const primitives[] = {"libc.so", "libstdc++", "libasan", "libubsan", "libglib-2.0",
                                             "libgthread", "libgobject", "linux-vdso", "libpthread", nullptr};
    static const char* const libraries[] = {"libpango", "libfontconfig", "libcairo", "libfreetype",
                                            "libharfbuzz", nullptr};
    static const char* const sanitizers[] = {"libasan", "libubsan", nullptr};
    static const char* const loopSteps[] = {"g_main_context_check", "g_main_context_prepare",
                                            "g_main_context_query"};
    const int n = g_frameCount.load();
    bool pastSignal = false;
    for (int i = 0; i < n; ++i) {
        Dl_info info;
        if (!dladdr(g_frames[i], &info) || !info.dli_fname) continue;
        const bool primitive = Named(info.dli_fname, primitives);
        if (!pastSignal) {
            // The handler's own frames, up to the signal's return trampoline in the C library.
            pastSignal = Named(info.dli_fname, primitives) && std::strstr(info.dli_fname, "libc.so");
            if (pastSignal && i + 1 < n && dladdr(g_frames[i + 1], &info) && info.dli_fname &&
                Named(info.dli_fname, sanitizers)) {
                return true;
            }
            continue;
        }
        if (primitive) {
            for (const char* step : loopSteps) {
                if (info.dli_sname && std::strcmp(info.dli_sname, step) == 0) return true;
            }
            continue;
        }
        return Named(info.dli_fname, libraries);
    }
    return false;
}

// What the thread does: its state letter and the system call it is in ("running" when on
// a CPU, "-" when the kernel gives none), with the kind of file a read waits on.
struct Sample {
    char state = '?';
    std::string call;
    std::string file;      // "socket", "pipe", ... for a read
    long long cpuMs = 0;   // the thread's processor time so far
};

Sample Read(int tid) {
    Sample s;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(base + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) {
        s.state = text[close + 2];
        // Fields after the name: state is the 3rd of the line, utime and stime the 14th and 15th.
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        s.cpuMs = (utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK);
    }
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
    // Plain text, no object with an end: the watchdog's thread may look a call up while the
    // process's exit runs the static objects' ends.
    static const char* const names[][2] = {
        {"0", "read"},       {"7", "poll"},          {"23", "select"},        {"35", "nanosleep"},
        {"45", "recvfrom"},  {"47", "recvmsg"},      {"61", "wait4"},         {"202", "futex"},
        {"230", "clock_nanosleep"}, {"232", "epoll_wait"}, {"270", "pselect6"}, {"271", "ppoll"},
        {"281", "epoll_pwait"}, {"1", "write"},       {"running", "running"}, {"74", "fsync"},
        {"247", "waitid"},   {"42", "connect"},      {"43", "accept"},        {"288", "accept4"},
        {"299", "recvmmsg"}};
    for (const auto& name : names) {
        if (number == name[0]) return name[1];
    }
    return "syscall " + number;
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

int StackOnDemandSignal() {
    return SIGRTMIN + 5;
}

void InstallStackOnDemand() {
    struct sigaction action {};
    action.sa_handler = [](int) { PrintThisStack("monkey: the main thread's stack:\n"); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(StackOnDemandSignal(), &action, nullptr);
    void* frames[4];
    backtrace(frames, 4);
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

Watchdog::Watchdog(int waitLimitMs, int busyLimitMs) : m_waitLimitMs(waitLimitMs), m_busyLimitMs(busyLimitMs) {}

Watchdog::~Watchdog() {
    Stop();
}

void Watchdog::Start() {
    struct sigaction action {};
    action.sa_handler = OnStackSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(StackSignal(), &action, nullptr);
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

std::string Watchdog::Stall::Text() const {
    return "the GUI thread stalled " + std::to_string(lengthMs) + " ms (waiting on others " + std::to_string(waitedMs) +
           " ms, busy " + std::to_string(busyMs) + " ms: " + doing + ")";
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
    long long cpuAtStart = 0;
    const auto finish = [&](long long end) {
        current.lengthMs = end - current.startMs;
        current.busyMs = Read(tid).cpuMs - cpuAtStart;
        current.doing = describe();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (current.lengthMs > m_longest.lengthMs) m_longest = current;
        const bool fault = current.waitedMs > m_waitLimitMs || current.busyMs > m_busyLimitMs;
        if (fault && !m_faulted.load()) {
            m_fault = current;
            m_faulted.store(true);
            std::fprintf(stderr, "monkey: %s during step \"%s\"\n", current.Text().c_str(), current.step.c_str());
        }
    };
    bool exitWatched = false;
    while (!m_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long long now = NowMs();
        const long long beat = g_lastBeat.load();
        if (!m_armed.load()) continue;
        if (!exitWatched) {
            // Registered once armed, after every static object was made: it runs first when
            // main returns.
            std::atexit(OnProcessExit);
            exitWatched = true;
        }
        if (g_processExiting.load()) {
            if (stalled) finish(now);
            break;
        }
        if (now - beat <= 50) {
            if (stalled) finish(beat);
            stalled = false;
            continue;
        }
        const Sample s = Read(tid);
        if (!stalled) {
            stalled = true;
            stackShown = false;
            current = Stall();
            current.startMs = beat;
            cpuAtStart = s.cpuMs;
            seen.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            current.step = m_step;
        }
        std::string what = CallName(s.call) + (s.file.empty() ? "" : " " + s.file) + "(" + s.state + ")";
        if (WaitsOnOthers(s)) {
            // A wait of the toolkit's libraries on their own threads is not the client's.
            if (CaptureStack(tid) && LibraryOwnWait()) {
                what += " in a library";
            } else {
                current.waitedMs += 10;
            }
        }
        seen[what]++;
        if (!stackShown && (current.waitedMs > m_waitLimitMs || s.cpuMs - cpuAtStart > m_busyLimitMs)) {
            stackShown = true;
            std::fprintf(stderr, "monkey: the GUI thread has stalled %lld ms (waiting %lld ms, busy %lld ms: %s)\n",
                         now - current.startMs, current.waitedMs, s.cpuMs - cpuAtStart, describe().c_str());
            g_printStack.store(true);
            ::syscall(SYS_tgkill, ::getpid(), tid, StackSignal());
        }
    }
}

}  // namespace Monkey
}  // namespace Veltrano
