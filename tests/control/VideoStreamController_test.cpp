// The video stream controller against the stand-in engine, with recording boxes and
// tiles whose video areas are real X windows (the engine draws its test patterns into
// them, and reports a window that vanished while it drew).
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <VexMESim.h>
#include <gtest/gtest.h>
#include <wx/app.h>

#include "control/EngineCallQueue.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "model/Meeting.h"
#include "support/LogCapture.h"
#include "support/PagedBoxDouble.h"
#include "support/TestApp.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"
#include "view/widget/EngineWindowHolds.h"
#include "view/widget/VideoRender.h"
#include "view/widget/VideoRendererFactory.h"

// X11 last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Strings = std::vector<std::string>;

namespace {

std::string TagText(const wxAny& tag) {
    if (tag.CheckType<std::string>()) return tag.As<std::string>();
    if (tag.CheckType<unsigned>()) return std::to_string(tag.As<unsigned>());
    return "?";
}

class FakeStaticBox;

// What the boxes and tiles saw; faults are the misuses a real box would crash on.
struct Scene {
    std::set<class FakeTile*> live;
    std::vector<FakeStaticBox*> staticBoxes;
    Strings faults;
    int made = 0;
    int destroyed = 0;
    // Per destroyed window, how many engine calls had been made when it went (a window held
    // for a stop on its way goes after its tile).
    std::map<unsigned long, size_t> callsBeforeGone;
};

class FakeTile : public VideoRender {
public:
    FakeTile(Scene& scene, Display* display, const wxAny& tag, unsigned style)
        : m_scene(scene), m_display(display), m_tag(tag), m_style(style) {
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 160, 90, 0, 0,
                                       BlackPixel(m_display, screen));
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        m_scene.live.insert(this);
        ++m_scene.made;
        Scene* seen = &m_scene;
        Display* shown = m_display;
        const unsigned long window = m_window;
        m_holds = std::make_unique<EngineWindowHolds>([seen, shown, window] {
            seen->callsBeforeGone[window] = VexME::Sim::calls().size();
            XDestroyWindow(shown, window);
            XSync(shown, False);
        });
    }
    ~FakeTile() override;

    const void* GetVideoHandle() override { return reinterpret_cast<const void*>(m_window); }
    wxSize GetVideoSize() override { return wxSize(160, 90); }
    void Resize(const wxRect&) override {}
    void SetStopPlayFunction(std::function<void(wxAny)> stop) override { m_stop = std::move(stop); }
    void StopPlay() override {
        if (auto stop = std::exchange(m_stop, nullptr)) stop(m_tag);
    }
    void SetName(const std::string& name) override { this->name = name; }
    void SetNameMaxWidth(unsigned) override {}
    void SetAvatar(const std::string& url) override {
        avatar = url;
        ++avatarSets;
    }
    void SetDefaultAvatar(const std::string& path) override { defaultAvatar = path; }
    void SetAvatarSize(unsigned) override {}
    std::string GetAvatar() override { return avatar; }
    void ShowAvatar() override { avatarShown = true; }
    void HideAvatar() override { avatarShown = false; }
    void SetVolume(int level) override { volume = level; }
    void SetNetworkState(bool good) override { network = good ? 1 : 0; }
    void SetMuted(bool m) override { muted = m ? 1 : 0; }
    void SetTag(wxAny tag) override { m_tag = tag; }
    wxAny Tag() override { return m_tag; }
    bool SetStyleFlags(unsigned flags) override {
        m_style = flags;
        return true;
    }
    unsigned GetStyleFlags() override { return m_style; }
    void SetHost(bool h) override { host = h ? 1 : 0; }
    void SetQuality(VideoQuality q) override { quality = q; }
    VideoQuality Quality() override { return quality; }

    std::function<void()> HoldWindow() override { return m_holds->Hold(); }

    std::string TagText() const { return ::TagText(m_tag); }
    unsigned Style() const { return m_style; }
    unsigned long Window() const { return m_window; }

    std::string name;
    std::string avatar;
    std::string defaultAvatar;
    int avatarSets = 0;
    bool avatarShown = false;
    int volume = -1;
    int network = -1;
    int muted = -1;
    int host = -1;
    VideoQuality quality = QNone;

private:
    Scene& m_scene;
    Display* m_display;
    wxAny m_tag;
    unsigned m_style;
    unsigned long m_window = 0;
    std::function<void(wxAny)> m_stop;
    std::unique_ptr<EngineWindowHolds> m_holds;
};

class FakeStaticBox : public StaticVideoBox {
public:
    FakeStaticBox(Scene& scene) : m_scene(scene) { m_scene.staticBoxes.push_back(this); }
    ~FakeStaticBox() override {
        m_scene.staticBoxes.erase(std::find(m_scene.staticBoxes.begin(), m_scene.staticBoxes.end(), this));
    }
    void SetRender(VideoRender* render) override {
        if (render && !m_scene.live.count(static_cast<FakeTile*>(render)))
            m_scene.faults.push_back("shows a dead tile");
        shown = render;
        if (render) tips.clear();
    }
    VideoRender* GetRender() const override { return shown; }
    void ShowTips(const wxString& text) override { tips = std::string(text.utf8_str()); }
    wxWindow* GetContainer() override { return nullptr; }
    FakeTile* Shown() const { return static_cast<FakeTile*>(shown); }

    VideoRender* shown = nullptr;
    std::string tips;

private:
    Scene& m_scene;
};

FakeTile::~FakeTile() {
    for (FakeStaticBox* box : m_scene.staticBoxes) {
        if (box->shown == this)
            m_scene.faults.push_back("tile " + TagText() + " destroyed while a box shows it");
    }
    StopPlay();
    XUnmapWindow(m_display, m_window);
    m_holds->TileGone();
    m_scene.live.erase(this);
    ++m_scene.destroyed;
}

class FakeFlatBox : public FlatVideoBox {
public:
    void SetRender(VideoRender* render) override { shown = render; }
    VideoRender* GetRender() const override { return shown; }
    void SetSpeaker(const std::string& name) override { speaker = name; }
    void SetFreeze(bool) override {}
    wxWindow* GetContainer() override { return nullptr; }
    FakeTile* Shown() const { return static_cast<FakeTile*>(shown); }

    VideoRender* shown = nullptr;
    std::string speaker;
};

// A paged box as the gallery and the strip behave, showing its tiles' tags.
class FakePagedBox : public PagedBoxDouble {
public:
    FakePagedBox(Scene& scene, int pageSize, bool strip) : PagedBoxDouble(pageSize, strip, &scene.faults) {}

    // The tags of the tiles shown, in order.
    Strings Tags() const {
        Strings out;
        for (VideoRender* t : tiles) out.push_back(static_cast<FakeTile*>(t)->TagText());
        return out;
    }
};

class FakeFactory : public VideoRenderProvider {
public:
    FakeFactory(Scene& scene, Display* display) : m_scene(scene), m_display(display) {}
    VideoRender* NewRender(const wxAny& tag, unsigned styleFlags, wxWindow*) override {
        return new FakeTile(m_scene, m_display, tag, styleFlags);
    }

private:
    Scene& m_scene;
    Display* m_display;
};

// The arguments of every engine call of `op` as one text each.
Strings CallsOf(const std::string& op) {
    Strings out;
    for (const auto& call : VexME::Sim::calls(op)) {
        std::string text;
        for (const auto& arg : call.args) text += (text.empty() ? "" : " ") + arg;
        out.push_back(text);
    }
    return out;
}

// The first argument of every call of `op`.
Strings FirstArgs(const std::string& op) {
    Strings out;
    for (const auto& call : VexME::Sim::calls(op)) out.push_back(call.args.empty() ? "" : call.args[0]);
    return out;
}

std::string Peer(int i) {
    return "sim-" + std::to_string(i);
}

Strings Peers(int from, int to) {
    Strings out;
    for (int i = from; i <= to; ++i) out.push_back(Peer(i));
    return out;
}

// The peers whose video the engine draws now (running peer drawings), sorted.
Strings DrawnPeers() {
    Strings out;
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.kind == "peer" && d.running) out.push_back(d.key);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Strings RunningPreviews() {
    Strings out;
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.kind == "preview" && d.running) out.push_back(d.key);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The stand-in engine has made every call and completion it was given.
bool EngineIdle() {
    return VexME::Sim::waitIdle(WaitBoundMs(5000));
}

VexME::Sim::Outcome Slow(int delayMs) {
    VexME::Sim::Outcome outcome;
    outcome.delayMs = delayMs;
    return outcome;
}

class VideoStreamControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        engine = VexME::VexMediaEngineI::create();
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
        wxTheApp->Bind(fwEVT_RUN_FUNCTION, &VideoStreamControllerTest::RunClosure);
        wxTheApp->Bind(fwEVT_SHOW_TOAST, &VideoStreamControllerTest::OnToast, this);
        factory = std::make_unique<FakeFactory>(scene, display);
        big = std::make_unique<FakeStaticBox>(scene);
        focusBox = std::make_unique<FakeStaticBox>(scene);
        second = std::make_unique<FakeStaticBox>(scene);
        strip = std::make_unique<FakePagedBox>(scene, 4, true);
        gallery = std::make_unique<FakePagedBox>(scene, 9, false);
        flat = std::make_unique<FakeFlatBox>();
    }

    void TearDown() override {
        if (!display) return;
        controller.reset();
        Drain();
        EXPECT_TRUE(scene.faults.empty()) << scene.faults.front();
        EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
        gallery.reset();
        strip.reset();
        big.reset();
        focusBox.reset();
        second.reset();
        EXPECT_TRUE(scene.live.empty()) << scene.live.size() << " tiles left";
        Drain();  // windows held for stops on their way go before the display
        wxTheApp->Unbind(fwEVT_RUN_FUNCTION, &VideoStreamControllerTest::RunClosure);
        wxTheApp->Unbind(fwEVT_SHOW_TOAST, &VideoStreamControllerTest::OnToast, this);
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        XCloseDisplay(display);
    }

    static void RunClosure(RunFunctionEvent& event) {
        if (event.m_function) event.m_function();
    }
    // The engine calls queued, the engine's completions and the steps they sent back have all run.
    static void Drain() {
        EXPECT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
        EXPECT_TRUE(EngineIdle());
        EXPECT_TRUE(PumpUntil([] {
            wxTheApp->ProcessPendingEvents();
            return !wxTheApp->HasPendingEvents();
        }));
    }
    void OnToast(ToastEvent& event) { toasts.push_back(event); }

    // Back to a new fixture (a test's next case): nothing of the last case stays.
    void Restart() {
        TearDown();
        scene = Scene();
        meeting = Meeting();
        SetUp();
    }

    // A meeting of the local member and `peers` simulated ones, in `viewMode`.
    void Join(int peers, int viewMode) {
        VexME::Sim::setSimulatedMembers(peers);
        engine->getConferenceManager()->startConference(VexME::ConferenceSettings{}, [](VexME::Result) {});
        ASSERT_TRUE(PumpUntil([] { return VexME::Sim::inMeeting() && EngineIdle(); }));
        meeting.m_members = VexME::Sim::members();
        meeting.m_selfUid = VexME::Sim::selfUid();
        meeting.m_selfName = "Me";
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_viewMode = viewMode;
        auto* conf = engine->getConferenceManager();
        controller = std::make_unique<VideoStreamController>(
            meeting, conf->getVideoManager(), conf->getDesktopManager(), conf->getAudioManager(),
            factory.get(), big.get(), strip.get(), flat.get(), gallery.get(), focusBox.get());
        VexME::Sim::clearCalls();
    }

    // Members join or leave in the engine and in the model.
    void AddPeers(int from, int to) {
        for (int i = from; i <= to; ++i) {
            VexME::Member m;
            m.uid = Peer(i);
            m.displayName = "Peer " + std::to_string(i);
            m.audioOn = 1;
            m.videoOn = 1;
            VexME::Sim::addMember(m);
        }
        EXPECT_TRUE(EngineIdle());
        meeting.m_members = VexME::Sim::members();
    }
    void RemovePeer(const std::string& uid) {
        VexME::Sim::removeMember(uid);
        EXPECT_TRUE(EngineIdle());
        meeting.m_members = VexME::Sim::members();
    }
    // Lays out the current view, then focuses `uid`'s tile; true when the focus holds.
    bool ShowAndFocus(const std::string& uid) {
        controller->OnViewChanged(false);
        Settle();
        controller->FocusVideo(wxAny(uid));
        Settle();
        return controller->HasFocusVideo();
    }
    // A member leaves as the application reports it to the controller.
    void MemberLeaves(const std::string& uid) {
        RemovePeer(uid);
        controller->OnParticipantsChanged();
        controller->OnParticipantsLeave(uid);
        Settle();
    }

    // Lets the engine complete and the closures it queued for this thread run, until none is
    // left (a closure may call the engine, a completion may queue a closure).
    void Settle() {
        ASSERT_TRUE(PumpUntil(
            [this] {
                if (!controller->WaitEngineCalls(WaitBoundMs(5000)) || !EngineIdle()) return false;
                wxTheApp->ProcessPendingEvents();
                return !wxTheApp->HasPendingEvents() && controller->WaitEngineCalls(0) && VexME::Sim::waitIdle(0);
            },
            10000))
            << "the engine or the queued closures did not settle";
    }

    FakeTile* Paged(size_t i) { return static_cast<FakeTile*>(Box()->tiles.at(i)); }
    FakePagedBox* Box() { return meeting.m_viewMode == Meeting::kGalleryView ? gallery.get() : strip.get(); }

    // The subscriptions the client asked for and did not end, sorted.
    static Strings OpenSubscriptions() {
        std::multiset<std::string> open;
        for (const auto& call : VexME::Sim::calls()) {
            if (call.op == "VideoManager.subscribeVideoAsync") open.insert(call.args[0]);
            if (call.op == "VideoManager.unsubscribeVideoAsync") {
                auto it = open.find(call.args[0]);
                if (it != open.end()) open.erase(it);
            }
        }
        return Strings(open.begin(), open.end());
    }

    Display* display = nullptr;
    std::shared_ptr<VexME::VexMediaEngineI> engine;
    Scene scene;
    Meeting meeting;
    std::unique_ptr<FakeFactory> factory;
    std::unique_ptr<FakeStaticBox> big, focusBox, second;
    std::unique_ptr<FakePagedBox> strip, gallery;
    std::unique_ptr<FakeFlatBox> flat;
    std::unique_ptr<VideoStreamController> controller;
    std::vector<ToastEvent> toasts;
};

}  // namespace

// ---- page maths ---------------------------------------------------------------------

TEST(PageWindowTest, PagesOfTheGalleryAndTheStrip) {
    struct Case {
        size_t members;
        unsigned pageSize;
        unsigned page;
        unsigned shown;
        size_t first;  // peers counted from 1, 0 for none
        size_t last;
    };
    const Case cases[] = {
        {1, 9, 1, 1, 0, 0},  // alone: the local tile only
        {2, 9, 1, 1, 1, 1},
        {9, 9, 1, 1, 1, 8},
        {9, 9, 2, 1, 1, 8},  // one page: a request past it
                             // shows it
        {10, 9, 1, 1, 1, 8},
        {10, 9, 2, 2, 1, 9},  // the last page is full and repeats peers
        {20, 9, 2, 2, 9, 17},
        {20, 9, 3, 3, 11, 19},
        {20, 9, 7, 3, 11, 19},
        {30, 9, 3, 3, 18, 26},
        {30, 9, 4, 4, 21, 29},
        {6, 4, 1, 1, 1, 3},
        {6, 4, 2, 2, 2, 5},
        {8, 4, 2, 2, 4, 7},
        {9, 4, 2, 2, 4, 7},
        {9, 4, 3, 3, 5, 8},
        {3, 4, 0, 1, 1, 2},  // page 0 is raised to 1
    };
    for (const Case& c : cases) {
        const PageWindowResult w = PageWindow(c.members, c.members - 1, c.pageSize, c.page);
        SCOPED_TRACE(std::to_string(c.members) + " members, page size " + std::to_string(c.pageSize) +
                     ", page " + std::to_string(c.page));
        EXPECT_EQ(w.shownPage, c.shown);
        EXPECT_EQ(w.hasLocal, c.shown == 1);
        if (c.first == 0) {
            EXPECT_EQ(w.peerCount, 0u);
        } else {
            EXPECT_EQ(w.firstPeer + 1, c.first);
            EXPECT_EQ(w.firstPeer + w.peerCount, c.last);
        }
    }
    EXPECT_EQ(MaxPages(0, 9), 1u);
    EXPECT_EQ(MaxPages(9, 9), 1u);
    EXPECT_EQ(MaxPages(10, 9), 2u);
    EXPECT_EQ(MaxPages(5, 4), 2u);
}

TEST(PageWindowTest, QualityByBoxAndMemberCount) {
    const std::pair<size_t, uint32_t> gallery[] = {{2, 720}, {3, 360}, {4, 360}, {5, 180}, {30, 180}};
    for (const auto& c : gallery) EXPECT_EQ(PagedTileQuality(true, c.first), c.second) << c.first;
    for (size_t n : {2u, 3u, 9u}) EXPECT_EQ(PagedTileQuality(false, n), 180u) << n;
}

// ---- layouts, pages and subscriptions -----------------------------------------------

