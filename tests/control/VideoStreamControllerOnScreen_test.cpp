// The video stream controller with real tiles and the real gallery: after a page change every
// tile of the page shows its member's test pattern, drawn by the stand-in engine into the window
// the controller handed it (on a real screen); tiles moving in and out of the picture-in-picture
// frame keep their video; and an engine slow to start a preview or to answer a subscription
// never holds the GUI thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/EngineCallQueue.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "model/Meeting.h"
#include "service/AvatarService.h"
#include "services/HttpTestServer.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "support/PagedBoxDouble.h"
#include "view/VideoTesting.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class NoStaticBox : public StaticVideoBox {
public:
    explicit NoStaticBox(wxWindow* container) : m_container(container) {}
    void SetRender(VideoRender* render) override { shown = render; }
    VideoRender* GetRender() const override { return shown; }
    void ShowTips(const wxString&) override {}
    wxWindow* GetContainer() override { return m_container; }
    VideoRender* shown = nullptr;

private:
    wxWindow* m_container;
};

class NoFlatBox : public FlatVideoBox {
public:
    explicit NoFlatBox(wxWindow* container) : m_container(container) {}
    void SetRender(VideoRender* render) override { shown = render; }
    VideoRender* GetRender() const override { return shown; }
    void SetSpeaker(const std::string&) override {}
    void SetFreeze(bool) override {}
    wxWindow* GetContainer() override { return m_container; }
    VideoRender* shown = nullptr;

private:
    wxWindow* m_container;
};

}  // namespace

class VideoStreamControllerOnScreen : public VideoTest {
protected:
    // A gallery-view meeting of the local member and `peers` simulated ones, on screen.
    void Open(int peers, const std::string& avatars = std::string()) {
        StartMeeting(peers, avatars);
        host = MakeHost(wxPoint(0, 0), wxSize(1280, 720));
        meeting.m_members = VexME::Sim::members();
        meeting.m_selfUid = VexME::Sim::selfUid();
        meeting.m_selfName = "Me";
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_viewMode = Meeting::kGalleryView;
        gallery = std::make_unique<GalleryVideoBox>(false);
        gallery->Create(host, wxDefaultPosition, host->GetSize());
        strip = std::make_unique<PagedBoxDouble>(4, true, nullptr, host);
        big = std::make_unique<NoStaticBox>(host);
        focus = std::make_unique<NoStaticBox>(host);
        flat = std::make_unique<NoFlatBox>(host);
        ShowFrame();
        gallery->Show(true);
        gallery->PagerInfoFix(static_cast<int>(meeting.m_members.size()));
        controller = std::make_unique<VideoStreamController>(
            meeting, m_conf->getVideoManager(), m_conf->getDesktopManager(), m_conf->getAudioManager(),
            &factory, big.get(), strip.get(), flat.get(), gallery.get(), focus.get());
    }

    // The first frame of each peer takes its avatar away (the video observer's call).
    void FirstFrames() {
        for (VideoRender* tile : gallery->GetRenders()) {
            if (tile->Tag().CheckType<std::string>())
                controller->SetVideoMuted(tile->Tag().As<std::string>(), false);
        }
    }

    void Close() {
        controller.reset();
        ASSERT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));  // the stops on their way out
        ASSERT_TRUE(VexME::Sim::waitIdle());
        EXPECT_TRUE(VexME::Sim::drawings().empty());
    }

    void TearDown() override {
        controller.reset();
        gallery.reset();
        strip.reset();
        VideoTest::TearDown();
    }

    wxPanel* host = nullptr;
    Meeting meeting;
    VideoRendererFactory factory;
    std::unique_ptr<GalleryVideoBox> gallery;
    std::unique_ptr<PagedBoxDouble> strip;
    std::unique_ptr<NoStaticBox> big, focus;
    std::unique_ptr<NoFlatBox> flat;
    std::unique_ptr<VideoStreamController> controller;
};

