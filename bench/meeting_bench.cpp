// The meeting screen under load: the client's real windows (main frame, meeting panel, gallery
// tiles), the real meeting flow, commands and engine observers, and the engine stand-in drawing
// each member's test pattern into the tiles. One figure per run:
//
//   meeting_bench gallery [--members 9] [--fps 15] [--seconds 10]
//       CPU of the process (all threads, percent of one core) over the seconds, a gallery-view
//       meeting of `members` (the local one included) with every camera on, after it settled,
//       and how many peer tiles the screen shows with their member's pattern (peers_shown).
//       Exits with 1 when a peer tile does not show its pattern (the figure compares with the
//       bare program only when the stand-in's drawing reached the screen).
//   meeting_bench page [--members 25] [--runs 5]
//       Time from a page change (the panel's "next page" button, 1 -> 2) until every tile of the
//       new page shows its member's test pattern; median of the runs.
//   meeting_bench joins [--count 500] [--within 1000]
//       `count` members join within `within` ms: the longest the GUI thread took to answer a
//       ping sent every 5 ms (its longest stall); then the GUI thread's CPU time per join, measured
//       over 20 joins once the meeting has 10, largest/10 and largest (--largest, 1000) members.
//
// Prints one JSON line or {"error":…}. Needs DISPLAY. The screen is composed as the client
// composes it: the main window opened by the client's start-up code, with its controllers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "VexMESim.h"
#include "VexMediaEngine.h"
#include "app/Application.h"
#include "app/MeetingHandlers.h"
#include "app/MeetingWindows.h"
#include "control/MeetingController.h"
#include "control/NavigateController.h"
#include "control/SettingController.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "model/Meeting.h"
#include "util/Config.h"
#include "view/MainFrame.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/VideoRendererFactory.h"

#include "pump.h"
#include "report.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Clock = std::chrono::steady_clock;

namespace {

using Bench::Fail;
using Bench::Median;
using Bench::ProcessCpuSeconds;
using Bench::PumpFor;
using Bench::PumpUntil;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the toolkit's own main loop for `ms`, as the client idles in it (no polling of ours).
void RunLoopFor(int ms) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [loop](wxTimerEvent&) { loop->Exit(); });
    stop.StartOnce(ms);
    loop->Run();
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The colour (0xRRGGBB) the screen shows at one point, or -1 when it cannot be read.
long ScreenPixel(Display* display, const wxPoint& at) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return -1;
    }
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // tiles may go while we look

