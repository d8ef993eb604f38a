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
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBox.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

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
    // The engine's answers reach the controller as the application's queued closures.
    void SetUp() override {
        VideoTest::SetUp();
        if (IsSkipped()) return;
        // As the application does at start-up: a tile's avatar that cannot load paints nothing,
        // and the screen would go on showing whatever was drawn there before.
        wxInitAllImageHandlers();
        wxTheApp->Bind(fwEVT_RUN_FUNCTION, &VideoStreamControllerOnScreen::RunClosure);
    }
    static void RunClosure(RunFunctionEvent& event) {
        if (event.m_function) event.m_function();
    }

    // A gallery-view meeting of the local member and `peers` simulated ones, on screen.
    void Open(int peers, const std::string& avatars = std::string()) {
        OpenGallery(peers, avatars);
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

    // The meeting in the gallery view, its host window and the gallery; no other box, no
    // controller yet.
    void OpenGallery(int peers, const std::string& avatars = std::string()) {
        StartMeeting(peers, avatars);
        host = MakeHost(wxPoint(0, 0), wxSize(1280, 720));
        meeting.m_members = VexME::Sim::members();
        meeting.m_selfUid = VexME::Sim::selfUid();
        meeting.m_selfName = "Me";
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_viewMode = Meeting::kGalleryView;
        gallery = std::make_unique<GalleryVideoBox>(false);
        gallery->Create(host, wxDefaultPosition, host->GetSize());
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
        if (wxTheApp) wxTheApp->Unbind(fwEVT_RUN_FUNCTION, &VideoStreamControllerOnScreen::RunClosure);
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

// A tile's tag as text: a member's uid, or the number of a preview or of the active video.
std::string TileTag(VideoRender* tile) {
    const wxAny tag = tile->Tag();
    if (tag.CheckType<std::string>()) return tag.As<std::string>();
    if (tag.CheckType<unsigned>()) return std::to_string(tag.As<unsigned>());
    return "?";
}

std::vector<std::string> TileTags(const std::vector<VideoRender*>& tiles) {
    std::vector<std::string> tags;
    for (VideoRender* tile : tiles) tags.push_back(TileTag(tile));
    return tags;
}

// The application's video observer, as far as the tiles go: the engine's news of cameras,
// first frames and the active video's member reach the controller on the GUI thread (the first
// frame of a member's video takes the avatar off its tile). Nothing once the observer has gone.
class VideoNewsToController : public VexME::VexVideoManagerObserver {
public:
    explicit VideoNewsToController(const std::unique_ptr<VideoStreamController>* controller)
        : m_controller(controller) {}

    void onVideoMute(const std::string& uid) override {
        Post([uid](VideoStreamController& c) { c.SetVideoMuted(uid, true); });
    }
    void onVideoUnmute(const std::string& uid) override {
        Post([uid](VideoStreamController& c) { c.SetVideoMuted(uid, false); });
    }
    void onVideoFirstFrameRender(const std::string& uid) override {
        Post([uid](VideoStreamController& c) { c.SetVideoMuted(uid, false); });
    }
    void onActiveVideoUserChanged(uint32_t, const std::string& uid) override {
        Post([uid](VideoStreamController& c) { c.OnActiveVideo(uid, false); });
    }
    void onActiveVideoEnabled(uint32_t, const std::string& uid, bool enabled) override {
        Post([uid, enabled](VideoStreamController& c) { c.OnActiveVideo(uid, !enabled); });
    }
    void onActiveVideoFirstFrameRender(uint32_t) override {
        Post([](VideoStreamController& c) { c.SetActiveVideoMuted(false); });
    }

private:
    void Post(std::function<void(VideoStreamController&)> step) {
        if (!wxTheApp) return;
        wxTheApp->QueueEvent(new RunFunctionEvent(
            [alive = std::weak_ptr<int>(m_alive), controller = m_controller, step = std::move(step)] {
                if (alive.lock() && *controller) step(**controller);
            }));
    }

    const std::unique_ptr<VideoStreamController>* m_controller;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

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
    void TearDown() override {
        if (videoNews) {
            m_conf->getVideoManager()->setObserver(nullptr);
            videoNews.reset();
        }
        VideoStreamControllerOnScreen::TearDown();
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
        const std::vector<std::string> shown = TileTags(page);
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

    // The meeting in the gallery view with the meeting panel's own boxes around the gallery,
    // made as the panel makes them (the big box beneath, the slide strip and the floating box
    // floating on the panel, the focus box hidden), the application's video observer, and the
    // controller over them. The boxes go with the host window, after the controller.
    void OpenWithPanelBoxes(int peers) {
        OpenGallery(peers);
        constexpr long kFloating = wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR;
        const wxSize client = host->GetClientSize();
        panelBig = new StaticVideoBoxImpl();
        panelBig->Create(host, wxID_ANY, wxDefaultPosition, client, wxTAB_TRAVERSAL | wxBORDER_NONE);
        panelBig->Lower();
        panelFlat = new FlatVideoBoxImpl();
        panelFlat->Create(host, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kFloating);
        const wxSize stripTile = Style::SLIDE_VIDEO_RENDERER_SIZE;
        panelStrip = new SlideVideoBoxImpl(stripTile.GetWidth(), stripTile.GetHeight(), 4);
        panelStrip->SetOriginPosition(Style::SLIDE_VIDEO_BOX_POS);
        panelStrip->Create(host, wxID_ANY, wxEmptyString, Style::SLIDE_VIDEO_BOX_POS, stripTile, kFloating);
        panelStrip->Hide();
        panelFocus = new StaticVideoBoxImpl();
        panelFocus->Create(host, wxID_ANY, wxPoint(0, 0), client, wxTAB_TRAVERSAL | wxBORDER_NONE);
        panelFocus->Hide();
        ShowFrame();
        gallery->PagerInfoFix(static_cast<int>(meeting.m_members.size()));
        controller = std::make_unique<VideoStreamController>(
            meeting, m_conf->getVideoManager(), m_conf->getDesktopManager(), m_conf->getAudioManager(), &factory,
            panelBig, panelStrip, panelFlat, gallery.get(), panelFocus);
        videoNews = std::make_unique<VideoNewsToController>(&controller);
        m_conf->getVideoManager()->setObserver(videoNews.get());
    }

    // The panel's boxes for the view, as the panel lays them out for the video, then the
    // controller, as the application switches views.
    void ChangeView(int view) {
        meeting.m_viewMode = view;
        if (view == Meeting::kGalleryView) {
            panelStrip->Hide();
            panelBig->Hide();
            gallery->SetFreeze(false);
            gallery->Show(true);
        } else {
            panelBig->SetShowIndicators(true);
            panelBig->Show();
            panelStrip->SetFreeze(false);
            panelStrip->Show();
            gallery->Show(false);
        }
        controller->OnViewChanged(false);
    }

    // Where a tile shows the plain background of its video's test pattern, whatever its size:
    // left of the pattern's text (which begins at 15% of the width), half-way down, clear of
    // the name strip (top right), the footer (bottom) and the speaker's frame (the edges).
    static wxRect VideoSpot(wxWindow* tile) {
        const wxRect r = ScreenRect(tile);
        return wxRect(r.x + r.width / 16, r.y + r.height / 2, 8, 8);
    }

    // Whose video the colour is: a member's uid, the local camera's name, or the colour itself.
    static std::string WhoseVideo(const wxColour& colour, int most) {
        std::vector<std::string> keys = {kCamera};
        for (int i = 1; i < most; ++i) keys.push_back(Uid(i));
        for (const std::string& key : keys) {
            if (Near(colour, Pattern(key))) return key;
        }
        return Describe(colour);
    }

    // The screen with the local member and `peers` (in the order they joined) in the meeting's
    // view, once the engine has done what it was asked. The boxes hold the tiles of the layout
    // for that many: in the gallery its first page, the local tile first; in the speaker view
    // the local tile alone in the big box, or the peer there and the local tile in the strip,
    // or the active video there and the strip's first page, the local tile first. The engine
    // draws the videos of exactly these tiles, each into its tile's window; the screen shows
    // each member's video (the local camera's in the local tile) where its tile is; and the
    // engine has seen no fault. `most`: the most members the test has.
    void ExpectScreen(const std::vector<std::string>& peers, int most) {
        struct Shown {
            VideoRender* tile;
            std::string video;  // whose: a uid, or the local camera's name
        };
        const size_t members = peers.size() + 1;
        const auto firstPage = [&peers](int pageSize) {
            std::vector<std::string> tags = {"1602"};
            for (size_t i = 0; i < peers.size() && tags.size() < static_cast<size_t>(pageSize); ++i) {
                tags.push_back(peers[i]);
            }
            return tags;
        };
        ASSERT_TRUE(Settle());
        EXPECT_EQ(panelFocus->GetRender(), nullptr);
        EXPECT_EQ(panelFlat->GetRender(), nullptr);
        std::vector<Shown> shown;
        std::vector<VideoRender*> page;
        if (meeting.m_viewMode == Meeting::kGalleryView) {
            EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_GALLERY);
            EXPECT_EQ(panelBig->GetRender(), nullptr);
            EXPECT_TRUE(panelStrip->GetRenders().empty());
            page = gallery->GetRenders();
            EXPECT_EQ(gallery->GetCurPage(), 1);
            EXPECT_EQ(TileTags(page), firstPage(gallery->GetPageSize()));
        } else {
            EXPECT_TRUE(gallery->GetRenders().empty());
            VideoRender* big = panelBig->GetRender();
            ASSERT_NE(big, nullptr);
            page = panelStrip->GetRenders();
            if (members == 1) {
                EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_LOCAL_ONLY);
                EXPECT_EQ(TileTag(big), "1602");
                EXPECT_EQ(TileTags(page), std::vector<std::string>());
                shown.push_back({big, kCamera});
            } else if (members == 2) {
                EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_TWO_MEMBERS);
                EXPECT_EQ(TileTag(big), peers[0]);
                EXPECT_EQ(TileTags(page), std::vector<std::string>{"1602"});
                shown.push_back({big, peers[0]});
            } else {
                EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_BIG_AND_STRIP);
                EXPECT_TRUE(big->Tag().CheckType<unsigned>() && TileTag(big) != "1602") << TileTag(big);
                EXPECT_EQ(TileTags(page), firstPage(panelStrip->GetPageSize()));
                // The engine's active video: the speaker's while she stays, then its first
                // member's; the first peer's either way.
                shown.push_back({big, peers[0]});
            }
            EXPECT_EQ(panelStrip->GetCurPage(), 1);
        }
        for (VideoRender* tile : page) shown.push_back({tile, TileTag(tile) == "1602" ? kCamera : TileTag(tile)});
        if (HasFailure()) return;

        const auto expected = [&shown] {
            std::map<std::string, uint32_t> drawings;
            for (const Shown& s : shown) {
                const std::string tag = TileTag(s.tile);
                const char* kind = s.video == kCamera ? "preview:" : s.video == tag ? "peer:" : "active:";
                drawings[kind + tag] = WindowOf(s.tile);
            }
            return drawings;
        };
        EXPECT_TRUE(Settle([&] { return Drawn() == expected(); }));
        EXPECT_EQ(Drawn(), expected());
        for (const Shown& s : shown) {
            auto* window = dynamic_cast<wxWindow*>(s.tile);
            EXPECT_TRUE(window->IsShownOnScreen()) << TileTag(s.tile);
            EXPECT_TRUE(ShowsColour([window] { return VideoSpot(window); }, Pattern(s.video)))
                << "tile " << TileTag(s.tile) << " shows the video of "
                << WhoseVideo(PixelOf(GrabScreen(VideoSpot(window)), 3, 3), most) << ", not of " << s.video;
        }
        EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
    }

    static constexpr const char* kCamera = "Sim Camera A";  // the engine's first camera, the one in use
    StaticVideoBoxImpl* panelBig = nullptr;
    StaticVideoBoxImpl* panelFocus = nullptr;
    SlideVideoBoxImpl* panelStrip = nullptr;
    FlatVideoBoxImpl* panelFlat = nullptr;
    std::unique_ptr<VideoNewsToController> videoNews;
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