TEST_F(VideoStreamControllerOnScreen, OnScreenEveryTileOfANewPageShowsItsMembersVideo) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Open(11);  // with the local member 12: two gallery pages
    controller->OnViewChanged(false);
    controller->PageRight();
    ASSERT_EQ(gallery->GetCurPage(), 2);
    const std::vector<VideoRender*> page = gallery->GetRenders();
    ASSERT_EQ(page.size(), 9u);
    FirstFrames();
    for (VideoRender* tile : page) {
        const std::string uid = tile->Tag().As<std::string>();
        SCOPED_TRACE(uid);
        EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(tile)), Pattern(uid)));
    }
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Three members become two (the gallery's picture-in-picture layout): the remaining peer's
// video and the local preview are drawn into the windows their tiles have now.
TEST_F(VideoStreamControllerOnScreen, OnScreenTwoMembersKeepTheirVideoWhenATileFloats) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Open(2);
    controller->OnViewChanged(false);
    FirstFrames();
    ASSERT_TRUE(VexME::Sim::waitIdle());
    VexME::Sim::removeMember("sim-2");
    ASSERT_TRUE(VexME::Sim::waitIdle());
    meeting.m_members = VexME::Sim::members();
    controller->OnParticipantsChanged();
    PumpFor(100);
    const std::vector<VideoRender*> page = gallery->GetRenders();
    ASSERT_EQ(page.size(), 2u);
    VideoRender* peer = page[0]->Tag().CheckType<std::string>() ? page[0] : page[1];
    VideoRender* local = peer == page[0] ? page[1] : page[0];
    EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(peer)), Pattern("sim-1")));
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& d : VexME::Sim::drawings()) {
                if (d.kind == "preview" && d.running &&
                    d.window == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local->GetVideoHandle()))) {
                    return true;
                }
            }
            return false;
        },
        5000));
    Close();
}

// A member whose camera is off shows its avatar on its tile: the stand-in's members have avatar
// addresses, the tile asks the avatar cache, which downloads the picture and announces it; the
// announcement puts the picture on the tile.
TEST_F(VideoStreamControllerOnScreen, OnScreenACameraOffMemberShowsItsDownloadedAvatar) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    static const bool folder = [] {
        AvatarService::Get()->SetRootDir(MakeTempDir("avatars"));
        return true;
    }();
    (void)folder;
    VideoRenderAvatar::SetWebPictureSource(
        [](const std::string& url) { return AvatarService::Get()->GetAvatar(url, true); });
    wxInitAllImageHandlers();  // as the application does at start-up
    const wxColour violet(0x90, 0x30, 0xC0);
    const std::string bytes = SolidPng(wxSize(160, 160), violet);
    HttpTestServer avatars;
    avatars.RoutePrefix("/avatars/", [bytes](const RecordedRequest&) { return Reply::Text(200, bytes, "image/png"); });

    Open(3, avatars.Url("/avatars/"));
    std::string url;
    for (const VexME::Member& m : VexME::Sim::members()) {
        if (m.uid == "sim-3") url = m.avatarUrl;
    }
    ASSERT_EQ(url, avatars.Url("/avatars/sim-3.png"));

    controller->OnViewChanged(false);
    FirstFrames();
    controller->SetVideoMuted("sim-3", true);
    VideoRender* tile = nullptr;
    for (VideoRender* t : gallery->GetRenders()) {
        if (t->Tag().CheckType<std::string>() && t->Tag().As<std::string>() == "sim-3") tile = t;
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetAvatar(), url);
    // (Every member's avatar is fetched; the announcement that counts is sim-3's.)
    bool announced = false;
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& event : Recorder().Take()) {
                if (event->GetEventType() == vtEVT_AVATAR_DOWNLOADED) {
                    announced = announced || static_cast<AvatarDownloadedEvent&>(*event).m_url == url;
                }
            }
            return announced;
        },
        10000))
        << "downloaded; requests: " << avatars.Requests().size();
    controller->OnAvatarDownloaded(url);
    const wxRect rect = ScreenRect(dynamic_cast<wxWindow*>(tile));
    const wxRect centre(rect.x + rect.width / 2 - 2, rect.y + rect.height / 2 - 2, 4, 4);
    const wxImage shot = PumpUntilShot([&] { return GrabScreen(centre); },
                                       [&](const wxImage& image) { return Near(PixelOf(image, 1, 1), violet); }, 5000);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(Near(PixelOf(shot, 1, 1), violet)) << Describe(PixelOf(shot, 1, 1));
    Close();
}

namespace {

using Clock = std::chrono::steady_clock;

// The GUI thread's longest stall while it runs: a watchdog thread queues a step to the
// application every few milliseconds and measures how long each waits before it runs.
class StallWatch {
public:
    StallWatch() : m_thread([this] { Watch(); }) {}
    ~StallWatch() { Stop(); }