// The meeting: the client's windows and flows over the engine stand-in, as the application
// puts them together.
class Meeting9 {
public:
    bool Start(int members, int fps) {
        engine = VexME::VexMediaEngineI::create();
        if (!engine) {
            return false;
        }
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
        VexME::Sim::setFrameRate(fps);
        VexME::Sim::setSimulatedMembers(std::min(members - 1, 64));
        VexME::VexConferenceManagerI* conference = engine->getConferenceManager();
        navigator = std::make_unique<NavigateControllerImpl>(conference);
        meetings = std::make_unique<MeetingControllerImpl>(conference, meeting);
        settings = std::make_unique<SettingControllerImpl>(*engine->getDeviceManager(), *conference->getVideoManager(),
                                                           *conference->getAudioManager());
        settings->LoadConfig();
        // The client's main window with its controllers, as start-up opens it.
        frame = OpenMainWindow("meeting_bench", {navigator.get(), meetings.get(), settings.get()});
        // The connecting box over the display goes (as a login ends; a login would also open
        // the agreement prompt of a first start).
        frame->OnLogout();
        PumpFor(200);

        WindowMeetingHost::Services services;
        services.frame = [this] { return frame; };
        services.isPrivateServer = [] { return true; };
        services.streams = [this] { return streams; };
        services.renderProvider = [this] { return &tiles; };
        host = std::make_unique<WindowMeetingHost>(std::move(services));
        handlers.MakeEvents(*host, meeting, sharingFlag, engine.get());
        MeetingHandlers::Outside outside;
        outside.engine = engine.get();
        outside.navigator = navigator.get();
        handlers.MakeFlowAndCommands(*host, MeetingFlowState{meeting, streams, shareOnJoin, joinTime, hangingUp},
                                     outside);
        handlers.flow->RegisterVexMEObserver();
        engine->getConferenceManager()->getAudioManager()->setObserver(handlers.events.get());
        // The panel's own requests, as the application routes them.
        wxTheApp->Bind(fwEVT_VIDEO_PAGE_ROLL,
                       [this](VideoPageRollEvent& e) { handlers.commands->OnVideoPageRoll(e.m_direction); });

        JoinMeetingEvent request;
        request.m_action = JoinMeetingEvent::CREATE;
        handlers.flow->OnJoinMeeting(request);
        if (!PumpUntil([&] { return handlers.flow->InMeeting() && streams && !meeting.m_members.empty(); }, 20000)) {
            return false;
        }
        // Every camera on; the members beyond the stand-in's simulated ones join now.
        for (const auto& m : VexME::Sim::members()) {
            if (!m.local) VexME::Sim::memberVideo(m.uid, true);
        }
        for (int i = static_cast<int>(VexME::Sim::members().size()); i < members; ++i) {
            AddMember("extra-" + std::to_string(i));
        }
        VexME::Sim::waitIdle();
        handlers.commands->OnViewModeChange(Meeting::kGalleryView);
        bool ready = PumpUntil([&] { return meeting.m_members.size() == static_cast<size_t>(members) && Gallery() &&
                                      Gallery()->GetCurPage() == 1 && !Gallery()->GetRenders().empty(); },
                         20000);
        // The toolbox the meeting opens with stands over the bottom-left tiles for 15 s: closed
        // as a user closes it, with a click on the video.
        if (ready && ToolboxShown()) {
            handlers.commands->OnVideoRenderViewClick();
            ready = PumpUntil([&] { return !ToolboxShown(); }, 5000);
        }
        if (!ready) {
            std::fprintf(stderr,
                         "meeting_bench: view %d mode %d, %zu of %d members, gallery %s, page %d, %zu tiles, toolbox %s\n",
                         meeting.m_status.viewState, meeting.m_viewMode, meeting.m_members.size(), members,
                         Gallery() ? "made" : "missing", Gallery() ? Gallery()->GetCurPage() : 0,
                         Gallery() ? Gallery()->GetRenders().size() : 0,
                         ToolboxShown() ? "shown" : "hidden");
        }
        return ready;
    }

    static void AddMember(const std::string& uid) {
        VexME::Member m;
        m.uid = uid;
        m.displayName = uid;
        m.audioOn = m.videoOn = 1;
        m.clientType = 1;
        VexME::Sim::addMember(m);
    }

    bool ToolboxShown() const {
        const std::shared_ptr<Toolbox> toolbox = frame && frame->m_meetingPanel ? frame->m_meetingPanel->GetToolbox() : nullptr;
        return toolbox && toolbox->IsShown();
    }

    GalleryVideoBox* Gallery() const {
        return frame && frame->m_meetingPanel ? frame->m_meetingPanel->GetGalleryVideoBox() : nullptr;
    }

    // Where on the screen each of the gallery's tiles should show which pattern colour now:
    // (point, colour); -1 for the local preview. The point lies in the pattern's plain
    // background left of its text and above its bars, a quarter down the tile: clear of the
    // meeting's title bar over the screen's top-left corner and of the tile's own strips.
    std::vector<std::pair<wxPoint, long>> Expected() const {
        std::vector<std::pair<wxPoint, long>> out;
        for (VideoRender* tile : Gallery()->GetRenders()) {
            std::string uid;
            const long colour = tile->Tag().GetAs(&uid) ? static_cast<long>(VexME::Sim::patternColour(uid)) : -1;
            const auto* window = dynamic_cast<wxWindow*>(tile);
            const wxSize size = window->GetSize();
            out.emplace_back(window->GetScreenPosition() + wxPoint(size.x / 10, size.y / 4), colour);
        }
        return out;
    }

