/*
 * Changes the number of displays on the test X server and reads back what the toolkit and the
 * server make of it. The plugging is done by a helper program named in the environment; the wait
 * for wxWidgets to notice comes after it.
 */
#include "support/DisplayLayout.h"

// The test fixtures first: X11 defines None, which GoogleTest uses as a name.
#include "support/GuiTest.h"
#include "support/TestEnv.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <wx/display.h>

extern char** environ;

namespace Veltrano {
namespace Test {

namespace {

const char* Xdrive() {
    const char* path = std::getenv("VELTRANO_XDRIVE");
    return path && *path ? path : nullptr;
}

// Runs `xdrive displays N MS` (which waits at most MS itself); false when it fails or hangs.
bool RunXdrive(int count) {
    // Xdrive() must not be null here; PlugDisplays() checks that through OnTwoDisplayServer()
    // first.
    const std::string program = Xdrive();
    const std::string number = std::to_string(count);
    const int boundMs = WaitBoundMs(10000);
    const std::string bound = std::to_string(boundMs);
    const char* argv[] = {program.c_str(), "displays", number.c_str(), bound.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return false;
    }
    // Twice the helper's own bound, so it can give up by itself first: a bound of 10000 ms is
    // killed after 20000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * boundMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(10 * 1000);
    }
    // Death by a signal counts as failure, like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OnTwoDisplayServer() {
    const char* socket = std::getenv("VELTRANO_RFB_SOCKET");
    return socket && *socket && Xdrive();
}

bool PlugDisplays(int count) {
    return OnTwoDisplayServer() && RunXdrive(count);
}

bool SetDisplayCount(int count) {
    if (!PlugDisplays(count)) {
        return false;
    }
    // The toolkit learns of the change from the X server's events.
    return GuiTest::Pump(
        [count] {
            // Dropped on each poll, or GetCount() could keep answering from the old layout.
            wxDisplay::InvalidateCache();
            return static_cast<int>(wxDisplay::GetCount()) == count;
        },
        10000);
}

bool ViewableWindowRect(unsigned long window, wxRect& rect) {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk) || !window) {
        return false;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    // Without the trap, an X error for a vanished window would end the program under GDK's default
    // handling.
    gdk_x11_display_error_trap_push(gdk);  // the window may be gone
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    // Maps the window's own corner (0,0) to root coordinates, as a.x and a.y are relative to the
    // parent.
    const bool ok = XGetWindowAttributes(display, window, &a) &&
                    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const bool failed = gdk_x11_display_error_trap_pop(gdk) != 0;
    // IsViewable also rules out a mapped window with an unmapped ancestor. `rect` is left
    // untouched on failure.
    if (!ok || failed || a.map_state != IsViewable) {
        return false;
    }
    rect = wxRect(x, y, a.width, a.height);
    return true;
}

}  // namespace Test
}  // namespace Veltrano