    // The longest wait of a step so far, in milliseconds (also of one still waiting).
    long long Longest() const {
        const long long posted = m_posted.load();
        const long long waiting = posted ? Now() - posted : 0;
        return std::max(m_longest.load(), waiting);
    }

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }

    void Watch() {
        for (int i = 0; i < 100000 && !m_stop; ++i) {  // at most about ten minutes
            if (m_posted.load() == 0) {
                const long long at = Now();
                m_posted = at;
                wxTheApp->CallAfter([this, alive = m_alive, at] {
                    if (alive->load()) Seen(at);
                });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the watchdog's own pace
        }
        m_alive->store(false);
    }

    void Seen(long long at) {
        const long long waited = Now() - at;
        if (waited > m_longest.load()) m_longest = waited;
        m_posted = 0;
    }

    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_posted{0};
    std::atomic<long long> m_longest{0};
    std::thread m_thread;
};

Display* XDisplayOf() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// -1: no such window; else its map state.
int WindowState(const void* handle) {
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(XDisplayOf(), window, &attributes);
    if (gdk_x11_display_error_trap_pop(gdk_display_get_default()) != 0 || ok == 0) return -1;
    return attributes.map_state;
}

uint32_t WindowOf(VideoRender* tile) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tile->GetVideoHandle()));
}

// The running drawings as "kind:key" -> window.
std::map<std::string, uint32_t> Drawn() {
    std::map<std::string, uint32_t> drawn;
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.running) drawn[d.kind + ":" + d.key] = d.window;
    }
    return drawn;
}

VexME::Sim::Outcome Slow(int delayMs) {
    VexME::Sim::Outcome outcome;
    outcome.delayMs = delayMs;
    return outcome;
}

}  // namespace

// The same set-up, for tests that look at the engine's windows rather than the screen.
class VideoStreamControllerTiles : public VideoStreamControllerOnScreen {
protected:
    void SetUp() override {
        VideoStreamControllerOnScreen::SetUp();
        if (IsSkipped()) return;
        wxTheApp->Bind(fwEVT_RUN_FUNCTION, &VideoStreamControllerTiles::RunClosure);
    }
    void TearDown() override {
        if (wxTheApp) wxTheApp->Unbind(fwEVT_RUN_FUNCTION, &VideoStreamControllerTiles::RunClosure);
        VideoStreamControllerOnScreen::TearDown();
    }
    static void RunClosure(RunFunctionEvent& event) {
        if (event.m_function) event.m_function();
    }

    // Pumps (the GUI thread never blocks here) until the engine and the controller's engine
    // calls are idle and `done` holds.
    bool Settle(const std::function<bool()>& done = [] { return true; }, int timeoutMs = 10000) {
        return Pump([&] { return controller->WaitEngineCalls(0) && VexME::Sim::waitIdle(0) && done(); }, timeoutMs);
    }

    // The members of the engine's meeting, in the model; the controller is told.
    void MembersChanged() {
        meeting.m_members = VexME::Sim::members();
        controller->OnParticipantsChanged();
    }

    // Every tile of the gallery has its member's video drawn into its window, the local one
    // the preview; the tags are `tags` in order.
    void ExpectGallery(const std::vector<std::string>& tags) {
        const std::vector<VideoRender*> page = gallery->GetRenders();
        std::vector<std::string> shown;
        for (VideoRender* tile : page) {
            shown.push_back(tile->Tag().CheckType<std::string>() ? tile->Tag().As<std::string>()
                                                                 : std::to_string(tile->Tag().As<unsigned>()));
        }
        EXPECT_EQ(shown, tags);
        std::map<std::string, uint32_t> expected;
        for (size_t i = 0; i < page.size(); ++i) {
            expected[(shown[i] == "1602" ? "preview:" : "peer:") + shown[i]] = WindowOf(page[i]);
            // Mapped in its tile (viewable once the tile's avatar gives way to the video).
            const int state = WindowState(page[i]->GetVideoHandle());
            EXPECT_TRUE(state == IsViewable || state == IsUnviewable) << shown[i] << " " << state;
        }
        EXPECT_EQ(Drawn(), expected);
    }
};

