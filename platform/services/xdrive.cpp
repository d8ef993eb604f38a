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
//
// Exit code 2 for a usage error or when the display or the XTest extension is missing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
                 "usage: xdrive windows | find TEXT [W H] | where WINDOW | pixel X Y | click X Y | move X Y | key NAME\n");
    return 2;
}

bool Number(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -100000 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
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
    int x = 0, y = 0;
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
    } else {
        rc = Usage();
    }
    XCloseDisplay(display);
    return rc;
}
