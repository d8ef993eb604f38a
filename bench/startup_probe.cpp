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
// With --picture MS it also times the window's first complete picture, as a user sees it: from
// the map to the start of the CPU window it reads the screen over the window's area (its
// rectangle on the root, so windows the program shows over it count too) every MS milliseconds
// from its own X connection, and keeps a signature of each picture that differs from the one
// before (one hash per 32x32 tile). At the end of the idle time it reads the area a dozen times
// over a second: that last picture is the settled one, and tiles that differ between those
// readings are animated (a spinner, a caret) and left out of every comparison. The complete
// picture is the first one read whose other tiles all equal the settled picture's; its time is
// taken when its reading returned (so at most one interval late). What waits for a server is
// the caller's to keep still: run the program against a server that never answers, and its
// waiting state is what the settled picture shows. Reported: picture_ms (exec to the complete
// picture, -1 when none was read before the CPU window), first_change_ms (exec to the first
// picture that differs from the one read at the map: the first pixels the program drew),
// masked_pct (the share of the area left out as animated) and pictures (distinct pictures read).
//
//   startup_probe [--idle SECONDS] [--settle SECONDS] [--min-size PIXELS] [--timeout SECONDS]
//                 [--picture MS] -- command [args...]
//
// Prints one JSON line: {"startup_ms":…,"rss_kb":…,"cpu_pct":…,"wakeups_per_s":…,"stop_ms":…,
// "xserver_cpu_pct":…,"xserver_wakeups_per_s":…} or {"error":…}. Needs DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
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

// Reads one rectangle of the screen, through shared memory when the server offers it (a
// display-sized reading is then one copy in the server, not 8 MB through the socket).
class ScreenArea {
public:
    ScreenArea(Display* display, int x, int y, int width, int height)
        : m_display(display), m_x(x), m_y(y), m_width(width), m_height(height) {
        const int screen = DefaultScreen(display);
        if (XShmQueryExtension(display)) {
            m_image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                      ZPixmap, nullptr, &m_shm, width, height);
        }
        if (m_image) {
            m_shm.shmid =
                shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * height, IPC_CREAT | 0600);
            m_shm.shmaddr = m_shm.shmid >= 0 ? static_cast<char*>(shmat(m_shm.shmid, nullptr, 0))
                                             : reinterpret_cast<char*>(-1);
            m_shm.readOnly = False;
            if (m_shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &m_shm)) {
                m_image->data = m_shm.shmaddr;
                XSync(display, False);
                // Marked for removal now: it goes with the last detach, even if this program dies.
                shmctl(m_shm.shmid, IPC_RMID, nullptr);
                m_attached = true;
            } else {
                if (m_shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m_shm.shmaddr);
                if (m_shm.shmid >= 0) shmctl(m_shm.shmid, IPC_RMID, nullptr);
                XDestroyImage(m_image);
                m_image = nullptr;
            }
        }
    }
    ~ScreenArea() {
        if (m_attached) {
            XShmDetach(m_display, &m_shm);
            XSync(m_display, False);
            m_image->data = nullptr;
            XDestroyImage(m_image);
            shmdt(m_shm.shmaddr);
        } else if (m_image) {
            XDestroyImage(m_image);
        }
    }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    // The area's pixels now, or null when the server refused the reading.
    const XImage* Read() {
        const Window root = DefaultRootWindow(m_display);
        if (m_attached) {
            return XShmGetImage(m_display, root, m_image, m_x, m_y, AllPlanes) ? m_image : nullptr;
        }
        if (m_image) XDestroyImage(m_image);
        m_image = XGetImage(m_display, root, m_x, m_y, m_width, m_height, AllPlanes, ZPixmap);
        return m_image;
    }

private:
    Display* m_display;
    int m_x, m_y, m_width, m_height;
    XShmSegmentInfo m_shm{};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

constexpr int kTile = 32;
using Signature = std::vector<uint64_t>;  // one hash per tile, row by row

Signature Sign(const XImage& image) {
    const int columns = (image.width + kTile - 1) / kTile;
    const int rows = (image.height + kTile - 1) / kTile;
    Signature tiles(static_cast<size_t>(columns) * rows, 0x84222325cbf29ce4ull);
    const int bytesPerPixel = std::max(1, image.bits_per_pixel / 8);
    for (int y = 0; y < image.height; ++y) {
        const auto* line = reinterpret_cast<const unsigned char*>(image.data) +
                           static_cast<size_t>(y) * image.bytes_per_line;
        uint64_t* row = &tiles[static_cast<size_t>(y / kTile) * columns];
        for (int column = 0; column < columns; ++column) {
            const int x = column * kTile;
            const size_t bytes = static_cast<size_t>(std::min(kTile, image.width - x)) * bytesPerPixel;
            const unsigned char* p = line + static_cast<size_t>(x) * bytesPerPixel;
            uint64_t h = row[column];
            size_t i = 0;
            for (; i + 8 <= bytes; i += 8) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                h = (h ^ word) * 0x9e3779b97f4a7c15ull;
                h ^= h >> 32;
            }
            for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
            row[column] = h;
        }
    }
    return tiles;
}