// Every page of the paged box, walked with the page buttons: the page shows its window
// of peers (page 1 after the local tile), the engine draws exactly those peers at the
// table's quality, and peers that stay on the next page keep their tile and stream.
TEST_F(VideoStreamControllerTest, PagesShowTheirPeersAtTheTableQualityAndKeepStayingTiles) {
    struct Case {
        int members;
        int viewMode;
    };
    const Case cases[] = {
        {1, Meeting::kGalleryView},  {2, Meeting::kGalleryView},  {3, Meeting::kGalleryView},
        {5, Meeting::kGalleryView},  {10, Meeting::kGalleryView}, {20, Meeting::kGalleryView},
        {30, Meeting::kGalleryView}, {3, Meeting::kSpeakerView},  {6, Meeting::kSpeakerView},
        {9, Meeting::kSpeakerView},  {30, Meeting::kSpeakerView}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + " members, view mode " + std::to_string(c.viewMode));
        Restart();
        Join(c.members - 1, c.viewMode);
        const bool isGallery = c.viewMode == Meeting::kGalleryView;
        controller->OnViewChanged(false);
        Settle();
        EXPECT_EQ(controller->ViewState(), isGallery ? VideoStreamController::VIEW_GALLERY
                                                     : VideoStreamController::VIEW_BIG_AND_STRIP);
        const unsigned pageSize = isGallery ? 9 : 4;
        const unsigned pages = MaxPages(c.members, pageSize);
        const uint32_t quality = PagedTileQuality(isGallery, c.members);
        std::map<std::string, FakeTile*> before;
        for (unsigned request = 1; request <= pages + 1; ++request) {
            SCOPED_TRACE("page " + std::to_string(request));
            if (request > 1) {
                VexME::Sim::clearCalls();
                controller->PageRight();
                Settle();
            }
            const PageWindowResult w = PageWindow(c.members, c.members - 1, pageSize, request);
            Strings peers =
                Peers(static_cast<int>(w.firstPeer) + 1, static_cast<int>(w.firstPeer + w.peerCount));
            Strings expected = peers;
            if (w.hasLocal) expected.insert(expected.begin(), "1602");
            EXPECT_EQ(Box()->Tags(), expected);
            EXPECT_EQ(Box()->page, static_cast<int>(w.shownPage));
            Strings sorted = peers;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(DrawnPeers(), sorted);
            // The local preview runs exactly while page 1 shows its tile.
            EXPECT_EQ(RunningPreviews(), w.hasLocal ? Strings{"1602"} : Strings{});
            Strings subscribedNow;
            for (const auto& call : VexME::Sim::calls("VideoManager.subscribeVideoAsync")) {
                subscribedNow.push_back(call.args[0]);
                EXPECT_EQ(call.args[2], std::to_string(quality)) << call.args[0];
            }
            std::map<std::string, FakeTile*> now;
            for (VideoRender* t : Box()->tiles) {
                auto* tile = static_cast<FakeTile*>(t);
                if (tile->TagText() == "1602") continue;
                now[tile->TagText()] = tile;
                EXPECT_EQ(static_cast<uint32_t>(tile->Quality()), quality) << tile->TagText();
                if (before.count(tile->TagText())) {
                    EXPECT_EQ(before[tile->TagText()], tile) << "a staying peer got a new tile";
                    EXPECT_EQ(std::count(subscribedNow.begin(), subscribedNow.end(), tile->TagText()), 0)
                        << "a staying peer was subscribed again";
                }
            }
            before = now;
        }
        if (!isGallery) {
            ASSERT_NE(big->Shown(), nullptr);
            EXPECT_EQ(CallsOf("VideoManager.subscribeActiveVideoAsync").size(), 0u)
                << "active video subscribed again";
        }
    }
}

// A page change hands the tiles leaving the page (peers' and the local one) to the members
// coming onto it: no tile is made or destroyed, each keeps its place and window, the engine
// ends the old stream or preview in a window before it starts the new member's there, and no
// mark of the old member stays on the tile.
TEST_F(VideoStreamControllerTest, APageChangeHandsTheLeavingTilesToTheNewMembers) {
    Join(24, Meeting::kGalleryView);
    controller->OnViewChanged(false);
    Settle();
    ASSERT_EQ(gallery->tiles.size(), 9u);
    controller->SetHost(Peer(3));
    controller->OnVideoQuality(Peer(4), false);
    controller->SetVolume(Peer(5), 30000);
    std::vector<unsigned long> windows;
    Strings before;
    for (size_t i = 0; i < 9; ++i) {
        windows.push_back(Paged(i)->Window());
        before.push_back(Paged(i)->TagText());
    }
    const int made = scene.made;
    const int destroyed = scene.destroyed;
    const auto inWindow = [](unsigned long window) {
        Strings out;
        for (const auto& d : VexME::Sim::drawings()) {
            if (d.running && d.window == window) out.push_back(d.kind + ":" + d.key);
        }
        return out;
    };
    const auto indexOf = [](const std::vector<VexME::Sim::Call>& calls, const std::string& op,
                            const std::string& arg) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].op == op && !calls[i].args.empty() && calls[i].args[0] == arg) return i;
        }
        return calls.size();
    };

    VexME::Sim::clearCalls();
    controller->PageRight();
    Settle();
    EXPECT_EQ(scene.made, made);
    EXPECT_EQ(scene.destroyed, destroyed);
    EXPECT_EQ(gallery->Tags(), Peers(9, 17));
    EXPECT_EQ(RunningPreviews(), Strings{});
    const std::vector<VexME::Sim::Call> calls = VexME::Sim::calls();
    for (size_t i = 0; i < 9; ++i) {
        FakeTile* tile = Paged(i);
        SCOPED_TRACE(before[i] + " -> " + tile->TagText());
        EXPECT_EQ(tile->Window(), windows[i]) << "the tile moved or was made anew";
        EXPECT_EQ(inWindow(windows[i]), Strings{"peer:" + tile->TagText()});
        const size_t ended = before[i] == "1602" ? indexOf(calls, "VideoManager.stopPreview", "1602")
                                                 : indexOf(calls, "VideoManager.unsubscribeVideoAsync", before[i]);
        const size_t started = indexOf(calls, "VideoManager.subscribeVideoAsync", tile->TagText());
        ASSERT_LT(started, calls.size());
        EXPECT_LT(ended, started) << "the new stream started before the old one ended";
        EXPECT_EQ(tile->name, meeting.GetName(tile->TagText()));
        EXPECT_EQ(tile->host, 0);
        EXPECT_EQ(tile->network, 1);
        EXPECT_EQ(tile->volume, 0);
        EXPECT_TRUE(tile->avatarShown) << "the avatar shows until the member's first frame";
        EXPECT_EQ(tile->Quality(), VideoRender::Q180);
    }

    // Back: page 1's peers get the tiles of their places again, and the local preview the
    // first place's tile, cleared of its member's marks and picture: nothing is made or destroyed.
    controller->SetVolume(Paged(0)->TagText(), 30000);
    controller->PageLeft();
    Settle();
    EXPECT_EQ(scene.made, made);
    EXPECT_EQ(scene.destroyed, destroyed);
    Strings page1 = Peers(1, 8);
    page1.insert(page1.begin(), "1602");
    EXPECT_EQ(gallery->Tags(), page1);
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});
    {
        FakeTile* local = Paged(0);
        EXPECT_EQ(local->Window(), windows[0]);
        EXPECT_EQ(inWindow(windows[0]), Strings{"preview:1602"});
        EXPECT_EQ(local->name, "Me");
        EXPECT_EQ(local->avatar, "");
        EXPECT_EQ(local->defaultAvatar, "res/meeting/default_dev_s.png");
        EXPECT_EQ(local->volume, 0);
    }
    for (size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(Paged(i)->Window(), windows[i]) << Paged(i)->TagText();
        EXPECT_EQ(inWindow(windows[i]), Strings{"peer:" + Paged(i)->TagText()});
    }
    EXPECT_EQ(OpenSubscriptions(), Peers(1, 8));
}

