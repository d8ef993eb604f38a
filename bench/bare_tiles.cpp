// The reference of the meeting-screen figures: a bare program that links the engine stand-in,
// opens 9 plain X windows in a 3x3 grid over the display and lets the stand-in draw a member's
// test pattern into each (8 members and the local preview). No toolkit.
//
//   bare_tiles cpu [--fps 15] [--seconds 10] [--windows SPEC] [--xserver PID]
//       CPU of the process (all threads, percent of one core) over the seconds, after it settled.
//       --windows: instead of the grid, the windows another program's streams are drawn into,
//       comma-separated KIND[@QUALITY]:WxH+X+Y with KIND active (the engine's active video),
//       peer (the next member's video; quality 360 unless given) or preview (the local camera),
//       e.g. the speaker layout's "active:1920x1080+0+0,preview:192x108+575+960,peer@180:...".
//       --xserver: also the CPU of that process (the X server) over the same seconds.
//   bare_tiles map [--runs 5] [--windows SPEC | --strip N]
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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// One window and the stream drawn into it.
struct Place {
    enum Kind { Active, Peer, Preview } kind = Peer;
    unsigned quality = 360;
    int x = 0, y = 0, w = 0, h = 0;
};

// The 3x3 grid over the display: 8 members and the local preview last.
std::vector<Place> Grid(Display* display) {
    const int screen = DefaultScreen(display);
    const int w = DisplayWidth(display, screen) / 3, h = DisplayHeight(display, screen) / 3;
    std::vector<Place> places;
    for (int i = 0; i < kTiles; ++i) {
        Place place;
        place.kind = i + 1 < kTiles ? Place::Peer : Place::Preview;
        place.x = (i % 3) * w;
        place.y = (i / 3) * h;
        place.w = w;
        place.h = h;
        places.push_back(place);
    }
    return places;
}

// One row of a speaker strip's tiles, scaled from the 1920x1080 design.
std::vector<Place> Strip(Display* display, int count) {
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const int w = 192 * width / 1920, h = 108 * height / 1080, gap = 1;
    const int left = (width - ((w + gap) * count - gap)) / 2;
    std::vector<Place> places;
    for (int i = 0; i < count; ++i) {
        Place place;
        place.quality = 180;
        place.x = left + (w + gap) * i;
        place.y = 960 * height / 1080;
        place.w = w;
        place.h = h;
        places.push_back(place);
    }
    return places;
}

// Parses --windows; false on a malformed entry.
bool ParsePlaces(const std::string& spec, std::vector<Place>* places) {
    size_t start = 0;
    while (start <= spec.size()) {
        const size_t end = std::min(spec.find(',', start), spec.size());
        const std::string item = spec.substr(start, end - start);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        std::string kind = item.substr(0, colon);
        Place place;
        if (const size_t at = kind.find('@'); at != std::string::npos) {
            place.quality = static_cast<unsigned>(std::atoi(kind.c_str() + at + 1));
            kind.resize(at);
        }
        if (kind == "active") {
            place.kind = Place::Active;
        } else if (kind == "peer") {
            place.kind = Place::Peer;
        } else if (kind == "preview") {
            place.kind = Place::Preview;
        } else {
            return false;
        }
        if (std::sscanf(item.c_str() + colon + 1, "%dx%d%d%d", &place.w, &place.h, &place.x, &place.y) != 4 ||
            place.w <= 0 || place.h <= 0) {
            return false;
        }
        places->push_back(place);
        start = end + 1;
    }
    return !places->empty();
}