// Three members become two and then one in one burst (the picture-in-picture frame shown and
// hidden again before the server's notice of its mapping came in), then a member joins: the own
// tile floats again in a frame the server maps, and the screen shows the own camera there.
TEST_F(VideoStreamControllerTiles, OnScreenTheFloatingOwnTileShowsAgainAfterABurstOfLeaves) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    OpenWithPanelBoxes(2);
    ChangeView(Meeting::kGalleryView);
    ASSERT_TRUE(Settle([this] { return Drawn().size() == 3; }));
    // Both leaves are laid out within one turn of the event loop: nothing is pumped between.
    for (const char* uid : {"sim-2", "sim-1"}) {
        VexME::Sim::removeMember(uid);
        ASSERT_TRUE(VexME::Sim::waitIdle());
        MembersChanged();
    }
    ASSERT_EQ(gallery->GetRenders().size(), 1u);
    ASSERT_TRUE(Settle());
    PumpFor(200);  // the late notices of the frame come in

    VexME::Member next;
    next.uid = "sim-3";
    next.displayName = "Sim 3";
    next.audioOn = 1;
    next.videoOn = 1;
    VexME::Sim::addMember(next);
    ASSERT_TRUE(Settle());
    MembersChanged();
    ASSERT_TRUE(Settle([this] { return Drawn().size() == 2; }));
    ASSERT_EQ(TileTags(gallery->GetRenders()), (std::vector<std::string>{"1602", "sim-3"}));
    wxFrame* frame = gallery->GetFloatContainer();
    ASSERT_NE(frame, nullptr);
    VideoRender* local = gallery->GetRenders().at(0);
    auto* window = dynamic_cast<wxWindow*>(local);
    ASSERT_EQ(window->GetParent(), frame);
    ASSERT_TRUE(frame->IsShown());
    EXPECT_TRUE(Pump([frame] { return !ViewableScreenRect(frame).IsEmpty(); }, 3000))
        << "the toolkit holds the frame shown, the server has it unmapped";
    EXPECT_EQ(WindowState(local->GetVideoHandle()), IsViewable);
    EXPECT_TRUE(ShowsColour([window] { return VideoSpot(window); }, Pattern(kCamera)))
        << "the floating tile shows " << WhoseVideo(PixelOf(GrabScreen(VideoSpot(window)), 3, 3), 4)
        << ", not the own camera's video";
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Three members become two while the engine is slow to take the peer's new subscription, and
// a first frame of the peer's earlier play (its strip tile's) comes meanwhile: the big tile
// keeps the peer's avatar while the engine draws nothing into it, and shows the video once the
// engine's own first frame in that tile has come.
TEST_F(VideoStreamControllerTiles, OnScreenAnEarlierPlaysFirstFrameLeavesTheNewTilesAvatar) {
    constexpr int kSlowMs = 3000;
    OpenWithPanelBoxes(2);
    ChangeView(Meeting::kSpeakerView);
    ASSERT_TRUE(Settle([] { return Drawn().count("peer:sim-1") == 1; }));
    VexME::Sim::script("subscribeVideoAsync", Slow(kSlowMs));
    VexME::Sim::removeMember("sim-2");
    ASSERT_TRUE(Pump([] { return VexME::Sim::members().size() == 2; }));
    MembersChanged();
    VideoRender* peer = panelBig->GetRender();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(TileTag(peer), "sim-1");
    auto* window = dynamic_cast<wxWindow*>(peer);

    std::atomic<bool> told{false};
    VexME::Sim::injectVideo([&told](VexME::VexVideoManagerObserver& o) {
        o.onVideoFirstFrameRender("sim-1");
        told = true;
    });
    ASSERT_TRUE(Pump([&] { return told.load() && !wxTheApp->HasPendingEvents(); }));
    PumpFor(100);
    ASSERT_EQ(Drawn().count("peer:sim-1"), 0u) << "the engine answered before the screen was read";
    // As the X server has it: the avatar on the screen, the engine's empty window not.
    auto* impl = dynamic_cast<VideoRenderImpl*>(peer);
    ASSERT_NE(impl, nullptr);
    ASSERT_NE(impl->GetAvatarPart(), nullptr);
    EXPECT_EQ(WindowState(reinterpret_cast<void*>(GDK_WINDOW_XID(gtk_widget_get_window(impl->GetAvatarPart()->GetHandle())))),
              IsViewable);
    EXPECT_NE(WindowState(peer->GetVideoHandle()), IsViewable) << "the video window stands empty over the avatar";

    // Once the engine draws (the screen is read only then: until the avatar has painted, the
    // spot may still hold the big box's earlier picture of the same member), its video shows.
    ASSERT_TRUE(Pump([] { return Drawn().count("peer:sim-1") == 1; }, 4 * kSlowMs));
    EXPECT_EQ(Drawn().at("peer:sim-1"), WindowOf(peer));
    EXPECT_TRUE(ShowsColour([window] { return VideoSpot(window); }, Pattern("sim-1"), 4 * kSlowMs))
        << Describe(PixelOf(GrabScreen(VideoSpot(window)), 3, 3));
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

// The meeting screen's boxes over the whole range of the gallery and the speaker view: members
// join one by one up to 26 and leave again one by one in the order they came (so every leave
// changes the first page and, in the speaker view, whose the active video is), the controller
// told as the application tells it. After each step every tile of the current page shows its
// own member's video, the local tile the local camera, with as many tiles as the layout has
// for that many members, and the engine has seen nothing drawn into a window that went nor a
// member subscribed twice.
TEST_F(VideoStreamControllerTiles, OnScreenFromOneTo26MembersAndBackEveryTileShowsItsMembersVideo) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    constexpr int kMost = 26;
    std::vector<std::string> videos = {kCamera};
    for (int i = 1; i < kMost; ++i) videos.push_back(Uid(i));
    for (size_t a = 0; a < videos.size(); ++a) {
        for (size_t b = a + 1; b < videos.size(); ++b) {
            ASSERT_FALSE(Near(Pattern(videos[a]), Pattern(videos[b])))
                << "the test patterns of " << videos[a] << " and " << videos[b] << " look alike";
        }
    }
    OpenWithPanelBoxes(0);
    std::vector<std::string> peers;  // in the order they joined
    for (const int view : {Meeting::kGalleryView, Meeting::kSpeakerView}) {
        SCOPED_TRACE(view == Meeting::kGalleryView ? "gallery view" : "speaker view");
        ChangeView(view);
        ExpectScreen(peers, kMost);
        for (int i = 1; i < kMost && !HasFailure(); ++i) {
            VexME::Member joining;
            joining.uid = Uid(i);
            joining.displayName = "Sim " + std::to_string(i);
            joining.audioOn = 1;
            joining.videoOn = 1;
            peers.push_back(joining.uid);
            SCOPED_TRACE(std::to_string(peers.size() + 1) + " members, " + joining.uid + " joined");
            VexME::Sim::addMember(joining);
            // The first to join speaks: the engine's active video is hers while she stays.
            if (i == 1) VexME::Sim::activeSpeakers({joining.uid});
            ASSERT_TRUE(Settle());
            gallery->PagerInfoFix(static_cast<int>(peers.size() + 1));
            MembersChanged();
            ExpectScreen(peers, kMost);
        }
        while (!peers.empty() && !HasFailure()) {
            const std::string leaving = peers.front();
            peers.erase(peers.begin());
            SCOPED_TRACE(std::to_string(peers.size() + 1) + " members, " + leaving + " left");
            VexME::Sim::removeMember(leaving);
            ASSERT_TRUE(Settle());
            gallery->PagerInfoFix(static_cast<int>(peers.size() + 1));
            MembersChanged();
            controller->OnParticipantsLeave(leaving);
            ExpectScreen(peers, kMost);
        }
        if (HasFailure()) break;
    }
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Next page and back again, with every peer's camera off: the first tile of the first page
// shows the own camera's video again, also when the tile it got back showed a member of the
// other page with the avatar over the video.
class VideoStreamControllerPaging : public VideoStreamControllerTiles,
                                    public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(VideoStreamControllerPaging, OnScreenPagingBackShowsTheOwnPreviewInTheFirstTile) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    const int view = GetParam().first;
    const int peers = GetParam().second;
    OpenWithPanelBoxes(peers);
    ChangeView(view);
    ASSERT_TRUE(Settle());
    for (int i = 1; i <= peers; ++i) VexME::Sim::memberVideo(Uid(i), false);
    ASSERT_TRUE(Settle());
    MultiPageVideoBox* box = view == Meeting::kGalleryView ? static_cast<MultiPageVideoBox*>(gallery.get())
                                                             : static_cast<MultiPageVideoBox*>(panelStrip);
    for (int cycle = 1; cycle <= 2 && !HasFailure(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        controller->PageRight();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(box->GetCurPage(), 2);
        controller->PageLeft();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(box->GetCurPage(), 1);
        VideoRender* first = box->GetRenders().at(0);
        ASSERT_EQ(TileTag(first), "1602");
        auto* window = dynamic_cast<wxWindow*>(first);
        EXPECT_TRUE(ShowsColour([window] { return VideoSpot(window); }, Pattern(kCamera)))
            << "the first tile shows " << WhoseVideo(PixelOf(GrabScreen(VideoSpot(window)), 3, 3), peers + 1)
            << ", not the own camera's video";
        EXPECT_EQ(WindowState(first->GetVideoHandle()), IsViewable);
    }
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

INSTANTIATE_TEST_SUITE_P(SpeakerAndGallery, VideoStreamControllerPaging,
                         ::testing::Values(std::make_pair(static_cast<int>(Meeting::kSpeakerView), 7),
                                           std::make_pair(static_cast<int>(Meeting::kGalleryView), 10)));