TEST_F(VideoStreamControllerTest, SpeakerViewOfOneTwoAndThreeMembers) {
    Join(0, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_LOCAL_ONLY);
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_EQ(big->Shown()->TagText(), "1602");
    EXPECT_EQ(big->Shown()->Style(), 5u);
    EXPECT_EQ(big->Shown()->defaultAvatar, "res/meeting/default_dev_l.png");
    EXPECT_EQ(big->Shown()->name, "Me");
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});

    // A second member: the peer fills the big box at 720, the local preview is the strip's only tile.
    AddPeers(1, 1);
    controller->OnParticipantsChanged();
    Settle();
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_TWO_MEMBERS);
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_EQ(big->Shown()->TagText(), Peer(1));
    EXPECT_EQ(CallsOf("VideoManager.subscribeVideoAsync").back().substr(0, 5), Peer(1));
    EXPECT_EQ(VexME::Sim::calls("VideoManager.subscribeVideoAsync").back().args[2], "720");
    EXPECT_EQ(strip->Tags(), Strings{"1602"});
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});
    EXPECT_EQ(DrawnPeers(), Strings{Peer(1)});

    // A third: the active video in the big box at 720 and the peers in the strip at 180.
    VexME::Sim::clearCalls();
    AddPeers(2, 2);
    controller->OnParticipantsChanged();
    Settle();
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_BIG_AND_STRIP);
    EXPECT_EQ(CallsOf("VideoManager.unsubscribeVideoAsync"), Strings{Peer(1)});
    ASSERT_EQ(VexME::Sim::calls("VideoManager.subscribeActiveVideoAsync").size(), 1u);
    EXPECT_EQ(VexME::Sim::calls("VideoManager.subscribeActiveVideoAsync")[0].args[1], "720");
    // The engine's tag reached the tile.
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_NE(big->Shown()->TagText(), "0");
    EXPECT_EQ(strip->Tags(), (Strings{"1602", Peer(1), Peer(2)}));
    EXPECT_EQ(DrawnPeers(), (Strings{Peer(1), Peer(2)}));

    // Same peers on the page: nothing is made, destroyed or subscribed.
    VexME::Sim::clearCalls();
    const int made = scene.made;
    const int destroyed = scene.destroyed;
    controller->OnParticipantsChanged();
    Settle();
    EXPECT_EQ(scene.made, made);
    EXPECT_EQ(scene.destroyed, destroyed);
    EXPECT_TRUE(CallsOf("VideoManager.subscribeVideoAsync").empty());
    EXPECT_TRUE(CallsOf("VideoManager.unsubscribeVideoAsync").empty());
}

TEST_F(VideoStreamControllerTest, GalleryQualityFollowsTheMemberCount) {
    Join(4, Meeting::kGalleryView);  // 5 members: 180
    controller->OnViewChanged(false);
    Settle();
    for (size_t i = 1; i < gallery->tiles.size(); ++i) EXPECT_EQ(Paged(i)->Quality(), VideoRender::Q180);

    // Down to 4: the staying tiles switch to 360 through the engine, without a new subscription.
    VexME::Sim::clearCalls();
    RemovePeer(Peer(4));
    controller->OnParticipantsChanged();
    Settle();
    EXPECT_EQ(gallery->Tags(), (Strings{"1602", Peer(1), Peer(2), Peer(3)}));
    for (size_t i = 1; i < gallery->tiles.size(); ++i) EXPECT_EQ(Paged(i)->Quality(), VideoRender::Q360);
    EXPECT_EQ(CallsOf("VideoManager.updateSubscribeQuality"),
              (Strings{Peer(1) + " 360 0", Peer(2) + " 360 0", Peer(3) + " 360 0"}));
    EXPECT_TRUE(CallsOf("VideoManager.subscribeVideoAsync").empty());
    EXPECT_EQ(CallsOf("VideoManager.unsubscribeVideoAsync"), Strings{Peer(4)});
    EXPECT_EQ(controller->SubscribedUids(), (Strings{Peer(1), Peer(2), Peer(3)}));

    // Down to 2: the single peer at 720.
    RemovePeer(Peer(3));
    RemovePeer(Peer(2));
    controller->OnParticipantsChanged();
    Settle();
    EXPECT_EQ(Paged(1)->Quality(), VideoRender::Q720);
    EXPECT_EQ(DrawnPeers(), Strings{Peer(1)});
}

// ---- focus --------------------------------------------------------------------------

TEST_F(VideoStreamControllerTest, FocusOnPageTwoSubscribesAt720AndItsEndRestoresThePage) {
    Join(11, Meeting::kGalleryView);  // 12 members: two gallery pages
    controller->OnViewChanged(false);
    controller->PageRight();
    Settle();
    ASSERT_EQ(gallery->page, 2);
    const Strings pageTwo = gallery->Tags();

    VexME::Sim::clearCalls();
    controller->FocusVideo(wxAny(Peer(5)));
    Settle();
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_FOCUS);
    EXPECT_TRUE(controller->HasFocusVideo());
    ASSERT_NE(focusBox->Shown(), nullptr);
    EXPECT_EQ(focusBox->Shown()->TagText(), Peer(5));
    EXPECT_EQ(focusBox->Shown()->Style(), 5u);
    EXPECT_TRUE(gallery->tiles.empty());
    EXPECT_EQ(CallsOf("VideoManager.subscribeVideoAsync").size(), 1u);
    EXPECT_EQ(VexME::Sim::calls("VideoManager.subscribeVideoAsync").at(0).args[2], "720");
    EXPECT_EQ(DrawnPeers(), Strings{Peer(5)});
    EXPECT_TRUE(RunningPreviews().empty());
    ASSERT_EQ(toasts.size(), 1u);
    ASSERT_EQ(toasts[0].m_messages.size(), 1u);
    EXPECT_EQ(toasts[0].m_messages[0], wxString::FromUTF8("再次双击即可取消选定"));
    EXPECT_EQ(toasts[0].m_icon, "res/toast/dclick_screen.png");
    EXPECT_FALSE(toasts[0].m_secondDisplay);

    // A double-click on another tag does not end it; one on the focused tile does.
    controller->UnFocusVideo(wxAny(Peer(6)), false);
    controller->UnFocusVideo(wxAny(1602u), false);
    EXPECT_TRUE(controller->HasFocusVideo());
    controller->UnFocusVideo(wxAny(Peer(5)), false);
    Settle();
    EXPECT_FALSE(controller->HasFocusVideo());
    EXPECT_EQ(focusBox->shown, nullptr);
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_GALLERY);
    EXPECT_EQ(gallery->page, 2);
    EXPECT_EQ(gallery->Tags(), pageTwo);
    Strings sorted = pageTwo;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(DrawnPeers(), sorted);
}

TEST_F(VideoStreamControllerTest, TheFocusedMemberLeavingEndsTheFocusOthersLeavingKeepIt) {
    Join(4, Meeting::kSpeakerView);
    ASSERT_TRUE(ShowAndFocus(Peer(2)));

    MemberLeaves(Peer(3));
    ASSERT_NE(focusBox->Shown(), nullptr);
    EXPECT_EQ(focusBox->Shown()->TagText(), Peer(2));
    EXPECT_EQ(DrawnPeers(), Strings{Peer(2)});

    MemberLeaves(Peer(2));
    EXPECT_FALSE(controller->HasFocusVideo());
    EXPECT_EQ(focusBox->shown, nullptr);
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_BIG_AND_STRIP);
    EXPECT_EQ(strip->Tags(), (Strings{"1602", Peer(1), Peer(4)}));
    EXPECT_EQ(DrawnPeers(), (Strings{Peer(1), Peer(4)}));
}