    void Stop() {
        if (handlers.flow) {
            VexME::Sim::waitIdle(5000);
            PumpFor(100);
            handlers.flow->UnregisterVexMEObserver();
            engine->getConferenceManager()->getAudioManager()->setObserver(nullptr);
            engine->getConferenceManager()->leaveConference();
            VexME::Sim::waitIdle(5000);
            PumpFor(100);
        }
        delete streams;
        streams = nullptr;
        handlers.commands.reset();
        handlers.flow.reset();
        if (frame) {
            frame->Destroy();
            frame = nullptr;
        }
        PumpFor(100);
        // The controllers go with the window, before the engine they call.
        settings.reset();
        meetings.reset();
        navigator.reset();
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        handlers.events.reset();
        host.reset();
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    Meeting meeting;
    std::unique_ptr<NavigateControllerImpl> navigator;
    std::unique_ptr<MeetingControllerImpl> meetings;
    std::unique_ptr<SettingControllerImpl> settings;
    MainFrame* frame = nullptr;
    VideoRendererFactory tiles;
    std::unique_ptr<WindowMeetingHost> host;
    MeetingHandlers handlers;
    VideoStreamController* streams = nullptr;
    bool shareOnJoin = false;
    bool sharingFlag = true;
    wxLongLong joinTime = 0;
    std::atomic<bool> hangingUp{false};
};

int Gallery(Meeting9& m, double seconds) {
    RunLoopFor(3000);  // the tiles' first frames and the panel's first layouts
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    RunLoopFor(static_cast<int>(seconds * 1000));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = Ms(Clock::now() - t0) / 1000;
    const std::vector<VideoRender*> tiles = m.Gallery()->GetRenders();
    const wxSize tile = tiles.empty() ? wxSize() : dynamic_cast<wxWindow*>(tiles.front())->GetSize();
    // How many peer tiles the screen shows with their member's pattern: the figure compares
    // with the bare program only when the stand-in's drawing reached the screen.
    int shown = 0, peers = 0;
    if (const Bench::DisplayConnection display = Bench::OpenDisplay()) {
        XSetErrorHandler(IgnoreErrors);
        std::string missing;
        for (const auto& [at, colour] : m.Expected()) {
            const long seen = ScreenPixel(display.get(), at);
            peers += colour >= 0;
            shown += colour >= 0 && seen == colour;
            if (colour >= 0 && seen != colour) {
                missing += " " + std::to_string(at.x) + "," + std::to_string(at.y) + ":" +
                           wxString::Format("%06lx/%06lx", seen, colour).ToStdString();
            }
        }
        if (!missing.empty()) {
            std::fprintf(stderr, "meeting_bench: tiles without their pattern (point:seen/expected):%s\n",
                         missing.c_str());
        }
    }
    std::printf("{\"cpu_pct\":%.2f,\"tiles\":%zu,\"tile\":\"%dx%d\",\"peers_shown\":%d}\n", 100 * cpu / wall,
                tiles.size(), tile.x, tile.y, shown);
    return shown == peers && peers > 0 ? 0 : 1;
}

// Whether the screen shows each colour at its point (-1: any colour).
bool ScreenShows(Display* display, const std::vector<std::pair<wxPoint, long>>& expected) {
    for (const auto& [at, colour] : expected) {
        if (colour >= 0 && ScreenPixel(display, at) != colour) return false;
    }
    return true;
}

std::string Seen(Display* display, const std::vector<std::pair<wxPoint, long>>& expected) {
    std::string text;
    for (const auto& [at, colour] : expected) {
        text += wxString::Format(" %d,%d:%06lx/%06lx", at.x, at.y, ScreenPixel(display, at), colour).ToStdString();
    }
    return text;
}

// One page change, timed as the client lives it: the GUI thread runs the toolkit's main loop
// (no polling of ours on it), and a thread of the bench with an X connection of its own
// watches the screen, as the bare program watches its windows. The points to watch come from
// the GUI thread once the page-roll request the click queued has been handled. The time in
// ms until every tile shows its member, or -1 (with the reason in *error).
double TimePageChange(Meeting9& m, int timeoutMs, std::string* error) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<wxPoint, long>> expected;
    bool handed = false, quit = false;
    std::atomic<double> shownMs{-1};
    // Whether the loop below still runs (GUI thread); the watcher's exit request may arrive after.
    const auto running = std::make_shared<bool>(false);
    const auto exitLoop = [loop, running] {
        wxTheApp->CallAfter([loop, running] {
            if (*running) loop->Exit();
        });
    };
    const auto start = Clock::now();
    std::thread watcher([&] {
        const Bench::DisplayConnection display = Bench::OpenDisplay();
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return handed || quit; });
        const std::vector<std::pair<wxPoint, long>> points = expected;
        held.unlock();
        const auto end = start + std::chrono::milliseconds(timeoutMs);
        while (display && !quit && !points.empty() && Clock::now() < end) {
            if (ScreenShows(display.get(), points)) {
                shownMs = Ms(Clock::now() - start);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (display && shownMs < 0 && !points.empty()) *error = "tiles seen:" + Seen(display.get(), points);
        exitLoop();
    });
    m.host->PanelOnVideoPageRight();
    // Queued after the page-roll request: runs once the new page is built.
    wxTheApp->CallAfter([&] {
        std::lock_guard<std::mutex> held(lock);
        if (m.Gallery()->GetCurPage() == 2 && m.Gallery()->GetRenders().size() == 9) {
            expected = m.Expected();
        } else {
            *error = "page " + std::to_string(m.Gallery()->GetCurPage()) + " with " +
                     std::to_string(m.Gallery()->GetRenders().size()) + " tiles after the page roll";
        }
        handed = true;
        if (std::getenv("MEETING_BENCH_LOG")) std::fprintf(stderr, "built at %.1f ms\n", Ms(Clock::now() - start));
        changed.notify_all();
    });
    wxTimer limit;
    limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        {
            std::lock_guard<std::mutex> held(lock);
            quit = true;
        }
        changed.notify_all();
        if (*running) loop->Exit();
    });
    limit.StartOnce(timeoutMs + 1000);
    *running = true;
    loop->Run();
    *running = false;
    limit.Stop();
    {
        std::lock_guard<std::mutex> held(lock);
        quit = true;
    }
    changed.notify_all();
    watcher.join();
    return shownMs;
}

