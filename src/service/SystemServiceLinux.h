#pragma once

#include <cstdint>
#include <string>

namespace Veltrano {

// The client's calls into the Linux desktop: keeps the screen saver off and the
// dock hidden while a meeting runs, and reads the machine's host name. Every D-Bus
// call creates its own proxy and blocks the calling thread until it completes.
class SystemService {
public:
    // Meeting started: puts the dock into automatic hiding and inhibits the screen
    // saver on the session bus. While an inhibit is held, a further call changes the
    // dock setting again but does not inhibit a second time. GUI thread only.
    void InhibitScreenSaver();
    // Meeting ended: shows the dock again and releases the inhibit held, if any.
    // GUI thread only.
    void UnInhibitScreenSaver();

    // The host name in UTF-8: the system bus host-name service's pretty name when it
    // is set, else the system host name; empty when the system bus cannot be
    // reached. Any thread.
    static std::string GetHostname();

    // Sets the hide mode of the desktop's dock (DOCK_SMART_HIDE or DOCK_KEEP_SHOWING) through
    // the gsettings program, run without a shell and not awaited. A desktop without that
    // dock's settings (the common case) is told once in the log, at Info, and left alone:
    // nothing is run and nothing reaches the terminal. GUI thread.
    static void SetDockHideMode(const char* mode);
    static const char* const DOCK_SMART_HIDE;
    static const char* const DOCK_KEEP_SHOWING;

    // Whether an inhibit is held (its cookie not yet released).
    bool IsInhibited() const { return m_inhibitHeld; }

private:
    uint32_t m_inhibitCookie = 0;
    bool m_inhibitHeld = false;
};

}  // namespace Veltrano