// The engine may draw into a peer's window until the unsubscribe completes (the drawing stops
// on the engine's threads): a peer's tile that goes hands its window back only then. Here the
// unsubscribes never complete, so none of those windows may go.
TEST_F(VideoStreamControllerTest, APeersWindowOutlivesItsTileUntilTheUnsubscribeCompletes) {
    struct Case {
        const char* name;
        int peers;
        int viewMode;
        bool focus;  // the leaving member is focused first
    };
    const Case cases[] = {
        {"a page of the gallery", 3, Meeting::kGalleryView, false},
        {"the large tile of two members", 1, Meeting::kSpeakerView, false},
        {"the focused tile", 4, Meeting::kSpeakerView, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Join(c.peers, c.viewMode);
        const std::string leaving = Peer(c.peers == 1 ? 1 : 2);
        if (c.focus) {
            ASSERT_TRUE(ShowAndFocus(leaving));
        } else {
            controller->OnViewChanged(false);
            Settle();
        }
        std::map<std::string, unsigned long> windowOf;
        for (const auto& d : VexME::Sim::drawings()) {
            if (d.kind == "peer") windowOf[d.key] = d.window;
        }
        ASSERT_TRUE(windowOf.count(leaving));
        VexME::Sim::Outcome never;
        never.neverComplete = true;
        VexME::Sim::script("unsubscribeVideoAsync", never, -1);
        MemberLeaves(leaving);
        const Strings ended = FirstArgs("VideoManager.unsubscribeVideoAsync");
        EXPECT_NE(std::find(ended.begin(), ended.end(), leaving), ended.end());
        for (const std::string& uid : ended) {
            EXPECT_FALSE(scene.callsBeforeGone.count(windowOf[uid])) << uid << "'s window went first";
        }
    }
}

// With two displays a tile of the second display can be focused over a whiteboard or a share;
// the member list changing then keeps the focus and fills no page around it (the focused
// member would be subscribed twice).
TEST_F(VideoStreamControllerTest, AFocusOverAWhiteboardOrShareOnTwoDisplaysSurvivesAMemberLeaving) {
    struct Case {
        const char* name;
        int viewState;
        int viewMode;
    };
    const Case cases[] = {
        {"whiteboard, gallery", VexME::ConferenceStatus::Whiteboard, Meeting::kGalleryView},
        {"whiteboard, speaker", VexME::ConferenceStatus::Whiteboard, Meeting::kSpeakerView},
        {"a peer's share, gallery", VexME::ConferenceStatus::Desktop, Meeting::kGalleryView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Join(4, c.viewMode);
        if (c.viewState == VexME::ConferenceStatus::Desktop) {
            VexME::Sim::startShare(Peer(1));
            EXPECT_TRUE(EngineIdle());
            meeting.m_status.ownerUid = Peer(1);
        }
        meeting.m_status.viewState = c.viewState;
        controller->EnableMultiDisplay(true, second.get());
        ASSERT_TRUE(ShowAndFocus(Peer(2)));

        MemberLeaves(Peer(3));
        EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
        EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_FOCUS);
        ASSERT_NE(focusBox->Shown(), nullptr);
        EXPECT_EQ(focusBox->Shown()->TagText(), Peer(2));
        EXPECT_TRUE(Box()->tiles.empty()) << Box()->tiles.size() << " paged tiles around the focus";
        EXPECT_EQ(DrawnPeers(), Strings{Peer(2)});
        if (c.viewState == VexME::ConferenceStatus::Desktop) VexME::Sim::stopShare();
    }
}

TEST_F(VideoStreamControllerTest, FocusIsRefusedOnTilesThatCannotBeEnlarged) {
    Join(3, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();
    ASSERT_NE(big->Shown(), nullptr);
    const unsigned activeTag = big->Shown()->Tag().As<unsigned>();
    struct Case {
        const char* name;
        wxAny tag;
    };
    const Case cases[] = {
        {"the active video", wxAny(activeTag)},
        {"a received share", wxAny(2016u)},
        {"a member who has left", wxAny(std::string("sim-9"))},
        {"an empty uid", wxAny(std::string())},
        {"a tile without tag", wxAny()},
    };
    VexME::Sim::clearCalls();
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->FocusVideo(c.tag);
        Settle();
        EXPECT_FALSE(controller->HasFocusVideo());
        EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_BIG_AND_STRIP);
    }
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(CallsOf("VideoManager.subscribeVideoAsync").empty());
    EXPECT_TRUE(CallsOf("VideoManager.unsubscribeVideoAsync").empty());
    EXPECT_TRUE(log.Contains("focus refused: member sim-9 is not in the meeting."));

    // Alone in the meeting nothing can be focused, not even the own preview.
    controller.reset();
    meeting.m_members.erase(std::remove_if(meeting.m_members.begin(), meeting.m_members.end(),
                                           [](const VexME::Member& m) { return !m.local; }),
                            meeting.m_members.end());
    auto* conf = engine->getConferenceManager();
    controller = std::make_unique<VideoStreamController>(
        meeting, conf->getVideoManager(), conf->getDesktopManager(), conf->getAudioManager(), factory.get(),
        big.get(), strip.get(), flat.get(), gallery.get(), focusBox.get());
    controller->OnViewChanged(false);
    controller->FocusVideo(wxAny(1602u));
    Settle();
    EXPECT_FALSE(controller->HasFocusVideo());
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_LOCAL_ONLY);
}

TEST_F(VideoStreamControllerTest, TheOwnPreviewCanBeFocusedAndComesBackToTheStrip) {
    Join(2, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();
    controller->FocusVideo(wxAny(1602u));
    Settle();
    ASSERT_NE(focusBox->Shown(), nullptr);
    EXPECT_EQ(focusBox->Shown()->TagText(), "1602");
    EXPECT_EQ(focusBox->Shown()->name, "Me");
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});
    EXPECT_TRUE(DrawnPeers().empty());
    controller->UnFocusVideo(wxAny(1602u), false);
    Settle();
    EXPECT_EQ(strip->Tags(), (Strings{"1602", Peer(1), Peer(2)}));
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});
}

// ---- camera, previews and the engine-call order -------------------------------------

TEST_F(VideoStreamControllerTest, CameraOffStopsEveryLocalPreviewAndOnStartsThemAgain) {
    struct Case {
        const char* name;
        int viewMode;
        bool twoDisplays;
        Strings previews;
    };
    const Case cases[] = {
        {"gallery on one display", Meeting::kGalleryView, false, {"1602"}},
        {"alone on two displays", Meeting::kSpeakerView, true, {"2020"}},
        {"gallery on two displays", Meeting::kGalleryView, true, {"1602"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Join(c.twoDisplays && c.viewMode == Meeting::kSpeakerView ? 0 : 2, c.viewMode);
        if (c.twoDisplays) controller->EnableMultiDisplay(true, second.get());
        controller->OnViewChanged(false);
        Settle();
        ASSERT_EQ(RunningPreviews(), c.previews);

        VexME::Sim::clearCalls();
        controller->SetVideoMuted(meeting.m_selfUid, true);
        Settle();
        Strings stopped = FirstArgs("VideoManager.stopPreview");
        std::sort(stopped.begin(), stopped.end());
        EXPECT_EQ(stopped, c.previews);
        EXPECT_TRUE(RunningPreviews().empty());
        for (FakeTile* t : scene.live) {
            if (t->TagText() == "1602" || t->TagText() == "2020") {
                EXPECT_TRUE(t->avatarShown) << t->TagText();
            }
        }

        controller->SetVideoMuted(meeting.m_selfUid, false);
        Settle();
        EXPECT_EQ(RunningPreviews(), c.previews);
        for (FakeTile* t : scene.live) {
            if (t->TagText() == "1602" || t->TagText() == "2020") {
                EXPECT_FALSE(t->avatarShown) << t->TagText();
            }
        }
    }
}

// A camera slow to open: the tile goes while its start is still with the engine. The
// stop follows the start (never overtakes it), a start still queued for a gone tile is
// not made, and no preview is left drawing into a destroyed window.
TEST_F(VideoStreamControllerTest, ASlowPreviewStartNeverOutlivesItsTile) {
    Join(0, Meeting::kSpeakerView);
    VexME::Sim::script("startPreview", Slow(300));
    controller->OnViewChanged(false);  // the big box's preview: its start is under way
    ASSERT_TRUE(PumpUntil([] { return VexME::Sim::calls("VideoManager.startPreview").size() == 1; }));
    controller->SetLocalVideoMuted(false);  // a second start for the same tile waits behind it
    AddPeers(1, 1);
    controller->OnParticipantsChanged();  // the tile goes; a new one comes in the strip
    Settle();
    Strings order;
    for (const auto& call : VexME::Sim::calls()) {
        if (call.op.find("Preview") != std::string::npos && call.op.find("Stretch") == std::string::npos) {
            order.push_back(call.op.substr(call.op.find('.') + 1));
        }
    }
    EXPECT_EQ(order, (Strings{"startPreview", "stopPreview", "startPreview"}));
    ASSERT_EQ(strip->Tags(), Strings{"1602"});
    EXPECT_EQ(RunningPreviews(), Strings{"1602"});
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.kind == "preview") {
            EXPECT_EQ(d.window, static_cast<FakeTile*>(strip->tiles[0])->Window());
        }
    }
}

// The meeting ends while the camera is still slow to open: the controller goes at once (nobody
// waits for the engine); the stop follows the start on the worker, and the preview tile's window
// goes only after the stop.
TEST_F(VideoStreamControllerTest, TheMeetingEndsAtOnceWhileTheCameraIsSlowToOpen) {
    Join(0, Meeting::kSpeakerView);
    VexME::Sim::script("startPreview", Slow(1500));
    controller->OnViewChanged(false);
    ASSERT_TRUE(PumpUntil([] { return VexME::Sim::calls("VideoManager.startPreview").size() == 1; }));
    const unsigned long window = big->Shown()->Window();
    const auto began = std::chrono::steady_clock::now();
    controller.reset();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(took, 500) << "the end of the meeting waited for the engine";
    EXPECT_TRUE(VexME::Sim::calls("VideoManager.stopPreview").empty());
    Drain();
    const auto calls = VexME::Sim::calls();
    size_t stoppedAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == "VideoManager.stopPreview") stoppedAt = i;
    }
    ASSERT_LT(stoppedAt, calls.size());
    ASSERT_TRUE(scene.callsBeforeGone.count(window));
    EXPECT_LT(stoppedAt, scene.callsBeforeGone[window]) << "the window went before the preview stopped";
    EXPECT_TRUE(RunningPreviews().empty());
}

// ---- second display -----------------------------------------------------------------

