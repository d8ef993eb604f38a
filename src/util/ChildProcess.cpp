#include "util/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include <glib.h>
#include <wx/log.h>

#include "util/Log.h"
#include "util/Workers.h"

namespace Veltrano {

namespace {

using Clock = std::chrono::steady_clock;

// How much of a program's standard error RunForOutput keeps.
constexpr size_t MAX_CAPTURED_ERRORS = 4096;

// GLib's argument vector: pointers into `argv`, which must outlive it.
std::vector<gchar*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<gchar*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

// Logs why `argv` could not be started: the program's name and GLib's reason, never the
// arguments (they may carry a secret).
void LogStartFailure(const std::vector<std::string>& argv, GError* error) {
    VLOG_WARNING("Program %s could not be started: %s", argv.empty() ? "" : argv[0].c_str(),
                 error && error->message ? error->message : "no program given");
}

// In the child, between fork and exec: a process group of its own, led by the child.
void BecomeGroupLeader(gpointer) {
    ::setpgid(0, 0);
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return -WTERMSIG(status);
    }
    return -1;
}

// Collects `pid`, waiting at most until `deadline`; then it is killed and collected.
// False when it had to be killed.
bool Collect(GPid pid, Clock::time_point deadline) {
    for (;;) {
        const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        ::poll(nullptr, 0, 5);  // a pause inside the bounded wait
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Starts `argv` as a child that stays ours until collected (its id in *pid); logs and
// returns false when it cannot be started.
bool SpawnWatchable(const std::vector<std::string>& argv, GSpawnFlags extra, GSpawnChildSetupFunc setup, GPid* pid) {
    if (argv.empty()) {
        LogStartFailure(argv, nullptr);
        return false;
    }
    std::vector<gchar*> args = ArgvOf(argv);
    GError* error = nullptr;
    const gboolean started =
        g_spawn_async(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | extra), setup,
                      nullptr, pid, &error);
    if (!started) {
        LogStartFailure(argv, error);
        g_clear_error(&error);
    }
    return started;
}

}  // namespace

bool RunDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        LogStartFailure(argv, nullptr);
        return false;
    }
    // Not through GLib's own fire-and-forget form: that waits for an intermediate child,
    // a second fork of this large process. The end is collected by a watch in the default
    // context instead (made from the worker: GLib's watches may be added from any thread).
    Fenwyr::BackgroundWorkers().Start("Program start", [argv] {
        GPid pid = 0;
        if (SpawnWatchable(argv, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, &pid)) {
            g_child_watch_add(pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
        }
    });
    return true;
}