// A gallery of two becomes three and two again: the local tile leaves the picture-in-picture
// frame for the grid and comes back. Every tile keeps its video, drawn into the window it was
// given (the local preview was never stopped nor started again), and the engine never drew
// into a window that was gone.
TEST_F(VideoStreamControllerTiles, AGalleryOfTwoBecomesThreeAndTwoAgainWithEveryVideoInItsTile) {
    Open(1);
    controller->OnViewChanged(false);
    ASSERT_TRUE(Settle([this] { return Drawn().size() == 2; }));
    VideoRender* local = gallery->GetRenders().at(0);
    ExpectGallery({"1602", "sim-1"});
    ASSERT_NE(gallery->GetFloatContainer(), nullptr);
    EXPECT_EQ(dynamic_cast<wxWindow*>(local)->GetParent(), gallery->GetFloatContainer());

    VexME::Member third;
    third.uid = "sim-2";
    third.displayName = "Sim 2";
    third.audioOn = 1;
    third.videoOn = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        VexME::Sim::addMember(third);
        ASSERT_TRUE(Settle());
        MembersChanged();  // two become three: the local tile comes into the grid
        ASSERT_TRUE(Settle([this] { return Drawn().size() == 3; }));
        EXPECT_EQ(gallery->GetRenders().at(0), local);
        EXPECT_EQ(dynamic_cast<wxWindow*>(local)->GetParent(), gallery->GetContainer());
        ExpectGallery({"1602", "sim-1", "sim-2"});

        VexME::Sim::removeMember("sim-2");
        ASSERT_TRUE(Settle());
        MembersChanged();  // and back into the frame
        ASSERT_TRUE(Settle([this] { return Drawn().size() == 2; }));
        EXPECT_EQ(gallery->GetRenders().at(0), local);
        EXPECT_EQ(dynamic_cast<wxWindow*>(local)->GetParent(), gallery->GetFloatContainer());
        ExpectGallery({"1602", "sim-1"});
    }
    EXPECT_EQ(VexME::Sim::calls("VideoManager.startPreview").size(), 1u);
    EXPECT_TRUE(VexME::Sim::calls("VideoManager.stopPreview").empty());
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// A camera slow to open and an engine slow to answer the active video's subscription: the
// switch from the speaker view to the gallery while both are under way does not hold the GUI
// thread. The tiles that went are off the screen at once; their windows stay, hidden, until the
// engine has let go of them (the stop behind the start, the end of the subscription once its
// tag came). Then the gallery shows every member, the local preview back in the local tile.
TEST_F(VideoStreamControllerTiles, ASlowEngineNeverHoldsTheGuiThreadAndTheViewEndsRight) {
    constexpr int kSlowMs = 3000;
    Open(2);
    meeting.m_viewMode = Meeting::kSpeakerView;
    VexME::Sim::script("startPreview", Slow(kSlowMs));
    VexME::Sim::script("subscribeActiveVideoAsync", Slow(kSlowMs));
    controller->OnViewChanged(false);  // the active video in the big box, the local preview in the strip
    ASSERT_EQ(controller->ViewState(), VideoStreamController::VIEW_BIG_AND_STRIP);
    ASSERT_TRUE(Pump([] { return VexME::Sim::calls("VideoManager.startPreview").size() == 1; }, 5000));
    ASSERT_NE(big->shown, nullptr);
    ASSERT_FALSE(strip->tiles.empty());
    const void* activeWindow = big->shown->GetVideoHandle();
    const void* stripWindow = strip->tiles.at(0)->GetVideoHandle();

    meeting.m_viewMode = Meeting::kGalleryView;
    StallWatch watch;
    controller->OnViewChanged(false);  // while the start and the subscription are under way
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_GALLERY);
    EXPECT_EQ(big->shown, nullptr);
    EXPECT_TRUE(strip->tiles.empty());
    EXPECT_EQ(WindowState(stripWindow), IsUnmapped) << "the old preview window went before its stop";
    EXPECT_EQ(WindowState(activeWindow), IsUnmapped) << "the old active window went before its end";

    ASSERT_TRUE(Settle(
        [&] {
            return WindowState(stripWindow) == -1 && WindowState(activeWindow) == -1 && Drawn().size() == 3;
        },
        4 * kSlowMs));
    watch.Stop();
    // A wait for the engine lasts the whole slow call; a loaded machine (a sanitizer build among
    // others) stalls the loop for a second now and then.
    EXPECT_LT(watch.Longest(), kSlowMs * 2 / 3) << "the GUI thread waited for the engine";
    ExpectGallery({"1602", "sim-1", "sim-2"});
    const auto ended = VexME::Sim::calls("VideoManager.unsubscribeActiveVideoAsync");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].args.at(0), "0") << "ended before the engine gave its tag";
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}