TEST_F(VideoStreamControllerTest, LeavingTheSecondDisplayEndsItsStreamsBeforeItsBoxIsForgotten) {
    Join(3, Meeting::kSpeakerView);
    VexME::Sim::startShare(Peer(1));
    EXPECT_TRUE(EngineIdle());
    meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
    meeting.m_status.ownerUid = Peer(1);
    controller->EnableMultiDisplay(true, second.get());
    controller->OnViewChanged(false);
    Settle();
    EXPECT_EQ(controller->MediaMode(), VideoStreamController::MEDIA_RECEIVING_SHARE);
    ASSERT_NE(big->Shown(), nullptr);
    ASSERT_NE(second->Shown(), nullptr);
    FakeTile* secondActive = second->Shown();
    const std::string secondTag = secondActive->TagText();
    const auto secondWindow = secondActive->Window();  // the tile goes below
    EXPECT_EQ(strip->Tags(), (Strings{"1602", Peer(1), Peer(2), Peer(3)}));

    // The same value again, even with another box, changes nothing.
    FakeStaticBox other(scene);
    VexME::Sim::clearCalls();
    controller->EnableMultiDisplay(true, &other);
    Settle();
    EXPECT_TRUE(VexME::Sim::calls().empty());
    EXPECT_EQ(second->Shown(), secondActive);
    EXPECT_EQ(other.shown, nullptr);

    controller->EnableMultiDisplay(false, nullptr);
    Settle();
    EXPECT_FALSE(controller->MultiDisplay());
    EXPECT_EQ(second->shown, nullptr);
    EXPECT_FALSE(scene.live.count(secondActive));
    EXPECT_EQ(FirstArgs("VideoManager.unsubscribeActiveVideoAsync").at(0), secondTag);
    // One display: the share in the big box and the active video floating over it at 180.
    ASSERT_NE(flat->Shown(), nullptr);
    EXPECT_EQ(VexME::Sim::calls("VideoManager.subscribeActiveVideoAsync").back().args[1], "180");
    EXPECT_TRUE(strip->tiles.empty());
    EXPECT_TRUE(DrawnPeers().empty());
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.running) {
            EXPECT_NE(d.window, secondWindow) << d.kind << " " << d.key;
        }
    }
    VexME::Sim::stopShare();
}

// Two members on two displays: the peer is the main display's large tile, the local preview the
// second display's. A whiteboard or a share moves the peer to the second display; back to video
// it comes back, and going back to one display keeps it in the large tile.
TEST_F(VideoStreamControllerTest,
       TwoMembersOnTwoDisplaysGetTheirPeerBackInTheLargeTileAfterAWhiteboardOrShare) {
    struct Case {
        const char* name;
        int viewState;
    };
    const Case cases[] = {
        {"whiteboard", VexME::ConferenceStatus::Whiteboard},
        {"the peer's share", VexME::ConferenceStatus::Desktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Join(1, Meeting::kSpeakerView);
        controller->EnableMultiDisplay(true, second.get());
        controller->OnViewChanged(false);
        Settle();
        const auto videoOnTwoDisplays = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_TWO_MEMBERS);
            ASSERT_NE(big->Shown(), nullptr);
            EXPECT_EQ(big->Shown()->TagText(), Peer(1));
            ASSERT_NE(second->Shown(), nullptr);
            EXPECT_NE(second->Shown()->TagText(), Peer(1));
            EXPECT_TRUE(strip->tiles.empty());
            EXPECT_EQ(DrawnPeers(), Strings{Peer(1)});
            EXPECT_EQ(RunningPreviews().size(), 1u);
        };
        videoOnTwoDisplays("video");

        if (c.viewState == VexME::ConferenceStatus::Desktop) {
            VexME::Sim::startShare(Peer(1));
            EXPECT_TRUE(EngineIdle());
            meeting.m_status.ownerUid = Peer(1);
        }
        meeting.m_status.viewState = c.viewState;
        controller->OnViewChanged(false);
        Settle();
        ASSERT_NE(second->Shown(), nullptr);
        EXPECT_EQ(second->Shown()->TagText(), Peer(1));

        if (c.viewState == VexME::ConferenceStatus::Desktop) VexME::Sim::stopShare();
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        controller->OnViewChanged(false);
        Settle();
        videoOnTwoDisplays("back to video");

        controller->EnableMultiDisplay(false, nullptr);
        Settle();
        ASSERT_NE(big->Shown(), nullptr);
        EXPECT_EQ(big->Shown()->TagText(), Peer(1));
        EXPECT_EQ(strip->Tags(), Strings{"1602"});
        EXPECT_EQ(DrawnPeers(), Strings{Peer(1)});
        EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
    }
}

// The same with the display going while the peer is on it: one display in the two-member
// layout always shows the peer in the large tile.
TEST_F(VideoStreamControllerTest,
       TwoMembersLeavingTheSecondDisplayFromAWhiteboardShowThePeerOnceBackToVideo) {
    Join(1, Meeting::kSpeakerView);
    controller->EnableMultiDisplay(true, second.get());
    meeting.m_status.viewState = VexME::ConferenceStatus::Whiteboard;
    controller->OnViewChanged(false);
    Settle();
    ASSERT_NE(second->Shown(), nullptr);
    EXPECT_EQ(second->Shown()->TagText(), Peer(1));
    controller->EnableMultiDisplay(false, nullptr);
    Settle();
    meeting.m_status.viewState = VexME::ConferenceStatus::Video;
    controller->OnViewChanged(false);
    Settle();
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_EQ(big->Shown()->TagText(), Peer(1));
    EXPECT_EQ(strip->Tags(), Strings{"1602"});
    EXPECT_EQ(DrawnPeers(), Strings{Peer(1)});
}

// ---- shares ---------------------------------------------------------------------------

