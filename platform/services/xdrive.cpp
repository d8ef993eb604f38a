// xdrive: drives the X display of $DISPLAY the way a person at it would, for scripts/run's
// tour: lists the windows on screen, finds one by its title, class or program, reads a pixel,
// and clicks or types through the XTest extension (the server sees real input events).
//
//   xdrive windows                 every mapped window: id, x y width height, pid, class, title
//   xdrive find TEXT [W H]         the topmost mapped window (of exactly W x H) whose title,
//                                  class or program name contains TEXT: prints "id x y w h";
//                                  exit code 0 when found, 1 when not
//   xdrive where WINDOW            where a window (id as 0x... or decimal) is on the screen:
//                                  "x y w h viewable|unmapped"; exit code 1 when it is gone
//   xdrive pixel X Y               the colour at X,Y as RRGGBB
//   xdrive click X Y               moves the pointer there and clicks the left button
//   xdrive move X Y                moves the pointer there
//   xdrive key NAME                presses and releases one key (an X key name: Return, Escape)
//   xdrive click-wait X Y MS X1,Y1,RRGGBB...
//                                  clicks at X,Y, then reads the screen at each spot every
//                                  millisecond until all show their colours (each channel within
//                                  12): prints the milliseconds from the press to that moment;
//                                  exit code 1 when MS milliseconds passed first
//   xdrive iconify WINDOW          asks the window manager to minimise a top-level window, as a
//                                  task bar does (the ICCCM WM_CHANGE_STATE request to the root
//                                  window); nothing happens without a window manager
//   xdrive displays N [MS]         lays the screen out as N displays of 1920x1080 side by side
//                                  (1 or 2: plugging in or pulling out a second display) and
//                                  waits until the X server reports N monitors: the whole
//                                  within MS milliseconds (10000 without it; a caller on a
//                                  loaded machine gives more).
//                                  Needs a VNC X server (Xvnc) whose RFB Unix socket is named in
//                                  $VELTRANO_RFB_SOCKET: its RandR outputs follow the layout
//                                  its RFB client asks for. Exit code 1 when that fails.
//
// Exit code 2 for a usage error or when the display or the XTest extension is missing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Found {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    long pid = 0;
    std::string klass, title, program;
};

std::string TextProperty(Display* display, Window window, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8) {
        text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return text;
}

