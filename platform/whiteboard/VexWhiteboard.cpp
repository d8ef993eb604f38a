// Stand-in of the external whiteboard program.
//
//   VexWhiteboard <link>
//
// Takes exactly one argument, the whiteboard link
// (kw1602://<domain>/init?room_id=..&..&token=..&..&owner=<X11 window>), logs it on its
// standard error with the token masked, opens a small window owned by the owner window
// that shows the room it runs for, and starts one child process (as the real program
// starts helpers). It ends on SIGTERM (taking the child with it) or SIGKILL; the child
// also ends when the program dies, and the client kills the whole process group.
//
// For tests:
//   VELTRANO_WHITEBOARD_RECORD=<file>  appends one line per start:
//       pid=<pid> child=<pid> argc=<argument count> link=<link with the token masked>
//   VELTRANO_WHITEBOARD_EXIT=<code>    ends at once with that code after recording.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_signalPipe[2] = {-1, -1};
pid_t g_child = 0;

void OnSignal(int) {
    const char byte = 1;
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The raw (still encoded) value of `key` in the link's query, empty when missing.
std::string QueryValue(const std::string& link, const std::string& key) {
    const size_t query = link.find('?');
    if (query == std::string::npos) return {};
    size_t pos = query + 1;
    while (pos <= link.size()) {
        const size_t end = std::min(link.find('&', pos), link.size());
        const std::string pair = link.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, key) == 0) {
            return pair.substr(eq + 1);
        }
        pos = end + 1;
    }
    return {};
}

std::string Masked(const std::string& link) {
    const std::string token = QueryValue(link, "token");
    const size_t at = link.find("&token=");
    if (at == std::string::npos) return link;
    const std::string head = token.size() > 8 ? token.substr(0, 4) : std::string();
    const std::string mask = head + "\xE2\x80\xA6(" + std::to_string(token.size()) + ")";
    return link.substr(0, at + 7) + mask + link.substr(at + 7 + token.size());
}

void EndChild() {
    if (g_child > 0) {
        kill(g_child, SIGKILL);
        waitpid(g_child, nullptr, 0);
        g_child = 0;
    }
}

// A window owned by `owner` that says which room the program runs for; null without a display.
Display* OpenWindow(Window owner, const std::string& room, Window& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 480, 120, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    const std::string title = "Whiteboard " + room;
    XStoreName(display, window, title.c_str());
    if (owner != 0) {
        XSetTransientForHint(display, window, owner);
    }
    XSelectInput(display, window, ExposureMask);
    XMapRaised(display, window);
    XFlush(display);
    return display;
}

void Draw(Display* display, Window window, const std::string& room) {
    const int screen = DefaultScreen(display);
    const std::string line = "Whiteboard running for room " + room;
    XDrawString(display, window, DefaultGC(display, screen), 20, 60, line.c_str(),
                static_cast<int>(line.size()));
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string link = argc > 1 ? argv[1] : "";
    std::fprintf(stderr, "VexWhiteboard: %d argument(s), link %s\n", argc - 1, Masked(link).c_str());

    if (pipe(g_signalPipe) != 0) return 3;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    g_child = fork();
    if (g_child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) pause();
    }

    if (const char* record = std::getenv("VELTRANO_WHITEBOARD_RECORD")) {
        if (FILE* file = std::fopen(record, "a")) {
            std::fprintf(file, "pid=%d child=%d argc=%d link=%s\n", static_cast<int>(getpid()),
                         static_cast<int>(g_child), argc - 1, Masked(link).c_str());
            std::fclose(file);
        }
    }
    if (argc != 2 || link.rfind("kw1602://", 0) != 0) {
        std::fprintf(stderr, "VexWhiteboard: usage: VexWhiteboard kw1602://<domain>/init?<values>\n");
        EndChild();
        return 2;
    }
    const char* code = std::getenv("VELTRANO_WHITEBOARD_EXIT");
    if (code && *code) {
        EndChild();
        return std::atoi(code);
    }

    const std::string room = PercentDecode(QueryValue(link, "room_id"));
    const Window owner = static_cast<Window>(std::strtoul(QueryValue(link, "owner").c_str(), nullptr, 10));
    Window window = 0;
    Display* display = OpenWindow(owner, room, window);

    for (;;) {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
        while (display && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose && event.xexpose.count == 0) Draw(display, window, room);
        }
        if (poll(fds, display ? 2 : 1, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) break;
        if (display && (fds[1].revents & (POLLERR | POLLHUP))) break;
    }
    std::fprintf(stderr, "VexWhiteboard: ending\n");
    EndChild();
    if (display) XCloseDisplay(display);
    return 0;
}