TEST_F(VideoStreamControllerTest, SharesOnOneDisplay) {
    Join(2, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();

    // Another member shares: the share in the big box (first tile tagged 2016), the
    // active video floating over it at 180.
    VexME::Sim::startShare(Peer(1));
    EXPECT_TRUE(EngineIdle());
    meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
    meeting.m_status.ownerUid = Peer(1);
    VexME::Sim::clearCalls();
    controller->OnViewChanged(false);
    Settle();
    EXPECT_EQ(controller->MediaMode(), VideoStreamController::MEDIA_RECEIVING_SHARE);
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_EQ(big->Shown()->TagText(), "2016");
    EXPECT_EQ(CallsOf("DesktopManager.subscribeActiveDesktopAsync").size(), 1u);
    ASSERT_NE(flat->Shown(), nullptr);
    EXPECT_EQ(VexME::Sim::calls("VideoManager.subscribeActiveVideoAsync").at(0).args[1], "180");
    EXPECT_TRUE(strip->tiles.empty());
    EXPECT_TRUE(DrawnPeers().empty());

    // Back to video and to a new share: its tile carries the share id of the first.
    meeting.m_status.viewState = VexME::ConferenceStatus::Video;
    controller->OnViewChanged(false);
    Settle();
    EXPECT_EQ(flat->shown, nullptr);
    meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
    controller->OnViewChanged(false);
    Settle();
    ASSERT_NE(big->Shown(), nullptr);
    EXPECT_NE(big->Shown()->TagText(), "2016");

    // The local member shares: nothing is shown over its own share.
    meeting.m_status.ownerUid = meeting.m_selfUid;
    controller->OnViewChanged(false);
    Settle();
    EXPECT_EQ(controller->MediaMode(), VideoStreamController::MEDIA_SENDING_SHARE);
    EXPECT_EQ(flat->shown, nullptr);
    EXPECT_EQ(big->shown, nullptr);
    EXPECT_TRUE(RunningPreviews().empty());
    VexME::Sim::stopShare();
}

TEST_F(VideoStreamControllerTest, FastSharingKeepsTheLayoutAndAnEmptyMeetingShowsNothing) {
    Join(2, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();
    const Strings before = strip->Tags();
    LogCapture log;
    meeting.m_status.viewState = VexME::ConferenceStatus::FastDesktop;
    controller->OnViewChanged(false);
    EXPECT_TRUE(log.Contains("Only fast-sharing mode would enter this case."));
    EXPECT_EQ(strip->Tags(), before);

    meeting.m_status.viewState = VexME::ConferenceStatus::Video;
    meeting.m_members.clear();
    controller->OnViewChanged(false);
    EXPECT_TRUE(log.Contains("should not run to this.", wxLOG_Warning));
}

// ---- marks ----------------------------------------------------------------------------

TEST_F(VideoStreamControllerTest, MarksReachTheMembersTilesOnly) {
    Join(3, Meeting::kSpeakerView);
    meeting.m_members[0].role = VexME::Role::Participant;
    controller->OnViewChanged(false);
    Settle();
    FakeTile* active = big->Shown();
    ASSERT_NE(active, nullptr);
    controller->OnActiveVideo(Peer(2), false);
    EXPECT_EQ(active->name, meeting.GetName(Peer(2)));
    EXPECT_EQ(strip->highlight, Peer(2));
    // The active video decides the highlight; the active speaker does not move it.
    controller->OnActiveAudio({Peer(3)});
    EXPECT_EQ(strip->highlight, Peer(2));
    controller->OnActiveVideo(meeting.m_selfUid, false);
    controller->OnActiveAudio({Peer(3)});
    EXPECT_EQ(strip->highlight, "<first>");

    FakeTile* local = Paged(0);
    local->muted = -1;
    active->muted = -1;
    controller->SetAllAudioMuted();
    for (size_t i = 1; i < strip->tiles.size(); ++i) EXPECT_EQ(Paged(i)->muted, 1) << Paged(i)->TagText();
    EXPECT_EQ(local->muted, -1);
    EXPECT_EQ(active->muted, -1);

    controller->SetAudioMuted(Peer(1), false);
    EXPECT_EQ(Paged(1)->muted, 0);
    controller->SetVolume(Peer(3), 42);
    EXPECT_EQ(Paged(3)->volume, 42);
    EXPECT_EQ(Paged(1)->volume, 0);  // as the tile was made
    controller->OnVideoQuality(Peer(2), false);
    EXPECT_EQ(Paged(2)->network, 0);
    controller->SetVideoMuted(Peer(1), false);
    EXPECT_FALSE(Paged(1)->avatarShown);

    controller->SetHost(Peer(3));
    EXPECT_EQ(Paged(3)->host, 1);
    EXPECT_EQ(Paged(1)->host, 0);
    EXPECT_EQ(local->host, 0);
    controller->SetHost(meeting.m_selfUid);
    EXPECT_EQ(local->host, 1);
    EXPECT_EQ(Paged(3)->host, 0);

    Paged(2)->avatar = "http://a/2.png";
    const int sets = Paged(2)->avatarSets;
    const int others = Paged(1)->avatarSets;
    controller->OnAvatarDownloaded("http://a/2.png");
    EXPECT_EQ(Paged(2)->avatarSets, sets + 1);
    EXPECT_EQ(Paged(1)->avatarSets, others);
}

// ---- construction -------------------------------------------------------------------

TEST_F(VideoStreamControllerTest, AMissingBoxIsRefusedWithAnErrorLine) {
    Join(2, Meeting::kGalleryView);
    controller.reset();
    LogCapture log;
    auto* conf = engine->getConferenceManager();
    controller = std::make_unique<VideoStreamController>(
        meeting, conf->getVideoManager(), conf->getDesktopManager(), conf->getAudioManager(), factory.get(),
        big.get(), strip.get(), flat.get(), nullptr, focusBox.get());
    EXPECT_TRUE(log.Contains("no gvb", wxLOG_Error));
    VexME::Sim::clearCalls();
    controller->OnViewChanged(false);
    controller->PageRight();
    controller->FocusVideo(wxAny(Peer(1)));
    controller->SetVideoMuted(meeting.m_selfUid, true);
    controller->EnableMultiDisplay(true, second.get());
    Settle();
    EXPECT_EQ(scene.made, 0);
    EXPECT_TRUE(VexME::Sim::calls().empty());
}

// The active video's tile goes while its subscription is still with the engine (which draws
// into the window from the moment it takes it): the tile's window waits for the engine's tag,
// and that subscription is ended before the window goes.
TEST_F(VideoStreamControllerTest, AnActiveVideoSubscriptionThatOutlivesItsTileIsEndedFirst) {
    Join(3, Meeting::kSpeakerView);
    VexME::Sim::script("subscribeActiveVideoAsync", Slow(300));
    controller->OnViewChanged(false);
    ASSERT_NE(big->Shown(), nullptr);
    const unsigned long window = big->Shown()->Window();
    meeting.m_viewMode = Meeting::kGalleryView;
    controller->OnViewChanged(false);  // the big box's tile goes before the engine answered
    Settle();
    const auto subscribed = VexME::Sim::calls("VideoManager.subscribeActiveVideoAsync");
    ASSERT_EQ(subscribed.size(), 1u);
    for (const auto& d : VexME::Sim::drawings()) {
        if (d.kind == "active") {
            EXPECT_FALSE(d.running) << "active video " << d.key << " still drawn";
        }
    }
    const auto calls = VexME::Sim::calls();
    std::vector<size_t> endedAt;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == "VideoManager.unsubscribeActiveVideoAsync") {
            EXPECT_NE(calls[i].args.at(0), "0") << "ended before the engine gave its tag";
            endedAt.push_back(i);
        }
    }
    ASSERT_EQ(endedAt.size(), 1u);
    ASSERT_TRUE(scene.callsBeforeGone.count(window));
    EXPECT_LT(endedAt[0], scene.callsBeforeGone[window]) << "the window went before the subscription ended";
    EXPECT_EQ(controller->ViewState(), VideoStreamController::VIEW_GALLERY);
}

TEST_F(VideoStreamControllerTest, StatisticsAreAskedOnlyWhileOnAndNoShareIsShown) {
    Join(2, Meeting::kSpeakerView);
    controller->OnViewChanged(false);
    Settle();
    VexME::Sim::clearCalls();
    controller->UpdateStatistics();  // off
    EXPECT_TRUE(controller->ToggleStatistics());
    controller->UpdateStatistics();  // on, video view
    ASSERT_TRUE(controller->WaitEngineCalls());
    EXPECT_EQ(CallsOf("VideoManager.getSendStatistics").size(), 1u);
    EXPECT_EQ(CallsOf("VideoManager.getReceiveStatistics").size(), 1u);

    meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
    meeting.m_status.ownerUid = meeting.m_selfUid;  // the local share
    controller->OnViewChanged(false);
    Settle();
    controller->UpdateStatistics();
    ASSERT_TRUE(controller->WaitEngineCalls());
    EXPECT_EQ(CallsOf("VideoManager.getSendStatistics").size(), 1u);
    EXPECT_FALSE(controller->ToggleStatistics());
}

