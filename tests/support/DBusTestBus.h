#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <sys/types.h>

#include "support/ScopedEnv.h"

namespace Veltrano {
namespace Test {

// A private pair of message buses for one test: two dbus-daemon processes with a
// configuration of our own, one standing in for the session bus and one for the
// system bus. Start() exports their addresses through DBUS_SESSION_BUS_ADDRESS and
// DBUS_SYSTEM_BUS_ADDRESS, so GIO's bus singletons (and everything built on
// g_bus_get) reach them; Stop() (or the destructor) closes those connections, ends
// both daemons and restores the environment. Every wait is bounded.
//
// GIO reads the addresses when it first connects to a bus, so start the buses
// before the code under test touches D-Bus.
class DBusTestBuses {
public:
    DBusTestBuses();
    ~DBusTestBuses();
    DBusTestBuses(const DBusTestBuses&) = delete;
    DBusTestBuses& operator=(const DBusTestBuses&) = delete;

    // Throws std::runtime_error when a daemon does not come up within a few seconds.
    void Start();
    void Stop();

    const std::string& SessionAddress() const { return m_session.address; }
    const std::string& SystemAddress() const { return m_system.address; }
    const std::string& Address(GBusType bus) const;

    // Points a bus's address at a socket that does not exist, so connecting to that
    // bus fails. For tests of an unreachable bus; undone by Stop().
    void MakeUnreachable(GBusType bus);

private:
    struct Daemon {
        pid_t pid = -1;
        std::string address;
    };
    void StartDaemon(Daemon& daemon, const std::string& name);
    static void StopDaemon(Daemon& daemon);

    std::string m_dir;
    Daemon m_session;
    Daemon m_system;
    ScopedEnv m_env;
    std::vector<GDBusConnection*> m_singletons;
    bool m_started = false;
};

// A bus that is being started and never comes, for one test: GIO finds no address for the
// bus given (the session bus: none set and no X session's; the system bus: "autolaunch:") and
// starts `dbus-launch` for one, which here is a script put first on PATH that notes its process
// id and then hangs until Release() or the destructor, `hangBoundMs` at most (a test whose own
// thread may be the one held gives a shorter bound, so that it goes on to report it). Whoever
// asks GIO for that bus waits meanwhile. The environment comes back on destruction. For the
// session bus the X display named is one of no X session (":97"), unless `keepDisplay` (a
// program test whose windows need the display): the launch is then made for the display of
// $DISPLAY.
class HangingBusStart {
public:
    explicit HangingBusStart(GBusType bus, bool keepDisplay = false, int hangBoundMs = 60000);
    ~HangingBusStart();
    HangingBusStart(const HangingBusStart&) = delete;
    HangingBusStart& operator=(const HangingBusStart&) = delete;

    // The hanging dbus-launch's process id once GIO has started it (bounded wait), else 0.
    int WaitLaunched(int boundMs) const;
    // Whether it still hangs.
    bool Hangs() const;
    // Ends the hang: the launch fails, and whoever waited for it gets the bus's failure.
    void Release();

private:
    std::string m_dir;
    ScopedEnv m_env;
};

// A D-Bus service run by a test: its own connection to a bus, owned by its own
// thread with its own GMainContext, so its method handlers run while the test's
// thread blocks in a synchronous call.
//
// `setup` runs on the service thread with the connection before the bus name is
// requested; it exports the service's objects (skeletons made from the generated
// bindings, for instance) and returns the matching cleanup, which runs on the same
// thread at Stop(). When Start() returns, the name is owned and the objects answer.
class DBusServiceThread {
public:
    using Cleanup = std::function<void()>;
    using Setup = std::function<Cleanup(GDBusConnection*)>;

    DBusServiceThread(std::string busAddress, std::string busName, Setup setup);
    ~DBusServiceThread();
    DBusServiceThread(const DBusServiceThread&) = delete;
    DBusServiceThread& operator=(const DBusServiceThread&) = delete;

    // Throws std::runtime_error when the service cannot connect, export or own its
    // name within a few seconds.
    void Start();
    void Stop();

    // Runs `fn` on the service thread and waits for it (bounded).
    void Invoke(const std::function<void()>& fn);

private:
    void Run();

    std::string m_address;
    std::string m_busName;
    Setup m_setup;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_ready = false;
    std::string m_error;
};

// Exports a generated skeleton at `path` on a service thread's connection (use it in
// a DBusServiceThread setup) and gives back the cleanup that withdraws and frees it.
// Throws std::runtime_error (freeing the skeleton) when the export fails.
DBusServiceThread::Cleanup ExportSkeleton(gpointer skeleton, GDBusConnection* connection, const char* path);

// Calls received by a test service, in order, as text ("Inhibit(veltrano,In meeting)").
// Thread-safe: the service thread adds, the test reads.
class ServiceCallLog {
public:
    void Add(std::string call);
    std::vector<std::string> Calls() const;
    void Clear();
    // Waits until at least `count` calls are recorded or `timeoutMs` passes.
    bool WaitForCount(size_t count, int timeoutMs = 5000) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<std::string> m_calls;
};

}  // namespace Test
}  // namespace Veltrano
