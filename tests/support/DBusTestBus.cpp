/*
 * Runs the D-Bus side of a test: private buses, services that answer from their own threads, a log
 * of calls, and a bus launch that hangs on demand. The buses have to be up first, because a
 * service connects to an address that a daemon has printed. A service's thread reports readiness
 * or an error back under a mutex, and later work reaches it as sources on its GMainContext. Waits
 * for startup and for replies run against deadlines, so a stuck peer fails the test instead of
 * freezing it.
 */
#include "support/DBusTestBus.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnv.h"

extern char** environ;

namespace Veltrano {
namespace Test {

namespace {

constexpr int START_TIMEOUT_MS = 5000;
constexpr int STOP_TIMEOUT_MS = 2000;

// Deadlines use the steady clock, so a change of the wall clock during a test neither shortens nor
// stretches a wait.
long long MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A bus that lets every client own any name and talk to anyone: fine for a private
// bus that lives as long as one test.
std::string BusConfig(const std::string& type, const std::string& socketPath) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>" +
           type +
           "</type>\n"
           "  <listen>unix:path=" +
           socketPath +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Reads one line from `fd` within the deadline; "" on timeout or end of file.
std::string ReadLine(int fd, long long deadlineMs) {
    std::string line;
    const auto ended = [](const std::string& text) { return !text.empty() && text.back() == '\n'; };
    // Turns the absolute deadline into the time left: a deadline of 5000 with the clock at 4200
    // leaves 800 ms, and one already past gives 0, not a negative wait.
    if (!ReadUntil(fd, line, ended, static_cast<int>(std::max(0LL, deadlineMs - MonotonicMs())))) {
        return std::string();
    }
    line.pop_back();
    return line;
}

const char* EnvName(GBusType bus) {
    return bus == G_BUS_TYPE_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}

}  // namespace

DBusTestBuses::DBusTestBuses() = default;

DBusTestBuses::~DBusTestBuses() {
    Stop();
}

const std::string& DBusTestBuses::Address(GBusType bus) const {
    return bus == G_BUS_TYPE_SYSTEM ? m_system.address : m_session.address;
}

// `name` is used three ways: "session" gives session.conf, session_bus_socket and the <type> in
// the configuration, so it must be a bus type that dbus-daemon knows.
void DBusTestBuses::StartDaemon(Daemon& daemon, const std::string& name) {
    const std::string config = m_dir + "/" + name + ".conf";
    WriteFile(config, BusConfig(name, m_dir + "/" + name + "_bus_socket"));

    int pipeFds[2];
    // Both ends close on exec, so the daemon does not inherit them as they are; the dup2 action
    // gives it the write end as standard output, and that copy stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const std::string configArg = "--config-file=" + config;
    // --nofork keeps the daemon at the spawned pid, which StopDaemon() signals and reaps;
    // --print-address=1 writes the address to descriptor 1, the pipe.
    const char* const argv[] = {"dbus-daemon", configArg.c_str(),   "--nofork",
                                "--nopidfile", "--print-address=1", nullptr};
    pid_t pid = -1;
    const int rc =
        ::posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
    // The parent drops its write end right after the spawn. While that stayed open, a daemon that
    // died early would not show as end of file, and ReadLine() would sit out the whole timeout.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start dbus-daemon (is the dbus package installed?)");
    }
    // Stored before the address is read, so that StopDaemon() can still end the process when no
    // address comes and this throws.
    daemon.pid = pid;
    daemon.address = ReadLine(pipeFds[0], MonotonicMs() + START_TIMEOUT_MS);
    ::close(pipeFds[0]);
    if (daemon.address.empty()) {
        throw std::runtime_error("dbus-daemon (" + name + ") did not report its address");
    }
}

void DBusTestBuses::StopDaemon(Daemon& daemon) {
    if (daemon.pid <= 0) {
        return;
    }
    ::kill(daemon.pid, SIGTERM);
    const long long deadline = MonotonicMs() + STOP_TIMEOUT_MS;
    int status = 0;
    // WNOHANG gives 0 while the child runs, so this polls about every 2 ms. After 2000 ms SIGKILL
    // follows, and the blocking wait then collects the child so that no zombie stays behind.
    while (::waitpid(daemon.pid, &status, WNOHANG) == 0) {
        if (MonotonicMs() >= deadline) {
            ::kill(daemon.pid, SIGKILL);
            ::waitpid(daemon.pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    daemon.pid = -1;
    daemon.address.clear();
}

void DBusTestBuses::Start() {
    if (m_started) {
        return;
    }
    // Set before the work: if a step below throws, another Start() does nothing until Stop() has
    // cleared the flag.
    m_started = true;
    m_dir = MakeTempDir("dbus");
    StartDaemon(m_session, "session");
    StartDaemon(m_system, "system");
    // Both daemons have reported by now, and the variables must be in place before g_bus_get_sync
    // below looks for the buses.
    m_env.Set(EnvName(G_BUS_TYPE_SESSION), m_session.address);
    m_env.Set(EnvName(G_BUS_TYPE_SYSTEM), m_system.address);

    // GIO's shared bus connections end the process when their bus goes away. Take
    // them now, on our buses, and keep them from doing that when Stop() ends them.
    for (GBusType bus : {G_BUS_TYPE_SESSION, G_BUS_TYPE_SYSTEM}) {
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_sync(bus, nullptr, &error);
        if (!connection) {
            const std::string message = error ? error->message : "unknown error";
            g_clear_error(&error);
            throw std::runtime_error("cannot connect to the test bus: " + message);
        }
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        m_singletons.push_back(connection);
    }
}

void DBusTestBuses::MakeUnreachable(GBusType bus) {
    if (m_dir.empty()) {
        m_dir = MakeTempDir("dbus");
    }
    m_env.Set(EnvName(bus), "unix:path=" + m_dir + "/no_bus_here");
}

void DBusTestBuses::Stop() {
    // Close GIO's shared connections and let them go, so that the next fixture in
    // this process gets fresh ones. Proxies hand their last references back through
    // the default main context, so run it until the connections are gone.
    std::vector<gpointer> alive(m_singletons.size(), nullptr);
    // GLib nulls alive[i] when that connection is finalized. It keeps the slot's address, so the
    // vector has its full size from the start and must not grow. The weak pointer goes on before
    // the unref, which may free the object.
    for (size_t i = 0; i < m_singletons.size(); ++i) {
        alive[i] = m_singletons[i];
        g_object_add_weak_pointer(G_OBJECT(m_singletons[i]), &alive[i]);
        g_dbus_connection_close_sync(m_singletons[i], nullptr, nullptr);
        g_object_unref(m_singletons[i]);
    }
    m_singletons.clear();
    const long long deadline = MonotonicMs() + STOP_TIMEOUT_MS;
    auto anyAlive = [&alive] {
        for (gpointer p : alive) {
            if (p) {
                return true;
            }
        }
        return false;
    };
    while (anyAlive() && MonotonicMs() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) {
            ::usleep(1000);
        }
    }
    // Slots still set belong to live connections. Their weak pointers must come off before `alive`
    // goes out of scope, or a later finalization would write into freed memory.
    for (gpointer& p : alive) {
        if (p) {
            g_object_remove_weak_pointer(G_OBJECT(p), &p);
            std::fprintf(stderr,
                         "warning: a connection to the test bus is still referenced after the test\n");
        }
    }
    StopDaemon(m_session);
    StopDaemon(m_system);
    m_env.Restore();
    m_started = false;
}

// ---------------------------------------------------------------------------

DBusServiceThread::DBusServiceThread(std::string busAddress, std::string busName, Setup setup)
    : m_address(std::move(busAddress)), m_busName(std::move(busName)), m_setup(std::move(setup)) {}

DBusServiceThread::~DBusServiceThread() {
    Stop();
}

void DBusServiceThread::Start() {
    if (m_thread.joinable()) {
        return;
    }
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    // Reset before the thread exists, so no lock is needed and a restart does not see the result
    // of the run before.
    m_ready = false;
    m_error.clear();
    m_thread = std::thread([this] { Run(); });

    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ready =
        m_cond.wait_for(lock, std::chrono::milliseconds(START_TIMEOUT_MS), [this] { return m_ready; });
    const std::string error = ready ? m_error : "the service did not start in time";
    // Stop() joins the thread, and Run() needs this mutex to report. Holding it across the join
    // would deadlock after a timeout.
    lock.unlock();
    if (!error.empty()) {
        Stop();
        throw std::runtime_error("test service " + m_busName + ": " + error);
    }
}

// The life of the service thread: connect, export, own the name, report, serve, take down. A
// failure is kept as text and skips the remaining setup, but the report and the teardown still
// run, so Start() wakes with the reason.
void DBusServiceThread::Run() {
    // Comes before the connection and the exports, because GDBus dispatches method calls to the
    // context that is the thread default when an object is exported.
    g_main_context_push_thread_default(m_context);
    std::string error;
    Cleanup cleanup;
    GError* gerror = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &gerror);
    if (!connection) {
        error = std::string("cannot connect: ") + (gerror ? gerror->message : "");
    } else {
        try {
            cleanup = m_setup(connection);
        } catch (const std::exception& e) {
            error = std::string("setup failed: ") + e.what();
        }
    }
    if (error.empty()) {
        // 4: do not queue; a reply of 1 means we are the primary owner.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", m_busName.c_str(), 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, START_TIMEOUT_MS, nullptr, &gerror);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        // `result` stays 0 when the call itself failed, and gerror says why. A reply of 3, for a
        // name someone else holds, leaves gerror null and so reads "already owned".
        if (result != 1) {
            error = std::string("cannot own the name: ") + (gerror ? gerror->message : "already owned");
        }
    }
    g_clear_error(&gerror);

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = error;
        m_ready = true;
    }
    m_cond.notify_all();

    // Calls that arrive between the report and this point wait in the context and are dispatched
    // once the loop runs.
    if (error.empty()) {
        g_main_loop_run(m_loop);
    }
    // Withdraws the objects while the connection is still open. This also runs when setup
    // succeeded but the name was refused.
    if (cleanup) {
        cleanup();
    }
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    // Let pending idle work (property notices of freed skeletons) finish.
    for (int i = 0; i < 100 && g_main_context_iteration(m_context, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(m_context);
}

// Call this only between Start() and Stop(): outside them m_context is null, which GLib takes for
// the default context. After a timeout the copy of `fn` may still run, so what it captures by
// reference must live on.
void DBusServiceThread::Invoke(const std::function<void()>& fn) {
    struct Call {
        std::function<void()> fn;
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    call->fn = fn;
    // The queued source owns this extra reference, and its destroy callback frees it whether the
    // source ran or was dropped. The Call therefore outlives a waiter that has timed out.
    auto* holder = new std::shared_ptr<Call>(call);
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& c = *static_cast<std::shared_ptr<Call>*>(data);
            c->fn();
            {
                std::lock_guard<std::mutex> lock(c->mutex);
                c->done = true;
            }
            c->cond.notify_all();
            return G_SOURCE_REMOVE;
        },
        holder, [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
    std::unique_lock<std::mutex> lock(call->mutex);
    if (!call->cond.wait_for(lock, std::chrono::milliseconds(START_TIMEOUT_MS), [&] { return call->done; })) {
        throw std::runtime_error("test service " + m_busName + " did not run the call in time");
    }
}

// A repeated call does nothing, as the thread is joined and the pointers are null. The loop and
// context are released after the join because Run() uses them until it returns. Do not call it on
// the service thread, which cannot join itself.
void DBusServiceThread::Stop() {
    if (m_thread.joinable()) {
        // Quit from inside the loop, so a quit that comes before the loop runs is not lost.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        m_thread.join();
    }
    if (m_loop) {
        g_main_loop_unref(m_loop);
        m_loop = nullptr;
    }
    if (m_context) {
        g_main_context_unref(m_context);
        m_context = nullptr;
    }
}

// ---------------------------------------------------------------------------

void ServiceCallLog::Add(std::string call) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_cond.notify_all();
}

std::vector<std::string> ServiceCallLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void ServiceCallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Counts what the log holds now, so after Clear() a wait for 1 needs a new call. Gives false on
// timeout.
bool ServiceCallLog::WaitForCount(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_calls.size() >= count; });
}

DBusServiceThread::Cleanup ExportSkeleton(gpointer skeleton, GDBusConnection* connection, const char* path) {
    GError* error = nullptr;
    if (!g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(skeleton), connection, path, &error)) {
        const std::string message = error ? error->message : "";
        g_clear_error(&error);
        g_object_unref(skeleton);
        throw std::runtime_error("cannot export " + std::string(path) + ": " + message);
    }
    // Holds the bare pointer and the caller's one reference, so it must run exactly once.
    return [skeleton] {
        g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(skeleton));
        g_object_unref(skeleton);
    };
}

