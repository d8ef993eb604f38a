// Start-up time and idle memory of a GUI program: starts the command, waits for the first
// top-level window of that process to be mapped (an X event, no polling; under a window manager
// that reparents, the frame around it), and reports the time from exec to that moment; 10 s
// later (settable) it reads the process's resident memory, then ends the process. Over the idle
// time, from 2 s (settable) after the window mapped (or its second half when shorter), it also
// measures the CPU the process used (all threads, percent of one core) and its wake-ups: the
// voluntary context switches of all its threads, each a sleep that ended.
// The end is a SIGTERM, as a service manager sends it: the time from it to the process's end is
// reported too (-1 when the program was still there after 5 s and was killed). Over the same
// time it measures the CPU and wake-ups of the X server of the display (found through its lock
// file or its socket; -1 when it cannot be found), which draws what the program asks for.
//
//   startup_probe [--idle SECONDS] [--settle SECONDS] [--min-size PIXELS] [--timeout SECONDS]
//                 -- command [args...]
//
// Prints one JSON line: {"startup_ms":…,"rss_kb":…,"cpu_pct":…,"wakeups_per_s":…,"stop_ms":…,
// "xserver_cpu_pct":…,"xserver_wakeups_per_s":…} or {"error":…}. Needs DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

// Whether `frame` is a window manager's frame around a window of process `pid`: a window manager
// that reparents maps its frame on the root window, the program's own window inside it.
bool FramesWindowOf(Display* display, Window frame, pid_t pid) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = WindowPid(display, children[i]) == pid;
    }
    if (children) XFree(children);
    return found;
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

// User plus system CPU time of the whole process, in clock ticks; -1 when it cannot be read.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces: fields are counted after its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    const char* p = text.c_str() + close + 2;
    // Field 3 (state) comes first; utime and stime are fields 14 and 15.
    for (int field = 3; field < 14; ++field) {
        p = std::strchr(p, ' ');
        if (!p) return -1;
        ++p;
    }
    char* end = nullptr;
    const long long utime = std::strtoll(p, &end, 10);
    const long long stime = std::strtoll(end, nullptr, 10);
    return utime + stime;
}

// Voluntary context switches summed over the process's threads.
long long Wakeups(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long long total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::strtoll(line.c_str() + 24, nullptr, 10);
            }
        }
    }
    closedir(dir);
    return total;
}

// The process holding the listening socket of X display `number` (its path or the abstract
// name of the same), found through /proc; -1 when none is visible.
pid_t SocketOwner(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::ifstream unixSockets("/proc/net/unix");
    std::string line, inode;
    std::getline(unixSockets, line);  // the header
    while (inode.empty() && std::getline(unixSockets, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, node, name;
        fields >> num >> refs >> protocol >> flags >> type >> state >> node >> name;
        const bool listening = (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000) != 0;
        if (listening && (name == path || name == "@" + path)) inode = node;
    }
    if (inode.empty()) return -1;
    const std::string target = "socket:[" + inode + "]";
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t owner = -1;
    while (dirent* entry = owner < 0 ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            char link[64];
            const ssize_t n = readlink((fdDir + "/" + fd->d_name).c_str(), link, sizeof link - 1);
            if (n > 0 && target.compare(0, std::string::npos, link, n) == 0) {
                owner = static_cast<pid_t>(std::atol(entry->d_name));
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return owner;
}

// The process id of the X server of display `name` (":1", ":1.0", "unix:1"): from the lock
// file the server keeps while it runs, else the owner of its socket (a server started with
// -displayfd may keep no lock file); -1 when neither is found (a remote display).
pid_t ServerPid(const char* name) {
    const char* colon = name ? std::strrchr(name, ':') : nullptr;
    if (!colon) return -1;
    const int number = std::atoi(colon + 1);
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = -1;
    if (lock >> pid && pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
        return static_cast<pid_t>(pid);
    }
    return SocketOwner(number);
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

}  // namespace

int main(int argc, char** argv) {
    double idle = 10, settle = 2, timeout = 60;
    int minSize = 200;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return Fail("option without value");
        if (std::strcmp(argv[i], "--idle") == 0) idle = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--settle") == 0) settle = std::atof(argv[++i]);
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
            if (WindowPid(display, event.xmap.window) != child &&
                !FramesWindowOf(display, event.xmap.window, child)) {
                continue;
            }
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

    const auto mapped = start + std::chrono::microseconds(startupUs);
    const auto sample = mapped + std::chrono::duration<double>(idle);
    const auto settled = mapped + std::chrono::duration<double>(std::min(settle, idle / 2));
    // Bounded waits on the clock while the program runs on its own; the probe itself wakes
    // rarely (every 0.2 s) so as not to load the machine it measures.
    const auto waitUntil = [&](auto until) {
        while (Clock::now() < until) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            usleep(static_cast<useconds_t>(std::clamp<long long>(left, 1, 200000)));
        }
        return true;
    };
    if (!waitUntil(settled)) return Fail("the program ended while idle");
    const auto from = Clock::now();
    const pid_t server = ServerPid(DisplayString(display));
    const long long cpuFrom = CpuTicks(child), wakeFrom = Wakeups(child);
    const long long serverCpuFrom = server > 0 ? CpuTicks(server) : -1;
    const long long serverWakeFrom = server > 0 ? Wakeups(server) : -1;
    if (!waitUntil(sample)) return Fail("the program ended while idle");
    const long long cpuTo = CpuTicks(child), wakeTo = Wakeups(child);
    const long long serverCpuTo = server > 0 ? CpuTicks(server) : -1;
    const long long serverWakeTo = server > 0 ? Wakeups(server) : -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const long rss = ResidentKb(child);
    const auto stopped = Clock::now();
    kill(child, SIGTERM);
    double stopMs = -1;
    for (int tries = 0; tries < 5000; ++tries) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopped).count();
            break;
        }
        usleep(1000);
    }
    if (stopMs < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    const double cpuPct = 100.0 * (cpuTo - cpuFrom) / sysconf(_SC_CLK_TCK) / seconds;
    const double wakeups = (wakeTo - wakeFrom) / seconds;
    const bool serverRead =
        serverCpuFrom >= 0 && serverCpuTo >= 0 && serverWakeFrom >= 0 && serverWakeTo >= 0;
    const double serverCpuPct =
        serverRead ? 100.0 * (serverCpuTo - serverCpuFrom) / sysconf(_SC_CLK_TCK) / seconds : -1;
    const double serverWakeups = serverRead ? (serverWakeTo - serverWakeFrom) / seconds : -1;
    std::printf(
        "{\"startup_ms\":%.1f,\"rss_kb\":%ld,\"cpu_pct\":%.2f,\"wakeups_per_s\":%.2f,\"stop_ms\":%.1f,"
        "\"xserver_cpu_pct\":%.2f,\"xserver_wakeups_per_s\":%.2f}\n",
        startupUs / 1000.0, rss, cpuPct, wakeups, stopMs, serverCpuPct, serverWakeups);
    return 0;
}