long Pid(Display* display, Window window) {
    const Atom atom = XInternAtom(display, "_NET_WM_PID", True);
    if (atom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

std::string Program(long pid) {
    if (pid <= 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The mapped windows under `parent` that carry a class or a title (what a toolkit makes for a
// top-level window or popup), in stacking order from the top, with root coordinates.
void Collect(Display* display, Window parent, std::vector<Found>& out) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        Found f;
        f.id = children[i];
        Window child = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &f.x, &f.y, &child);
        f.width = a.width;
        f.height = a.height;
        XClassHint hint;
        if (XGetClassHint(display, children[i], &hint)) {
            f.klass = std::string(hint.res_name ? hint.res_name : "") + "." + (hint.res_class ? hint.res_class : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        f.title = TextProperty(display, children[i], "_NET_WM_NAME");
        if (f.title.empty()) f.title = TextProperty(display, children[i], "WM_NAME");
        f.pid = Pid(display, children[i]);
        f.program = Program(f.pid);
        if (!f.klass.empty() || !f.title.empty()) {
            out.push_back(f);
        } else {
            // A window manager's frame: its client window is below it.
            Collect(display, children[i], out);
        }
    }
    if (children) XFree(children);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: xdrive windows | find TEXT [W H] | where WINDOW | pixel X Y | click X Y | move X Y | key NAME"
                 " | click-wait X Y MS X1,Y1,RRGGBB... | iconify WINDOW | displays N [MS]\n");
    return 2;
}

// ---- displays: the RFB layout request of a VNC X server ---------------------------------

constexpr int DISPLAY_WIDTH = 1920;
constexpr int DISPLAY_HEIGHT = 1080;
constexpr int DISPLAYS_WAIT_MS = 10000;
using Deadline = std::chrono::steady_clock::time_point;

// Reads exactly `size` bytes by `deadline`.
bool ReadAll(int fd, void* data, size_t size, Deadline deadline) {
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t got = read(fd, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const std::vector<unsigned char>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// Connects as an RFB 3.8 client without authentication and asks for `count` screens side by
// side (SetDesktopSize); the server makes its RandR outputs follow.
bool RequestLayout(const char* socketPath, int count, Deadline deadline, std::string& error) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "no socket";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(socketPath) >= sizeof(address.sun_path)) {
        close(fd);
        error = "the socket path is too long";
        return false;
    }
    std::strcpy(address.sun_path, socketPath);
    bool ok = false;
    unsigned char version[12];
    unsigned char types = 0;
    std::vector<unsigned char> list;
    uint32_t result = 1;
    unsigned char init[24];
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        error = "cannot connect to the RFB socket";
    } else if (!ReadAll(fd, version, sizeof(version), deadline) || std::memcmp(version, "RFB 003.", 8) != 0) {
        error = "not an RFB server";
    } else if (!WriteAll(fd, {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}) ||
               !ReadAll(fd, &types, 1, deadline) || types == 0) {
        error = "the server offers no security type";
    } else if ((list.resize(types), !ReadAll(fd, list.data(), types, deadline)) ||
               std::find(list.begin(), list.end(), 1) == list.end()) {
        error = "the server asks for authentication";
    } else if (!WriteAll(fd, {1}) || !ReadAll(fd, &result, 4, deadline) || result != 0) {
        error = "the server refused the connection";
    } else if (!WriteAll(fd, {1}) || !ReadAll(fd, init, sizeof(init), deadline)) {
        error = "no server init";
    } else {
        uint32_t nameLength = (uint32_t(init[20]) << 24) | (uint32_t(init[21]) << 16) | (uint32_t(init[22]) << 8) | init[23];
        std::vector<unsigned char> name(nameLength);
        std::vector<unsigned char> request{2, 0};  // SetEncodings: the extended desktop size
        Put16(request, 1);
        Put32(request, static_cast<uint32_t>(-308));
        request.insert(request.end(), {251, 0});  // SetDesktopSize
        Put16(request, static_cast<unsigned>(DISPLAY_WIDTH * count));
        Put16(request, DISPLAY_HEIGHT);
        request.insert(request.end(), {static_cast<unsigned char>(count), 0});
        for (int i = 0; i < count; ++i) {
            Put32(request, static_cast<uint32_t>(i + 1));
            Put16(request, static_cast<unsigned>(DISPLAY_WIDTH * i));
            Put16(request, 0);
            Put16(request, DISPLAY_WIDTH);
            Put16(request, DISPLAY_HEIGHT);
            Put32(request, 0);
        }
        // An update request last: its answer tells that the layout request was read.
        request.insert(request.end(), {3, 0});
        for (int i = 0; i < 4; ++i) Put16(request, i < 2 ? 0 : 16);
        unsigned char answer = 0xFF;
        ok = (nameLength < 4096 && ReadAll(fd, name.data(), nameLength, deadline)) && WriteAll(fd, request) &&
             ReadAll(fd, &answer, 1, deadline);
        if (!ok) error = "the layout request was not answered";
    }
    close(fd);
    return ok;
}

int MonitorCount(Display* display, Window root) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors) XRRFreeMonitors(monitors);
    return count;
}

int Displays(Display* display, Window root, int count, int limitMs) {
    const char* path = std::getenv("VELTRANO_RFB_SOCKET");
    if (!path || !*path) {
        std::fprintf(stderr, "xdrive: VELTRANO_RFB_SOCKET names no VNC server's socket\n");
        return 1;
    }
    std::string error;
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    if (!RequestLayout(path, count, deadline, error)) {
        std::fprintf(stderr, "xdrive: %s\n", error.c_str());
        return 1;
    }
    while (MonitorCount(display, root) != count) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "xdrive: the server reports %d monitors, not %d\n", MonitorCount(display, root), count);
            return 1;
        }
        usleep(20 * 1000);
    }
    return 0;
}

// A spot of the screen and the colour it should show.
struct Spot {
    int x = 0, y = 0;
    unsigned long rgb = 0;
};

bool ParseSpot(const char* text, Spot& spot) {
    char tail = 0;
    return std::sscanf(text, "%d,%d,%lx%c", &spot.x, &spot.y, &spot.rgb, &tail) == 3;
}

bool Shows(Display* display, Window root, const Spot& spot) {
    XImage* image = XGetImage(display, root, spot.x, spot.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xff),
                  b = static_cast<int>((spot.rgb >> shift) & 0xff);
        if (std::abs(a - b) > 12) return false;
    }
    return true;
}

