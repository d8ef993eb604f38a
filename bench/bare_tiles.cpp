// The reference of the meeting-screen figures: a bare program that links the engine stand-in,
// opens 9 plain X windows in a 3x3 grid over the display and lets the stand-in draw a member's
// test pattern into each (8 members and the local preview). No toolkit.
//
//   bare_tiles cpu [--fps 15] [--seconds 10]
//       CPU of the process (all threads, percent of one core) over the seconds, after it settled.
//   bare_tiles map [--runs 5] [--strip N]
//       Time from creating the 9 windows until each is mapped and shows its member's pattern;
//       median of the runs (each run's windows are destroyed again).
//       --strip N: N windows of a speaker strip's tiles instead (192x108 at 1920x1080, one pixel
//       apart in one row centred over the screen, 120 pixels from its bottom edge), each showing a
//       member's pattern; a window shows it when the screen, read from another X connection (as a
//       person's screenshot), has that colour at 75 % across and half-way down the window.
//
// Prints one JSON line or {"error":…}. Needs DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "VexMESim.h"
#include "VexMediaEngine.h"

#include "report.h"

using Clock = std::chrono::steady_clock;

namespace {

using Bench::Fail;
using Bench::Median;
using Bench::ProcessCpuSeconds;

constexpr int kTiles = 9;

long WindowPixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Bounded wait on a condition, polled every millisecond.
template <class Pred>
bool WaitFor(Pred done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Where window i of `count` stands: a 3x3 grid over the screen, or (strip) one row of a
// speaker strip's tiles scaled from the 1920x1080 design.
XRectangle Place(Display* display, int i, int count, bool strip) {
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    if (!strip) {
        const int w = width / 3, h = height / 3;
        return {static_cast<short>((i % 3) * w), static_cast<short>((i / 3) * h),
                static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    }
    const int w = 192 * width / 1920, h = 108 * height / 1080, gap = 1;
    const int left = (width - ((w + gap) * count - gap)) / 2;
    return {static_cast<short>(left + (w + gap) * i), static_cast<short>(960 * height / 1080),
            static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
}

struct Tiles {
    // Creates and maps the windows and waits until the server mapped them all.
    bool Open(Display* display, int count, bool strip) {
        const int screen = DefaultScreen(display);
        for (int i = 0; i < count; ++i) {
            const XRectangle r = Place(display, i, count, strip);
            const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), r.x, r.y, r.width,
                                                      r.height, 0, 0, BlackPixel(display, screen));
            XSetWindowAttributes attributes;
            attributes.override_redirect = True;  // no window manager's placement
            XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
            XSelectInput(display, window, StructureNotifyMask);
            XMapWindow(display, window);
            windows.push_back(window);
        }
        XFlush(display);
        int mapped = 0;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (mapped < count && Clock::now() < end) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) ++mapped;
        }
        return mapped == count;
    }
    void Close(Display* display) {
        for (const Window window : windows) XDestroyWindow(display, window);
        XSync(display, False);
        windows.clear();
    }
    std::vector<Window> windows;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: bare_tiles cpu|map [options]");
    const std::string mode = argv[1];
    int fps = 15, runs = 5, strip = 0;
    double seconds = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--fps") fps = std::atoi(argv[i + 1]);
        else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--strip")
            strip = std::max(1, std::min(9, std::atoi(argv[i + 1])));
        else return Fail("unknown option " + option);
    }
    XInitThreads();
    const Bench::DisplayConnection connection = Bench::OpenDisplay();
    Display* display = connection.get();
    if (!display) return Fail("no X display");
    if (strip && mode != "map") return Fail("--strip is for the map mode");
    XSetErrorHandler(IgnoreErrors);

    auto engine = VexME::VexMediaEngineI::create();
    VexME::Sim::reset();
    VexME::Sim::setDefaultDelay(5);
    VexME::Sim::setFrameRate(fps);
    // The strip's windows all show members; the grid's last window shows the local preview.
    const int windows = strip ? strip : kTiles;
    VexME::Sim::setSimulatedMembers(strip ? strip : kTiles - 1);
    VexME::VexConferenceManagerI* conference = engine->getConferenceManager();
    conference->startConference(VexME::ConferenceSettings{}, [](VexME::Result) {});
    if (!WaitFor([] { return VexME::Sim::inMeeting(); }, 10000) || !VexME::Sim::waitIdle()) {
        return Fail("the stand-in did not start its meeting");
    }
    std::vector<std::string> peers;
    for (const auto& m : VexME::Sim::members()) {
        if (!m.local) {
            VexME::Sim::memberVideo(m.uid, true);
            peers.push_back(m.uid);
        }
    }
    VexME::Sim::waitIdle();
    VexME::VexVideoManagerI* video = conference->getVideoManager();
    // The members' patterns go into the first windows, the local preview into the grid's last.
    const uint32_t quality = strip ? 180 : 360;
    const auto subscribe = [&](const Tiles& tiles) {
        for (size_t i = 0; i < peers.size(); ++i) {
            video->subscribeVideoAsync(peers[i], VexME::NativeWindow(tiles.windows[i]), quality,
                                       [](int32_t) {});
        }
        if (!strip) video->startPreview(VexME::NativeWindow(tiles.windows.back()), 1);
    };
    const auto unsubscribe = [&] {
        for (const auto& uid : peers) video->unsubscribeVideoAsync(uid, [](int32_t) {});
        if (!strip) video->stopPreview(1);
        VexME::Sim::waitIdle();
    };
    // The strip's windows are checked on the screen from a second connection.
    const Bench::DisplayConnection watcher = Bench::OpenDisplay();
    const auto shows = [&](const Tiles& tiles, size_t i) {
        const long rgb = static_cast<long>(VexME::Sim::patternColour(peers[i]));
        if (!strip) return WindowPixel(display, tiles.windows[i], 2, 2) == rgb;
        const XRectangle r = Place(display, static_cast<int>(i), strip, true);
        return WindowPixel(watcher.get(), DefaultRootWindow(watcher.get()), r.x + r.width * 3 / 4,
                           r.y + r.height / 2) == rgb;
    };

    int result = 0;
    if (mode == "cpu") {
        Tiles tiles;
        if (!tiles.Open(display, windows, strip > 0)) return Fail("the windows were not mapped");
        subscribe(tiles);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("{\"cpu_pct\":%.2f}\n", 100 * (ProcessCpuSeconds() - cpu0) / wall);
        unsubscribe();
        tiles.Close(display);
    } else if (mode == "map") {
        std::vector<double> times;
        for (int run = 0; run <= runs; ++run) {  // the first round only warms up
            Tiles tiles;
            const auto start = Clock::now();
            if (!tiles.Open(display, windows, strip > 0)) return Fail("the windows were not mapped");
            subscribe(tiles);
            const bool shown = WaitFor(
                [&] {
                    for (size_t i = 0; i < peers.size(); ++i) {
                        if (!shows(tiles, i)) return false;
                    }
                    return true;
                },
                10000);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            unsubscribe();
            tiles.Close(display);
            if (!shown) return Fail("the windows did not show their members");
            // The screen must have let go of this run's pictures before the next run looks.
            if (strip && !WaitFor(
                             [&] {
                                 for (size_t i = 0; i < peers.size(); ++i) {
                                     if (shows(tiles, i)) return false;
                                 }
                                 return true;
                             },
                             10000)) {
                return Fail("the screen kept the closed windows' pictures");
            }
            if (run > 0) times.push_back(ms);
        }
        std::printf("{\"map_ms\":%.1f,\"min_ms\":%.1f,\"max_ms\":%.1f,\"runs\":%d}\n", Median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    runs);
    } else {
        result = Fail("unknown mode " + mode);
    }
    std::fflush(stdout);
    conference->leaveConference();
    VexME::Sim::waitIdle();
    engine.reset();
    VexME::VexMediaEngineI::destroy();
    return result;
}