int Page(Meeting9& m, int runs) {
    const Bench::DisplayConnection connection = Bench::OpenDisplay();
    Display* display = connection.get();
    if (!display) {
        return Fail("no X display");
    }
    XSetErrorHandler(IgnoreErrors);
    std::vector<double> times;
    PumpFor(1000);
    if (std::getenv("MEETING_BENCH_LOG")) {
        std::fprintf(stderr, "page 1:%s\ndrawings:", Seen(display, m.Expected()).c_str());
        for (const auto& d : VexME::Sim::drawings()) {
            std::fprintf(stderr, " %s/%s/%x/%d/%llu", d.kind.c_str(), d.key.c_str(), d.window, d.running ? 1 : 0,
                         static_cast<unsigned long long>(d.frames));
        }
        std::fprintf(stderr, "\n");
    }
    for (int run = 0; run < runs; ++run) {
        std::string error;
        const double ms = TimePageChange(m, 20000, &error);
        if (ms < 0) {
            std::fprintf(stderr, "meeting_bench: %s\n", error.c_str());
            return Fail("the second page's tiles did not show their members");
        }
        times.push_back(ms);
        PumpFor(1200);  // past the panel's guard against page changes in quick succession
        m.host->PanelOnVideoPageLeft();
        PumpUntil([&] { return m.Gallery()->GetCurPage() == 1; }, 20000);
        PumpFor(1200);
    }
    std::printf("{\"page_ms\":%.1f,\"min_ms\":%.1f,\"max_ms\":%.1f,\"runs\":%d}\n", Median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()), runs);
    return 0;
}