HangingBusStart::HangingBusStart(GBusType bus, bool keepDisplay, int hangBoundMs)
    : m_dir(MakeTempDir("nobus")) {
    if (::mkdir((m_dir + "/bin").c_str(), 0700) != 0 || ::mkdir((m_dir + "/run").c_str(), 0700) != 0) {
        throw std::runtime_error("HangingBusStart: no folders in " + m_dir);
    }
    {
        // Hangs until the release file shows, the bound at most (in tenths of a second); then
        // fails the launch.
        std::ofstream script(m_dir + "/bin/dbus-launch");
        // The pid is written under a temporary name and then moved, so WaitLaunched() finds either
        // no file or a whole pid. The bound becomes a count of 0.1 s sleeps: 60000 gives 600, and
        // anything under 100 still gives 1.
        script << "#!/bin/sh\necho $$ > " << m_dir << "/launched.tmp\nmv " << m_dir << "/launched.tmp "
               << m_dir << "/launched\ni=0\nwhile [ ! -e " << m_dir << "/release ] && [ $i -lt "
               << std::max(1, hangBoundMs / 100) << " ]; do sleep 0.1; i=$((i+1)); done\nexit 1\n";
    }
    if (::chmod((m_dir + "/bin/dbus-launch").c_str(), 0700) != 0) {
        throw std::runtime_error("HangingBusStart: cannot make the script runnable");
    }
    if (bus == G_BUS_TYPE_SYSTEM) {
        m_env.Set("DBUS_SYSTEM_BUS_ADDRESS", "autolaunch:");
    } else {
        m_env.Unset("DBUS_SESSION_BUS_ADDRESS");
        m_env.Set("XDG_RUNTIME_DIR", m_dir + "/run");  // no bus there either
        if (!keepDisplay) {
            m_env.Set("DISPLAY", ":97");  // GIO starts a bus only for an X session
        }
    }
    // The folder goes in front, so `dbus-launch` resolves to the script, while the `mv` and
    // `sleep` it uses are still found further along.
    const char* path = std::getenv("PATH");
    m_env.Set("PATH", m_dir + "/bin:" + std::string(path ? path : "/usr/bin:/bin"));
}

HangingBusStart::~HangingBusStart() {
    Release();
}

int HangingBusStart::WaitLaunched(int boundMs) const {
    const auto pid = [this] {
        const std::string text = ReadFile(m_dir + "/launched");
        return text.empty() ? 0 : std::atoi(text.c_str());
    };
    WaitUntil([&] { return pid() != 0; }, boundMs);
    return pid();
}

bool HangingBusStart::Hangs() const {
    const int pid = WaitLaunched(0);
    // Signal 0 delivers nothing and only tests that the process exists; the check for pid > 0
    // keeps 0 from meaning our own process group. After Release() this is false at once, though
    // the script may sleep a little longer.
    return pid > 0 && ::kill(pid, 0) == 0 && !std::ifstream(m_dir + "/release").good();
}

void HangingBusStart::Release() {
    std::ofstream(m_dir + "/release").put('\n');
}

}  // namespace Test
}  // namespace Veltrano