// User and system CPU seconds of another process so far (-1 when it cannot be read).
double OtherCpuSeconds(int pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return -1;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    const char* rest = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    // After the name: state, then 10 fields before utime and stime.
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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

struct Tiles {
    // Creates and maps the windows and waits until the server mapped them all.
    bool Open(Display* display, const std::vector<Place>& places) {
        const int screen = DefaultScreen(display);
        for (const Place& place : places) {
            const Window window =
                XCreateSimpleWindow(display, RootWindow(display, screen), place.x, place.y, static_cast<unsigned>(place.w),
                                    static_cast<unsigned>(place.h), 0, 0, BlackPixel(display, screen));
            XSetWindowAttributes attributes;
            attributes.override_redirect = True;  // no window manager's placement
            XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
            XSelectInput(display, window, StructureNotifyMask);
            XMapWindow(display, window);
            windows.push_back(window);
        }
        XFlush(display);
        const int count = static_cast<int>(windows.size());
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
    int fps = 15, runs = 5, xserver = 0, strip = 0;
    double seconds = 10;
    std::string windowSpec;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--fps") fps = std::atoi(argv[i + 1]);
        else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--windows") windowSpec = argv[i + 1];
        else if (option == "--xserver") xserver = std::atoi(argv[i + 1]);
        else if (option == "--strip")
            strip = std::max(1, std::min(9, std::atoi(argv[i + 1])));
        else return Fail("unknown option " + option);
    }
    XInitThreads();
    const Bench::DisplayConnection connection = Bench::OpenDisplay();
    Display* display = connection.get();
    if (!display) return Fail("no X display");
    if (strip && (mode != "map" || !windowSpec.empty())) return Fail("--strip is for the map mode, alone");
    XSetErrorHandler(IgnoreErrors);
    std::vector<Place> places;
    if (strip) {
        places = Strip(display, strip);
    } else if (windowSpec.empty()) {
        places = Grid(display);
    } else if (!ParsePlaces(windowSpec, &places)) {
        return Fail("bad --windows " + windowSpec);
    }
    const int peerPlaces = static_cast<int>(
        std::count_if(places.begin(), places.end(), [](const Place& p) { return p.kind == Place::Peer; }));

    auto engine = VexME::VexMediaEngineI::create();
    VexME::Sim::reset();
    VexME::Sim::setDefaultDelay(5);
    VexME::Sim::setFrameRate(fps);
    // The grid's 8 members, or 8 for the places' peers and the active video (a meeting of 9).
    VexME::Sim::setSimulatedMembers(std::max(kTiles - 1, peerPlaces));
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
    // Each peer place gets the next member's pattern, in member order.
    std::vector<std::string> subscribed;
    std::vector<Window> peerWindows;  // the window of each of `subscribed`
    std::vector<uint32_t> activeTags;
    std::mutex tagsMutex;
    const auto subscribe = [&](const Tiles& tiles) {
        size_t next = 0;
        for (size_t i = 0; i < places.size(); ++i) {
            const auto window = VexME::NativeWindow(tiles.windows[i]);
            if (places[i].kind == Place::Active) {
                video->subscribeActiveVideoAsync(window, places[i].quality, [&](int32_t code, uint32_t tag) {
                    std::lock_guard<std::mutex> held(tagsMutex);
                    if (code == 0) activeTags.push_back(tag);
                });
            } else if (places[i].kind == Place::Preview) {
                video->startPreview(window, 1);
            } else if (next < peers.size()) {
                subscribed.push_back(peers[next++]);
                peerWindows.push_back(tiles.windows[i]);
                video->subscribeVideoAsync(subscribed.back(), window, places[i].quality, [](int32_t) {});
            }
        }
    };
    const auto unsubscribe = [&] {
        VexME::Sim::waitIdle();  // every subscription's completion ran
        for (const auto& uid : subscribed) video->unsubscribeVideoAsync(uid, [](int32_t) {});
        subscribed.clear();
        peerWindows.clear();
        {
            std::lock_guard<std::mutex> held(tagsMutex);
            for (const uint32_t tag : activeTags) video->unsubscribeActiveVideoAsync(tag, [](int32_t) {});
            activeTags.clear();
        }
        video->stopPreview(1);
        VexME::Sim::waitIdle();
    };

    int result = 0;
    if (mode == "cpu") {
        Tiles tiles;
        if (!tiles.Open(display, places)) return Fail("the windows were not mapped");
        subscribe(tiles);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu0 = ProcessCpuSeconds();
        const double server0 = xserver ? OtherCpuSeconds(xserver) : 0;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = 100 * (ProcessCpuSeconds() - cpu0) / wall;
        if (xserver) {
            const double server1 = OtherCpuSeconds(xserver);
            if (server0 < 0 || server1 < 0) return Fail("no such X server process");
            std::printf("{\"cpu_pct\":%.2f,\"xserver_cpu_pct\":%.2f}\n", cpu, 100 * (server1 - server0) / wall);
        } else {
            std::printf("{\"cpu_pct\":%.2f}\n", cpu);
        }
        unsubscribe();
        tiles.Close(display);
    } else if (mode == "map") {
        // The strip's windows are checked on the screen from a second connection.
        const Bench::DisplayConnection watcher = Bench::OpenDisplay();
        const auto shows = [&](size_t i) {
            const long rgb = static_cast<long>(VexME::Sim::patternColour(subscribed[i]));
            if (!strip) return WindowPixel(display, peerWindows[i], 2, 2) == rgb;
            const Place& place = places[i];
            return WindowPixel(watcher.get(), DefaultRootWindow(watcher.get()), place.x + place.w * 3 / 4,
                               place.y + place.h / 2) == rgb;
        };
        std::vector<double> times;
        for (int run = 0; run <= runs; ++run) {  // the first round only warms up
            Tiles tiles;
            const auto start = Clock::now();
            if (!tiles.Open(display, places)) return Fail("the windows were not mapped");
            subscribe(tiles);
            const bool shown = WaitFor(
                [&] {
                    for (size_t i = 0; i < subscribed.size(); ++i) {
                        if (!shows(i)) return false;
                    }
                    return true;
                },
                10000);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const std::vector<std::string> shownMembers = subscribed;
            unsubscribe();
            tiles.Close(display);
            if (!shown) return Fail("the windows did not show their members");
            // The screen must have let go of this run's pictures before the next run looks.
            if (strip && !WaitFor(
                             [&] {
                                 for (size_t i = 0; i < shownMembers.size(); ++i) {
                                     const Place& place = places[i];
                                     if (WindowPixel(watcher.get(), DefaultRootWindow(watcher.get()),
                                                     place.x + place.w * 3 / 4, place.y + place.h / 2) ==
                                         static_cast<long>(VexME::Sim::patternColour(shownMembers[i])))
                                         return false;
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