std::string RunForOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* errors) {
    if (errors) {
        errors->clear();
    }
    if (argv.empty()) {
        LogStartFailure(argv, nullptr);
        return std::string();
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<gchar*> args = ArgvOf(argv);
    GError* error = nullptr;
    GPid pid = 0;
    gint out = -1;
    gint err = -1;
    const gboolean started = g_spawn_async_with_pipes(
        nullptr, args.data(), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL |
                                 G_SPAWN_CLOEXEC_PIPES),
        nullptr, nullptr, &pid, nullptr, &out, errors ? &err : nullptr, &error);
    if (!started) {
        LogStartFailure(argv, error);
        g_clear_error(&error);
        return std::string();
    }
    std::string output;
    char buffer[4096];
    // Standard output and (when captured) standard error are read side by side until the
    // program closes both or the deadline passes.
    pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = errors ? 2 : 1;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        const int ready = ::poll(streams, 2, static_cast<int>(left));
        if (ready <= 0) {
            continue;  // EINTR or the deadline, which is checked above
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(streams[i].fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                ::close(streams[i].fd);
                streams[i].fd = -1;  // poll skips it from now on
                --open;
                continue;
            }
            std::string& into = i == 0 ? output : *errors;
            if (i == 0 || into.size() < MAX_CAPTURED_ERRORS) {
                into.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    for (pollfd& stream : streams) {
        if (stream.fd >= 0) {
            ::close(stream.fd);
        }
    }
    if (errors && errors->size() > MAX_CAPTURED_ERRORS) {
        errors->resize(MAX_CAPTURED_ERRORS);
    }
    if (!Collect(pid, deadline)) {
        VLOG_WARNING("Program %s did not finish within %d ms: stopped.", argv[0].c_str(), timeoutMs);
    }
    g_spawn_close_pid(pid);
    return output;
}

struct WatchedChild::Run {
    bool groupLeader = false;
    std::weak_ptr<WatchedChild*> owner;  // the GUI thread's only

    // Shared by the starting worker and the GUI thread.
    std::mutex mutex;
    bool started = false;  // the start has been made (pid is 0 when it failed)
    GPid pid = 0;
    int killSignal = 0;  // a kill asked for before the child existed

    // kill(2) of the child (its group when it leads one). Under `mutex`, with a pid.
    int Signal(int signal) const { return ::kill(groupLeader ? -pid : pid, signal); }
};

namespace {

// The start's outcome, handed from the worker to the GUI thread's loop.
struct Started {
    std::shared_ptr<WatchedChild::Run> run;
    bool ok = false;
};

}  // namespace

WatchedChild::WatchedChild(EndHandler onEnd)
    : m_onEnd(std::move(onEnd)), m_self(std::make_shared<WatchedChild*>(this)) {}

WatchedChild::~WatchedChild() = default;  // the watch of a running child stays and collects it

bool WatchedChild::Start(const std::vector<std::string>& argv, bool groupLeader) {
    if (m_run) {
        return false;
    }
    if (argv.empty()) {
        LogStartFailure(argv, nullptr);
        return false;
    }
    auto run = std::make_shared<Run>();
    run->groupLeader = groupLeader;
    run->owner = m_self;
    m_run = run;
    Fenwyr::BackgroundWorkers().Start("Program start", [argv, run] {
        GPid pid = 0;
        const bool ok = SpawnWatchable(argv, static_cast<GSpawnFlags>(0),
                                       run->groupLeader ? BecomeGroupLeader : nullptr, &pid);
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->started = true;
            run->pid = ok ? pid : 0;
            // Killed while it was being started: it goes now, also when no loop runs any more.
            if (ok && run->killSignal != 0) {
                run->Signal(run->killSignal);
            }
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, OnStarted, new Started{run, ok},
                        [](gpointer data) { delete static_cast<Started*>(data); });
    });
    return true;
}

int WatchedChild::OnStarted(void* data) {
    const Started& started = *static_cast<Started*>(data);
    const std::shared_ptr<Run>& run = started.run;
    if (started.ok) {
        // Watched from the loop, as before any end is reported: GLib looks for an end that
        // came already when the watch is made, and the watch is only ever reported from the
        // loop. A killed child is watched too, so that it is collected.
        g_child_watch_add_full(G_PRIORITY_DEFAULT, run->pid, OnChildEnded, new std::shared_ptr<Run>(run),
                               [](gpointer data) { delete static_cast<std::shared_ptr<Run>*>(data); });
        return G_SOURCE_REMOVE;
    }
    const std::shared_ptr<WatchedChild*> owner = run->owner.lock();
    if (owner && (*owner)->m_run == run) {
        WatchedChild* self = *owner;
        self->m_run.reset();
        if (self->m_onEnd) {
            self->m_onEnd(127);  // as a shell reports a program it cannot run
        }
    }
    return G_SOURCE_REMOVE;
}

void WatchedChild::OnChildEnded(int pid, int status, void* data) {
    g_spawn_close_pid(pid);
    const std::shared_ptr<Run> run = *static_cast<std::shared_ptr<Run>*>(data);
    if (run->groupLeader) {
        // What the leader started and left behind goes with it: nothing would end it later,
        // as the run (and with it the group) is forgotten now. The group's number stays
        // taken while any member lives, and numbers are handed out again only after all the
        // others, so it is still this group's.
        ::kill(-pid, SIGKILL);
    }
    const std::shared_ptr<WatchedChild*> owner = run->owner.lock();
    if (!owner || (*owner)->m_run != run) {
        return;  // killed, or its owner is gone: collected, not reported
    }
    WatchedChild* self = *owner;
    self->m_run.reset();
    if (self->m_onEnd) {
        self->m_onEnd(ExitCodeOf(status));  // may start the next child or destroy this object
    }
}

int WatchedChild::Kill(int signal) {
    if (!m_run) {
        return -1;
    }
    const std::shared_ptr<Run> run = std::move(m_run);
    m_run.reset();
    std::lock_guard<std::mutex> lock(run->mutex);
    if (!run->started) {
        run->killSignal = signal;  // sent by the worker once the child exists
        return 0;
    }
    if (run->pid == 0) {
        return 0;  // it could not be started: nothing to end
    }
    // Its end is reported only after this call, so the number is still the child's or was
    // freed only a moment ago by GLib's collecting thread; a group's number stays taken
    // while any of its members lives.
    return run->Signal(signal);
}

bool WatchedChild::IsRunning() const {
    return m_run != nullptr;
}

int WatchedChild::Pid() const {
    if (!m_run) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_run->mutex);
    return m_run->pid;
}

}  // namespace Veltrano
