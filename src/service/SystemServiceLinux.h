#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "util/CallQueue.h"

namespace Veltrano {

// The client's calls into the Linux desktop: keeps the screen saver off and the
// dock hidden while a meeting runs, and reads the machine's host name. Every D-Bus
// call creates its own proxy.
//
// The screen saver's inhibit and release are queued to a worker of this service and
// made there in the order asked for, so the caller (the GUI thread) never waits for the
// session bus: without one GIO starts dbus-launch and waits for it, and a service may be
// slow to answer. The cookie of the inhibit stays with that worker, which also sends it
// back; the outcome shows in the log. The worker does not hold up the end of the
// service or of the program: one stuck on the bus is left to the end of the process.
class SystemService {
public:
    SystemService();
    // Waits for nothing; calls still queued are made by the worker on its own.
    ~SystemService();
    SystemService(const SystemService&) = delete;
    SystemService& operator=(const SystemService&) = delete;

    // Meeting started: puts the dock into automatic hiding and inhibits the screen
    // saver on the session bus. While an inhibit is held, a further call changes the
    // dock setting again but does not inhibit a second time. Returns at once.
    void InhibitScreenSaver();
    // Meeting ended: shows the dock again and releases the inhibit held, if any.
    // Returns at once.
    void UnInhibitScreenSaver();
    // Waits until the calls asked for so far have been made; false on timeout (tests).
    bool WaitIdle(std::chrono::milliseconds wait);

    // The host name in UTF-8: the system bus host-name service's pretty name when it
    // is set, else the system host name; empty when the system bus cannot be
    // reached. Any thread but the GUI thread: it waits for the system bus (and for a bus
    // that is being started).
    static std::string GetHostname();

    // The GUI thread's way to the host name: GetHostname runs on a worker of its own and its
    // result comes back as a step of the event loop, where `done` takes it. The caller waits
    // for nothing. Dropping the returned lookup (GUI thread) drops the answer still to come;
    // a read stuck on the bus is left to the end of the process.
    class HostnameLookup {
    public:
        struct State;
        explicit HostnameLookup(std::shared_ptr<State> state);
        ~HostnameLookup();
        HostnameLookup(const HostnameLookup&) = delete;
        HostnameLookup& operator=(const HostnameLookup&) = delete;

    private:
        std::shared_ptr<State> m_state;
    };
    static std::unique_ptr<HostnameLookup> GetHostnameLater(std::function<void(const std::string&)> done);

    // A worker's host name read that can be given up: Read makes GetHostname's read on the
    // lookups' worker (as GetHostnameLater does) and waits for it, or until Abandon (any
    // thread), after which it gives "" at once. A stop thus ends a worker stuck on a bus that
    // does not answer; the read itself is left to the end of the process.
    class HostnameRead {
    public:
        HostnameRead();
        std::string Read();
        void Abandon();

        struct State;

    private:
        std::shared_ptr<State> m_state;
    };

    // Sets the hide mode of the desktop's dock (DOCK_SMART_HIDE or DOCK_KEEP_SHOWING) through
    // the gsettings program, run without a shell and not awaited. A desktop without that
    // dock's settings (the common case) is told once in the log, at Info, and left alone:
    // nothing is run and nothing reaches the terminal. GUI thread.
    static void SetDockHideMode(const char* mode);
    static const char* const DOCK_SMART_HIDE;
    static const char* const DOCK_KEEP_SHOWING;

    // Whether an inhibit is held (its cookie not yet released), as far as the calls
    // made so far tell.
    bool IsInhibited() const;

private:
    struct Inhibit;  // the worker's: the cookie held
    std::shared_ptr<Inhibit> m_inhibit;
    Fenwyr::CallQueue m_calls;
};

}  // namespace Veltrano