// Clicks at x,y and waits until every spot shows its colour: the milliseconds from the press, or
// -1 when `limit` milliseconds passed first. The pointer moves there first, as a hand would.
double ClickAndWait(Display* display, Window root, int x, int y, int limit, const std::vector<Spot>& spots) {
    using Clock = std::chrono::steady_clock;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
    const auto start = Clock::now();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    const auto end = start + std::chrono::milliseconds(limit);
    while (Clock::now() < end) {
        if (std::all_of(spots.begin(), spots.end(), [&](const Spot& s) { return Shows(display, root, s); })) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return -1;
}

// A whole number in [low, high].
bool Number(const char* text, int& value, long low = -100000, long high = 100000) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// A bound in milliseconds: 1 ms to an hour.
bool Milliseconds(const char* text, int& value) {
    return Number(text, value, 1, 3600 * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdrive: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    int rc = 0;
    int x = 0, y = 0, waitMs = DISPLAYS_WAIT_MS;
    if (command == "windows" && argc == 2) {
        std::vector<Found> all;
        Collect(display, root, all);
        for (const auto& f : all) {
            std::printf("0x%lx %d %d %d %d pid=%ld %s %s \"%s\"\n", f.id, f.x, f.y, f.width, f.height, f.pid,
                        f.program.empty() ? "-" : f.program.c_str(), f.klass.empty() ? "-" : f.klass.c_str(),
                        f.title.c_str());
        }
    } else if (command == "find" && (argc == 3 || argc == 5)) {
        int width = 0, height = 0;
        if (argc == 5 && (!Number(argv[3], width) || !Number(argv[4], height))) return Usage();
        std::vector<Found> all;
        Collect(display, root, all);
        rc = 1;
        for (const auto& f : all) {
            const bool named = f.title.find(argv[2]) != std::string::npos ||
                               f.klass.find(argv[2]) != std::string::npos ||
                               f.program.find(argv[2]) != std::string::npos;
            if (named && (argc == 3 || (f.width == width && f.height == height))) {
                std::printf("0x%lx %d %d %d %d\n", f.id, f.x, f.y, f.width, f.height);
                rc = 0;
                break;
            }
        }
    } else if (command == "where" && argc == 3) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(argv[2], &end, 0);
        XWindowAttributes a;
        Window child = 0;
        // A window that is gone makes an X error; the default handler would end the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!*argv[2] || *end || !XGetWindowAttributes(display, id, &a) ||
            !XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child)) {
            rc = 1;
        } else {
            std::printf("%d %d %d %d %s\n", x, y, a.width, a.height, a.map_state == IsViewable ? "viewable" : "unmapped");
        }
    } else if (command == "iconify" && argc == 3) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(argv[2], &end, 0);
        if (!*argv[2] || *end || !XIconifyWindow(display, id, DefaultScreen(display))) {
            rc = 1;
        }
        XSync(display, False);
    } else if (command == "pixel" && argc == 4 && Number(argv[2], x) && Number(argv[3], y)) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            std::fprintf(stderr, "xdrive: cannot read the pixel at %d,%d\n", x, y);
            rc = 2;
        } else {
            std::printf("%06lx\n", XGetPixel(image, 0, 0) & 0xffffff);
            XDestroyImage(image);
        }
    } else if ((command == "click" || command == "move" || command == "key") && argc >= 3) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
            std::fprintf(stderr, "xdrive: the display has no XTest extension\n");
            XCloseDisplay(display);
            return 2;
        }
        if (command == "key" && argc == 3) {
            const KeySym sym = XStringToKeysym(argv[2]);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
            if (!code) {
                std::fprintf(stderr, "xdrive: no key %s on this display\n", argv[2]);
                rc = 2;
            } else {
                XTestFakeKeyEvent(display, code, True, CurrentTime);
                XTestFakeKeyEvent(display, code, False, CurrentTime);
            }
        } else if (command != "key" && argc == 4 && Number(argv[2], x) && Number(argv[3], y)) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
            if (command == "click") {
                XTestFakeButtonEvent(display, 1, True, CurrentTime);
                XTestFakeButtonEvent(display, 1, False, CurrentTime);
            }
        } else {
            rc = Usage();
        }
        XSync(display, False);
    } else if (command == "click-wait" && argc >= 6 && Number(argv[2], x) && Number(argv[3], y)) {
        int limit = 0;
        std::vector<Spot> spots(static_cast<size_t>(argc - 5));
        bool ok = Number(argv[4], limit) && limit > 0;
        for (int i = 5; ok && i < argc; ++i) ok = ParseSpot(argv[i], spots[static_cast<size_t>(i - 5)]);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!ok) {
            rc = Usage();
        } else if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
            std::fprintf(stderr, "xdrive: the display has no XTest extension\n");
            rc = 2;
        } else {
            const double ms = ClickAndWait(display, root, x, y, limit, spots);
            if (ms < 0) {
                std::fprintf(stderr, "xdrive: the spots did not show their colours within %d ms\n", limit);
                rc = 1;
            } else {
                std::printf("%.1f\n", ms);
            }
        }
    } else if (command == "displays" && (argc == 3 || (argc == 4 && Milliseconds(argv[3], waitMs))) &&
               Number(argv[2], x) && (x == 1 || x == 2)) {
        rc = Displays(display, root, x, waitMs);
    } else {
        rc = Usage();
    }
    XCloseDisplay(display);
    return rc;
}