// Each play of a tile's stream, from its start to the engine letting go of the tile's window, as a
// box destroys the tile in the middle of the controller's step: the role has no tile from that
// moment, the stream is Stopping while the (slow) stop is with the engine, and the tile's window
// stays until the engine has let go of it.
TEST_F(VideoStreamControllerTest, ATileStreamHoldsItsWindowUntilTheEngineHasEndedItsPlay) {
    Join(2, Meeting::kSpeakerView);
    VexME::Sim::startShare(Peer(1));
    ASSERT_TRUE(EngineIdle());
    auto* conf = engine->getConferenceManager();
    auto calls = std::make_shared<EngineCallQueue>("Test engine call");
    auto alive = std::make_shared<int>(0);
    TileStreams streams(factory.get(),
                        TileEngine{conf->getVideoManager(), conf->getDesktopManager(), calls, alive});
    const auto settle = [&calls] {
        ASSERT_TRUE(PumpUntil([&calls] {
            if (!calls->WaitIdle(std::chrono::milliseconds(0)) || !VexME::Sim::waitIdle(0)) return false;
            wxTheApp->ProcessPendingEvents();
            return !wxTheApp->HasPendingEvents();
        }));
    };
    struct Case {
        const char* play;
        TileRole role;
        wxAny tag;
        const char* manager;
        const char* stop;  // the engine call that ends it
        std::function<void(TileStream&)> start;
    };
    const Case cases[] = {
        {"preview", TileRole::Local, wxAny(1602u), "VideoManager", "stopPreview",
         [](TileStream& s) {
             s.AsPreview();
             s.StartPreview();
         }},
        {"member", TileRole::Paged, wxAny(Peer(2)), "VideoManager", "unsubscribeVideoAsync",
         [](TileStream& s) { s.SubscribeMember(Peer(2), "Peer 2", 360, true); }},
        {"active video", TileRole::Active, wxAny(0u), "VideoManager", "unsubscribeActiveVideoAsync",
         [](TileStream& s) { s.SubscribeActiveVideo(720, nullptr); }},
        {"share", TileRole::Desktop, wxAny(2016u), "DesktopManager", "unsubscribeActiveDesktopAsync",
         [](TileStream& s) { s.SubscribeDesktop(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        auto* tile = static_cast<FakeTile*>(streams.Make(c.role, c.tag, 7, nullptr));
        TileStream* stream = streams.Of(tile);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetState(), TileStream::State::Made);
        c.start(*stream);
        settle();
        EXPECT_EQ(stream->GetState(), TileStream::State::Playing);
        ASSERT_TRUE(PumpUntil([tile] {
            for (const auto& d : VexME::Sim::drawings()) {
                if (d.window == tile->Window() && d.running) return true;
            }
            return false;
        })) << "the engine draws into the tile";

        VexME::Sim::script(c.stop, Slow(300));
        const unsigned long window = tile->Window();
        delete tile;  // as a box drops it
        EXPECT_EQ(streams.Tile(c.role), nullptr);
        EXPECT_EQ(stream->GetState(), TileStream::State::Stopping);
        EXPECT_FALSE(scene.callsBeforeGone.count(window)) << "the window went before the engine let go";
        ASSERT_TRUE(PumpUntil([&c] { return !VexME::Sim::calls(c.manager + std::string(".") + c.stop).empty(); }));
        EXPECT_FALSE(scene.callsBeforeGone.count(window)) << "the window went before the stop's completion";
        settle();
        EXPECT_EQ(stream->GetState(), TileStream::State::Ended);
        EXPECT_TRUE(scene.callsBeforeGone.count(window)) << "the window was never let go";
        VexME::Sim::clearCalls();
    }
    calls->Close();
}

namespace {

// The engine's video manager with a gate before each subscription: the engine-call queue's
// worker, having decided to subscribe, waits there until the test lets it go on.
class GatedVideo : public VexME::VexVideoManagerI {
public:
    explicit GatedVideo(VexME::VexVideoManagerI* real) : m_real(real) {}

    // True once a subscription waits at the gate.
    bool Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    void subscribeVideoAsync(const std::string& uid, VexME::NativeWindow window, uint32_t quality,
                             VexME::Completion done) override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_waiting = true;
            m_changed.wait_for(lock, std::chrono::milliseconds(WaitBoundMs(10000)), [this] { return m_open; });
        }
        m_real->subscribeVideoAsync(uid, window, quality, std::move(done));
    }

    void muteLocalAsync(VexME::Completion done) override { m_real->muteLocalAsync(std::move(done)); }
    void unmuteLocalAsync(VexME::Completion done) override { m_real->unmuteLocalAsync(std::move(done)); }
    void unsubscribeVideoAsync(const std::string& uid, VexME::Completion done) override {
        m_real->unsubscribeVideoAsync(uid, std::move(done));
    }
    void subscribeActiveVideoAsync(VexME::NativeWindow window, uint32_t quality, VexME::TagCompletion done) override {
        m_real->subscribeActiveVideoAsync(window, quality, std::move(done));
    }
    void unsubscribeActiveVideoAsync(uint32_t tag, VexME::Completion done) override {
        m_real->unsubscribeActiveVideoAsync(tag, std::move(done));
    }
    int updateSubscribeQuality(const std::string& uid, uint32_t quality, int flags) override {
        return m_real->updateSubscribeQuality(uid, quality, flags);
    }
    int setVideoOutputStretch(const std::string& uid, const VexME::StretchContext& s) override {
        return m_real->setVideoOutputStretch(uid, s);
    }
    int setActiveVideoOutputStretch(uint32_t tag, const VexME::StretchContext& s) override {
        return m_real->setActiveVideoOutputStretch(tag, s);
    }
    int setVideoPreviewStretch(uint32_t tag, const VexME::StretchContext& s) override {
        return m_real->setVideoPreviewStretch(tag, s);
    }
    int startPreview(VexME::NativeWindow window, uint32_t tag) override { return m_real->startPreview(window, tag); }
    int stopPreview(uint32_t tag) override { return m_real->stopPreview(tag); }
    int enableLocalVideoMirroringPreview(bool enable) override {
        return m_real->enableLocalVideoMirroringPreview(enable);
    }
    int enableActiveVideoWithSelf(bool enable) override { return m_real->enableActiveVideoWithSelf(enable); }
    int enableVideoPostProcessing(bool denoise, bool enhance, int level) override {
        return m_real->enableVideoPostProcessing(denoise, enhance, level);
    }
    std::string getSendStatistics() override { return m_real->getSendStatistics(); }
    std::string getReceiveStatistics() override { return m_real->getReceiveStatistics(); }
    void setObserver(VexME::VexVideoManagerObserver* observer) override { m_real->setObserver(observer); }

private:
    VexME::VexVideoManagerI* m_real;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_open = false;
};

}  // namespace

// A tile handed from the local preview to a member subscribes behind the preview's queued
// stop. The tile goes just as the queue's worker is about to subscribe: the subscription is
// still ended after it is made, so the engine neither keeps a member nobody unsubscribes nor
// draws into the window once the tile has let it go.
TEST_F(VideoStreamControllerTest, ATileGoneWhileItsQueuedSubscriptionIsMadeIsUnsubscribedAfterIt) {
    Join(2, Meeting::kSpeakerView);
    auto* conf = engine->getConferenceManager();
    GatedVideo gated(conf->getVideoManager());
    auto calls = std::make_shared<EngineCallQueue>("Test engine call");
    auto alive = std::make_shared<int>(0);
    TileStreams streams(factory.get(), TileEngine{&gated, conf->getDesktopManager(), calls, alive});
    auto* tile = static_cast<FakeTile*>(streams.Make(TileRole::Local, wxAny(1602u), 7, nullptr));
    streams.Of(tile)->AsPreview();
    streams.Of(tile)->StartPreview();
    ASSERT_TRUE(PumpUntil([&] { return calls->WaitIdle(std::chrono::milliseconds(0)) && EngineIdle(); }));
    ASSERT_EQ(RunningPreviews(), Strings{"1602"});

    streams.HandOver(tile, wxAny(Peer(2)), TileRole::Paged).SubscribeMember(Peer(2), "Peer 2", 180, true);
    ASSERT_TRUE(PumpUntil([&] { return gated.Waiting(); })) << "the queued subscription never came";
    const unsigned long window = tile->Window();
    delete tile;  // as a box drops it, while the worker is inside its subscription
    gated.Open();
    ASSERT_TRUE(PumpUntil([&] {
        if (!calls->WaitIdle(std::chrono::milliseconds(0)) || !VexME::Sim::waitIdle(0)) return false;
        wxTheApp->ProcessPendingEvents();
        return !wxTheApp->HasPendingEvents() && scene.callsBeforeGone.count(window) > 0;
    })) << "the tile's window was never let go";
    EXPECT_EQ(OpenSubscriptions(), Strings{});
    EXPECT_EQ(DrawnPeers(), Strings{});
    EXPECT_EQ(FirstArgs("VideoManager.subscribeVideoAsync"), Strings{Peer(2)});
    calls->Close();
}

// On two displays the focus moves from one member to another: the first one's tile goes with
// its subscription, at once and not only when the controller goes.
TEST_F(VideoStreamControllerTest, OnTwoDisplaysAFocusMovedToAnotherMemberEndsTheFirst) {
    Join(4, Meeting::kGalleryView);
    controller->EnableMultiDisplay(true, second.get());
    ASSERT_TRUE(ShowAndFocus(Peer(1)));
    ASSERT_EQ(DrawnPeers(), Strings{Peer(1)});
    controller->FocusVideo(wxAny(Peer(2)));
    Settle();
    ASSERT_NE(focusBox->Shown(), nullptr);
    EXPECT_EQ(focusBox->Shown()->TagText(), Peer(2));
    EXPECT_EQ(DrawnPeers(), Strings{Peer(2)});
    EXPECT_EQ(OpenSubscriptions(), Strings{Peer(2)});
    controller->EnableMultiDisplay(false, nullptr);
    controller.reset();
    Drain();
    EXPECT_EQ(OpenSubscriptions(), Strings{});
    EXPECT_TRUE(scene.live.empty()) << scene.live.size() << " tiles left after the controller";
}

// The log lines that tell a single peer's end and the floating box's active video.
TEST_F(VideoStreamControllerTest, TheSinglePeersEndAndTheFloatingActiveVideoAreLogged) {
    Join(1, Meeting::kSpeakerView);
    LogCapture log;
    controller->OnViewChanged(false);  // two members: the peer alone in the big box
    Settle();
    ASSERT_NE(big->Shown(), nullptr);
    ASSERT_EQ(big->Shown()->TagText(), Peer(1));
    meeting.m_status.viewState = VexME::ConferenceStatus::Whiteboard;
    controller->OnViewChanged(false);  // the whiteboard: the active video in the floating box
    Settle();
    EXPECT_TRUE(log.Contains("unsubscribeVideoAsync(Sim 1[sim-1]) success.", wxLOG_Info)) << log.All();
    ASSERT_NE(flat->Shown(), nullptr);
    ASSERT_TRUE(log.WaitFor("subscriberAcitveVideo in FlatVideobox ", std::chrono::milliseconds(WaitBoundMs(5000))))
        << log.All();
    bool answered = false;
    for (const auto& line : log.Lines()) {
        if (line.text.find("subscriberAcitveVideo in FlatVideobox ") != std::string::npos) {
            answered = line.level == wxLOG_Info && line.text.size() > 9 &&
                       line.text.compare(line.text.size() - 9, 9, " return 0") == 0;
        }
    }
    EXPECT_TRUE(answered) << log.All();
}