struct Picture {
    long long us;  // exec to the end of its reading
    Signature tiles;
};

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
    double idle = 10, settle = 2, timeout = 60, pictureMs = 0;
    int minSize = 200;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return Fail("option without value");
        if (std::strcmp(argv[i], "--idle") == 0) idle = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--settle") == 0) settle = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--min-size") == 0) minSize = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout") == 0) timeout = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--picture") == 0) pictureMs = std::atof(argv[++i]);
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
    Window mappedWindow = None;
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
            mappedWindow = event.xmap.window;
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
    const auto abandon = [&](const char* what) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return Fail(what);
    };
    const auto sinceExec = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    // The window's area on the screen, as it was when it mapped.
    std::unique_ptr<ScreenArea> area;
    if (pictureMs > 0) {
        XWindowAttributes window{}, screen{};
        int x = 0, y = 0;
        Window unused = None;
        if (!XGetWindowAttributes(display, mappedWindow, &window) || !XGetWindowAttributes(display, root, &screen) ||
            !XTranslateCoordinates(display, mappedWindow, root, 0, 0, &x, &y, &unused)) {
            return abandon("the window went before its area was read");
        }
        const int left = std::max(0, x), top = std::max(0, y);
        const int width = std::min(screen.width, x + window.width) - left;
        const int height = std::min(screen.height, y + window.height) - top;
        if (width <= 0 || height <= 0) return abandon("the window is off the screen");
        area = std::make_unique<ScreenArea>(display, left, top, width, height);
    }
    const auto read = [&] { return area->Read(); };
    std::vector<Picture> pictures;  // each one that differs from the one before
    if (area) {
        // Polls until the CPU window starts, at most one reading per interval.
        const auto interval = std::chrono::microseconds(static_cast<long long>(pictureMs * 1000));
        auto due = Clock::now();
        while (Clock::now() < settled) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return Fail("the program ended while starting");
            const XImage* image = read();
            if (!image) return abandon("the screen could not be read");
            Signature tiles = Sign(*image);
            if (pictures.empty() || tiles != pictures.back().tiles) pictures.push_back({sinceExec(), std::move(tiles)});
            due += interval;
            const auto now = Clock::now();
            if (due < now) {
                due = now;  // a slow reading: the next one at once
            } else {
                usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count()));
            }
        }
    }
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
    double pictureAt = -1, firstChangeAt = -1, maskedPct = 0;
    if (area) {
        // The settled picture, and the tiles that still change: a dozen readings over a second.
        Signature settledTiles;
        std::vector<bool> animated;
        for (int reading = 0; reading < 12; ++reading) {
            if (reading > 0) usleep(90000);
            const XImage* image = read();
            if (!image) return abandon("the screen could not be read");
            Signature tiles = Sign(*image);
            if (reading > 0) {
                for (size_t t = 0; t < tiles.size(); ++t) {
                    if (tiles[t] != settledTiles[t]) animated[t] = true;
                }
            } else {
                animated.assign(tiles.size(), false);
            }
            settledTiles = std::move(tiles);
        }
        maskedPct = 100.0 * std::count(animated.begin(), animated.end(), true) / animated.size();
        const auto complete = [&](const Signature& tiles) {
            for (size_t t = 0; t < tiles.size(); ++t) {
                if (!animated[t] && tiles[t] != settledTiles[t]) return false;
            }
            return true;
        };
        for (const Picture& picture : pictures) {
            if (complete(picture.tiles)) {
                pictureAt = picture.us / 1000.0;
                break;
            }
        }
        if (pictures.size() > 1) firstChangeAt = pictures[1].us / 1000.0;
        area.reset();
    }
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
        "\"xserver_cpu_pct\":%.2f,\"xserver_wakeups_per_s\":%.2f",
        startupUs / 1000.0, rss, cpuPct, wakeups, stopMs, serverCpuPct, serverWakeups);
    if (pictureMs > 0) {
        std::printf(",\"picture_ms\":%.1f,\"first_change_ms\":%.1f,\"masked_pct\":%.1f,\"pictures\":%zu", pictureAt,
                    firstChangeAt, maskedPct, pictures.size());
    }
    std::printf("}\n");
    return 0;
}