int Joins(Meeting9& m, int count, int withinMs, int largest) {
    PumpFor(1000);
    // A ping every 5 ms, stamped when sent; the GUI thread notes how late it ran it.
    std::atomic<bool> stop{false};
    std::atomic<long long> worstUs{0};
    std::thread pinger([&] {
        while (!stop) {
            const auto sent = Clock::now();
            PostToGui(wxTheApp, [sent, &worstUs] {
                const long long late =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                long long seen = worstUs.load();
                while (late > seen && !worstUs.compare_exchange_weak(seen, late)) {
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const size_t before = m.meeting.m_members.size();
    std::thread feeder([&] {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000LL * withinMs * i / count));
            Meeting9::AddMember("burst-" + std::to_string(i));
        }
    });
    const bool joined = PumpUntil([&] { return m.meeting.m_members.size() >= before + count; }, 60000);
    feeder.join();
    PumpFor(500);
    stop = true;
    pinger.join();
    PumpFor(50);
    if (!joined) {
        return Fail("the burst's members did not all arrive");
    }
    const double stallMs = worstUs.load() / 1000.0;

    // Time per join at three sizes: remove the burst, then grow the meeting step by step.
    for (int i = 0; i < count; ++i) {
        VexME::Sim::removeMember("burst-" + std::to_string(i));
    }
    if (!PumpUntil([&] { return m.meeting.m_members.size() == before; }, 60000)) {
        return Fail("the burst's members did not all leave");
    }
    PumpFor(300);
    std::vector<double> perJoinUs;
    int next = 0;
    const size_t sizes[] = {10, static_cast<size_t>(std::max(largest / 10, 11)), static_cast<size_t>(std::max(largest, 12))};
    for (const size_t size : sizes) {
        while (m.meeting.m_members.size() < size) {
            const size_t target = std::min(size, m.meeting.m_members.size() + 100);
            while (VexME::Sim::members().size() < target) Meeting9::AddMember("grow-" + std::to_string(next++));
            PumpUntil([&] { return m.meeting.m_members.size() >= target; }, 60000);
        }
        PumpFor(300);
        constexpr int kSample = 20;
        const size_t target = m.meeting.m_members.size() + kSample;
        const double cpu0 = ThreadCpuSeconds();
        for (int i = 0; i < kSample; ++i) Meeting9::AddMember("grow-" + std::to_string(next++));
        PumpUntil([&] { return m.meeting.m_members.size() >= target; }, 60000);
        PumpFor(200);  // the layouts and repaints the joins caused
        perJoinUs.push_back((ThreadCpuSeconds() - cpu0) * 1e6 / kSample);
    }
    std::printf("{\"max_stall_ms\":%.1f,\"join_us_small\":%.0f,\"join_us_middle\":%.0f,\"join_us_large\":%.0f,"
                "\"sizes\":[%zu,%zu,%zu],\"count\":%d}\n",
                stallMs, perJoinUs[0], perJoinUs[1], perJoinUs[2], sizes[0], sizes[1], sizes[2], count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Fail("usage: meeting_bench gallery|page|joins [options]");
    }
    const std::string mode = argv[1];
    int members = mode == "page" ? 25 : 9, fps = 15, runs = 5, count = 500, within = 1000, largest = 1000;
    double seconds = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--members") members = std::max(2, std::atoi(value));
        else if (option == "--fps") fps = std::atoi(value);
        else if (option == "--runs") runs = std::max(1, std::atoi(value));
        else if (option == "--seconds") seconds = std::atof(value);
        else if (option == "--count") count = std::max(1, std::atoi(value));
        else if (option == "--within") within = std::max(1, std::atoi(value));
        else if (option == "--largest") largest = std::max(20, std::atoi(value));
        else return Fail("unknown option " + option);
    }
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        return Fail("cannot start the toolkit (is DISPLAY valid?)");
    }
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxLog::SetLogLevel(std::getenv("MEETING_BENCH_LOG") ? wxLOG_Info : wxLOG_Error);
    wxLog::SetVerbose(std::getenv("MEETING_BENCH_LOG") != nullptr);
    wxSetWorkingDirectory(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    wxInitAllImageHandlers();
    LimitIdleEvents();  // as the client starts
    wxTheApp->Bind(fwEVT_RUN_FUNCTION, &RunClosure);
    LoadFontAliases();
    VTStyle::Init();
    Style::Init();
    // The settings controller reads and writes the device names on its engine-call worker.
    Veltrano::Fenwyr::ConfigFile::StartSettingsThread();

    int result = 0;
    {
        // Timers, X events and repaints run in Pump() through this loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        Meeting9 meeting;
        if (!meeting.Start(members, fps)) {
            result = Fail("the meeting did not start in gallery view");
        } else if (mode == "gallery") {
            result = Gallery(meeting, seconds);
        } else if (mode == "page") {
            result = Page(meeting, runs);
        } else if (mode == "joins") {
            result = Joins(meeting, count, within, largest);
        } else {
            result = Fail("unknown mode " + mode);
        }
        std::fflush(stdout);
        meeting.Stop();
    }
    Veltrano::Fenwyr::ConfigFile::EndSettingsThread();
    wxEntryCleanup();
    return result;
}
