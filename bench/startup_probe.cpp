// Start-up time and idle memory of a GUI program: starts the command, waits for the first
// top-level window of that process to be mapped (an X event, no polling), and reports the time
// from exec to that moment; 10 s later (settable) it reads the process's resident memory, then
// ends the process.
//
//   startup_probe [--idle SECONDS] [--min-size PIXELS] [--timeout SECONDS] -- command [args...]
//
// Prints one JSON line: {"startup_ms":…,"rss_kb":…} or {"error":…}. Needs DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Fail(const std::string& what) {
    std::printf("{\"error\":\"%s\"}\n", what.c_str());
    return 1;
}

// The process id that the window's _NET_WM_PID names, or -1.
long WindowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

}  // namespace

int main(int argc, char** argv) {
    double idle = 10, timeout = 60;
    int minSize = 200;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return Fail("option without value");
        if (std::strcmp(argv[i], "--idle") == 0) idle = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--min-size") == 0) minSize = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout") == 0) timeout = std::atof(argv[++i]);
        else return Fail(std::string("unknown option ") + argv[i]);
    }
    if (i + 1 >= argc) return Fail("no command");
    char** command = argv + i + 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail("no X display");
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return Fail("fork failed");
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }

    long long startupUs = -1;
    const int fd = ConnectionNumber(display);
    while (startupUs < 0) {
        while (XPending(display) > 0 && startupUs < 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) continue;
            const auto now = Clock::now();
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
            if (attributes.width < minSize || attributes.height < minSize) continue;
            if (WindowPid(display, event.xmap.window) != child) continue;
            startupUs = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
        }
        if (startupUs >= 0) break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return Fail("the program ended before it showed a window");
        if (Clock::now() - start > std::chrono::duration<double>(timeout)) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return Fail("no window within the time limit");
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
    }

    const auto sample = start + std::chrono::microseconds(startupUs) + std::chrono::duration<double>(idle);
    while (Clock::now() < sample) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return Fail("the program ended while idle");
        usleep(20000);
    }
    const long rss = ResidentKb(child);
    kill(child, SIGTERM);
    for (int tries = 0; tries < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++tries) usleep(50000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    std::printf("{\"startup_ms\":%.1f,\"rss_kb\":%ld}\n", startupUs / 1000.0, rss);
    return 0;
}
