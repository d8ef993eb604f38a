#include "view/widget/VideoRenderImpl.h"

#include <cstdlib>
#include <functional>
#include <thread>

#include <wx/uiaction.h>

#include "model/Events.h"
#include "support/LogCapture.h"
#include "view/VideoTesting.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

// Xlib after GoogleTest and wx: its macros (None, Bool, Status) clash with their names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

bool SamePicture(const wxBitmap& a, const wxBitmap& b) {
    if (!a.IsOk() || !b.IsOk()) {
        return a.IsOk() == b.IsOk();
    }
    const wxImage x = a.ConvertToImage();
    const wxImage y = b.ConvertToImage();
    return x.GetSize() == y.GetSize() &&
           std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}

Display* XDisplayOf() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

bool XWindowExists(unsigned long window) {
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(XDisplayOf(), window, &attributes);
    return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0 && ok != 0;
}

unsigned long Xid(VideoRender* tile) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(tile->GetVideoHandle())); }

}  // namespace

class VideoRenderImplTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(100, 100), wxSize(640, 360));
    }

    VideoRenderImpl* MakeTile(unsigned flags, const wxRect& rect = wxRect(0, 0, 320, 180), wxWindow* parent = nullptr) {
        auto* tile = new VideoRenderImpl(wxAny(std::string("sim-1")), flags);
        tile->Create(parent ? parent : m_host, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
        return tile;
    }

    wxPanel* m_host = nullptr;
};

TEST_F(VideoRenderImplTest, FactoryCreatesTheWindowOnlyWithAParentAndQualityStartsAtNone) {
    VideoRendererFactory factory;
    std::unique_ptr<VideoRender> loose(factory.NewRender(wxAny(16096u), 0, nullptr));
    ASSERT_TRUE(loose);
    EXPECT_FALSE(dynamic_cast<VideoRenderImpl*>(loose.get())->HasWindow());
    EXPECT_EQ(loose->Quality(), VideoRender::QNone);
    EXPECT_EQ(loose->Tag().As<unsigned>(), 16096u);
    {
        LogCapture log;
        EXPECT_EQ(loose->GetVideoHandle(), nullptr);
        EXPECT_TRUE(log.Contains("get video handle too fast", wxLOG_Warning));
    }
    EXPECT_EQ(loose->GetVideoSize(), wxSize(0, 0));

    VideoRender* child = factory.NewRender(wxAny(std::string("sim-2")), 7, m_host);
    auto* impl = dynamic_cast<VideoRenderImpl*>(child);
    ASSERT_TRUE(impl && impl->HasWindow());
    EXPECT_EQ(impl->GetParent(), m_host);
    EXPECT_TRUE(impl->GetHeader() && impl->GetFooter() && impl->GetAvatarPart());
    child->SetQuality(VideoRender::Q360);
    EXPECT_EQ(child->Quality(), VideoRender::Q360);
}

// The native window: what the engine is given is an X window filling the inner panel's, at the
// tile's place. A move to another parent re-creates the panel's window (wxGTK unrealizes on
// reparent); the engine's window goes along into the new one, so the engine keeps drawing into
// the same window and nothing is stopped.
TEST_F(VideoRenderImplTest, VideoHandleIsAWindowInTheVideoPanelAndAMoveKeepsIt) {
    wxPanel* other = new wxPanel(m_host, wxID_ANY, wxPoint(320, 0), wxSize(320, 360));
    VideoRenderImpl* tile = MakeTile(0, wxRect(10, 20, 300, 160));
    ShowFrame();
    const unsigned long before = Xid(tile);
    ASSERT_NE(before, 0u);
    const auto placed = [&](const wxPoint& at) {
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(XDisplayOf(), before, &attributes), 0);
        EXPECT_EQ(wxSize(attributes.width, attributes.height), wxSize(300, 160));
        EXPECT_EQ(attributes.map_state, IsViewable);
        int sx = 0;
        int sy = 0;
        Window child = 0;
        XTranslateCoordinates(XDisplayOf(), before, DefaultRootWindow(XDisplayOf()), 0, 0, &sx, &sy, &child);
        EXPECT_EQ(wxPoint(sx, sy), at);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        ASSERT_NE(XQueryTree(XDisplayOf(), before, &root, &parent, &children, &count), 0);
        if (children) XFree(children);
        EXPECT_EQ(parent, gdk_x11_window_get_xid(gtk_widget_get_window(tile->GetVideoPanel()->GetHandle())));
    };
    placed(m_host->ClientToScreen(wxPoint(10, 20)));

    int stops = 0;
    tile->SetStopPlayFunction([&](wxAny) { ++stops; });
    const unsigned long panelBefore = gdk_x11_window_get_xid(gtk_widget_get_window(tile->GetVideoPanel()->GetHandle()));
    tile->MoveTo(other);
    tile->SetSize(wxRect(10, 20, 300, 160));
    PumpFor(50);
    ASSERT_TRUE(gtk_widget_get_realized(tile->GetVideoPanel()->GetHandle()));
    EXPECT_NE(gdk_x11_window_get_xid(gtk_widget_get_window(tile->GetVideoPanel()->GetHandle())), panelBefore)
        << "wxGTK kept the panel's X window: the engine's window need not move";
    EXPECT_EQ(Xid(tile), before);
    placed(other->ClientToScreen(wxPoint(10, 20)));
    EXPECT_EQ(stops, 0);
    tile->SetStopPlayFunction(nullptr);
}

// A stop of the engine's drawing still on its way when the tile goes (its stop-play function
// took a hold): the tile goes at once, its window stays, hidden, until the hold is released,
// from another thread, and then goes on the GUI thread.
TEST_F(VideoRenderImplTest, AHeldWindowOutlivesItsTileHiddenUntilReleased) {
    VideoRenderImpl* tile = MakeTile(7);
    ShowFrame();
    const unsigned long xid = Xid(tile);
    std::function<void()> release;
    tile->SetStopPlayFunction([&](wxAny) { release = tile->HoldWindow(); });
    delete tile;
    ASSERT_TRUE(release);
    PumpFor(50);
    ASSERT_TRUE(XWindowExists(xid));
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(XDisplayOf(), xid, &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    std::thread([release] { release(); }).join();
    release();  // a second release does nothing
    EXPECT_TRUE(Pump([&] { return !XWindowExists(xid); }, 5000));

    // Without a hold the window goes with the tile.
    VideoRenderImpl* plain = MakeTile(7);
    const unsigned long plainXid = Xid(plain);
    plain->SetStopPlayFunction([](wxAny) {});
    delete plain;
    EXPECT_FALSE(XWindowExists(plainXid));
}

TEST_F(VideoRenderImplTest, DestructionStopsPlayOnceAndFirstWhileTheWindowStillExists) {
    VideoRenderImpl* tile = MakeTile(7);
    ShowFrame();
    const unsigned long xid = Xid(tile);
    int calls = 0;
    bool windowAliveAtStop = false;
    bool partsAliveAtStop = false;
    tile->SetStopPlayFunction([&](wxAny tag) {
        ++calls;
        EXPECT_EQ(tag.As<std::string>(), "sim-1");
        windowAliveAtStop = XWindowExists(xid);
        partsAliveAtStop = tile->GetHeader() && tile->GetFooter() && tile->GetAvatarPart();
    });
    delete tile;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(windowAliveAtStop);
    EXPECT_TRUE(partsAliveAtStop);
}

TEST_F(VideoRenderImplTest, VolumeThresholdsPickTheMicrophoneIconAndMutingWins) {
    VideoRenderImpl* small = MakeTile(7);
    VideoRenderImpl* large = MakeTile(5);
    struct Case {
        int level;
        const wxString& smallIcon;
        const wxString& largeIcon;
    };
    const Case cases[] = {
        {8191, RES_MEETING_MIC_Q_S_PNG, RES_MEETING_MIC_Q_L_PNG},
        {8192, RES_MEETING_MIC_HALF_S_PNG, RES_MEETING_MIC_HALF_L_PNG},
        {16383, RES_MEETING_MIC_HALF_S_PNG, RES_MEETING_MIC_HALF_L_PNG},
        {16384, RES_MEETING_MIC_3Q_S_PNG, RES_MEETING_MIC_3Q_L_PNG},
        {24575, RES_MEETING_MIC_3Q_S_PNG, RES_MEETING_MIC_3Q_L_PNG},
        {24576, RES_MEETING_MIC_FULL_S_PNG, RES_MEETING_MIC_FULL_L_PNG},
        {1, RES_MEETING_MIC_Q_S_PNG, RES_MEETING_MIC_Q_L_PNG},
        {0, RES_MEETING_MIC_S_PNG, RES_MEETING_MIC_L_PNG},
        {-3, RES_MEETING_MIC_S_PNG, RES_MEETING_MIC_L_PNG},
    };
    for (const Case& c : cases) {
        small->SetVolume(c.level);
        large->SetVolume(c.level);
        EXPECT_TRUE(SamePicture(small->GetHeader()->m_micIcon, LoadScaledBitmap(c.smallIcon))) << c.level;
        EXPECT_TRUE(SamePicture(large->GetHeader()->m_micIcon, LoadScaledBitmap(c.largeIcon))) << c.level;
    }
    small->SetMuted(true);
    small->SetVolume(30000);
    EXPECT_TRUE(SamePicture(small->GetHeader()->m_micIcon, LoadScaledBitmap(RES_MEETING_MIC_CLOSED_S_PNG)));
    small->SetMuted(false);
    EXPECT_TRUE(SamePicture(small->GetHeader()->m_micIcon, LoadScaledBitmap(RES_MEETING_MIC_S_PNG)));
    small->SetVolume(30000);
    EXPECT_TRUE(SamePicture(small->GetHeader()->m_micIcon, LoadScaledBitmap(RES_MEETING_MIC_FULL_S_PNG)));

    small->SetNetworkState(false);
    EXPECT_TRUE(SamePicture(small->GetHeader()->m_networkIcon, LoadScaledBitmap(RES_MEETING_SIGNAL_LESS_S_PNG)));
    small->SetNetworkState(true);
    EXPECT_FALSE(small->GetHeader()->m_networkIcon.IsOk());
}

TEST_F(VideoRenderImplTest, StyleFlagTransitionsRebuildThePartsAndRestoreNameMuteAndHost) {
    VideoRenderImpl* tile = MakeTile(7);
    ShowFrame();
    tile->SetName("Ann");
    tile->SetMuted(true);
    tile->SetHost(true);
    tile->SetNetworkState(false);
    struct Case {
        unsigned flags;
        bool header, footer, avatar;
        int headerHeight;
    };
    const Case cases[] = {
        {5, true, false, true, 60},
        {4, false, false, true, 0},
        {5, true, false, true, 60},
        {7, true, true, true, 30},
        {0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_TRUE(tile->SetStyleFlags(c.flags));
        EXPECT_EQ(tile->GetStyleFlags(), c.flags);
        ASSERT_EQ(tile->GetHeader() != nullptr, c.header);
        ASSERT_EQ(tile->GetFooter() != nullptr, c.footer);
        ASSERT_EQ(tile->GetAvatarPart() != nullptr, c.avatar);
        if (c.header) {
            EXPECT_EQ(tile->GetHeader()->GetSize(), wxSize(160, c.headerHeight));
            EXPECT_TRUE(SamePicture(tile->GetHeader()->m_micIcon,
                                    LoadScaledBitmap(c.flags & 2 ? RES_MEETING_MIC_CLOSED_S_PNG : RES_MEETING_MIC_CLOSED_L_PNG)));
            // The network badge is not restored.
            EXPECT_FALSE(tile->GetHeader()->m_networkIcon.IsOk());
            EXPECT_EQ(tile->GetHeader()->m_name, c.flags & 2 ? "" : "Ann");
        }
        if (c.avatar) {
            EXPECT_EQ(tile->GetAvatarPart()->m_name, "Ann");
            EXPECT_EQ(tile->GetAvatarPart()->GetBackgroundColour(),
                      c.flags & 2 ? VTStyle::color_third : VTStyle::color_secondary);
        }
    }
    // Before the window exists the flags are only stored.
    auto loose = std::make_unique<VideoRenderImpl>(wxAny(1u), 7);
    loose->SetStyleFlags(4);
    EXPECT_EQ(loose->GetStyleFlags(), 4u);
    EXPECT_EQ(loose->GetAvatarPart(), nullptr);
}

TEST_F(VideoRenderImplTest, AvatarTakesNameAndHostMarkFromTheStripsWhileShown) {
    VideoRenderImpl* tile = MakeTile(7);
    ShowFrame();
    tile->Hide();
    EXPECT_FALSE(tile->GetHeader()->IsShown());
    tile->ShowAvatar();  // on a hidden tile: only the flag
    EXPECT_FALSE(tile->GetAvatarPart()->IsShown());
    tile->Show();
    EXPECT_TRUE(tile->GetAvatarPart()->IsShown()) << "showing the tile shows the avatar it owes";
    EXPECT_TRUE(tile->GetHeader()->IsShown() && tile->GetFooter()->IsShown());

    tile->SetName("Bob");
    tile->SetHost(true);
    EXPECT_EQ(tile->GetFooter()->m_name, "");
    EXPECT_FALSE(tile->GetFooter()->m_hostIcon.IsOk());
    EXPECT_EQ(tile->GetAvatarPart()->m_name, "Bob");
    EXPECT_TRUE(tile->GetAvatarPart()->m_hostIcon.IsOk());

    tile->HideAvatar();
    EXPECT_FALSE(tile->GetAvatarPart()->IsShown());
    EXPECT_TRUE(tile->GetVideoPanel()->IsShown());
    EXPECT_EQ(tile->GetFooter()->m_name, "Bob");
    EXPECT_TRUE(SamePicture(tile->GetFooter()->m_hostIcon, LoadScaledBitmap(RES_MEETING_HOST_INDICATOR_S_PNG)));

    // The strips follow the tile's size at once, the footer along its bottom edge.
    tile->Resize(wxRect(20, 30, 400, 200));
    const wxPoint screen = tile->GetScreenPosition();
    EXPECT_EQ(tile->GetHeader()->GetRect(), wxRect(screen.x + 200, screen.y, 200, 30));
    EXPECT_EQ(tile->GetFooter()->GetRect(), wxRect(screen.x, screen.y + 170, 400, 30));
    EXPECT_EQ(tile->GetVideoPanel()->GetSize(), wxSize(400, 200));
}

TEST_F(VideoRenderImplTest, OnScreenEnginePatternAvatarAndStopWithoutErrors) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(2);
    VideoRenderImpl* tile = MakeTile(7, wxRect(0, 0, 320, 180));
    ShowFrame();
    Subscribe(tile, "sim-2");
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2")));

    tile->SetName("Sim 2");
    tile->ShowAvatar();
    const wxRect avatar = ScreenRect(tile->GetAvatarPart());
    EXPECT_TRUE(ShowsColour(avatar, wxColour(0x44, 0x44, 0x44)));
    // The name under the (empty) picture: some light pixels on the line below the centre.
    const wxImage line = GrabScreen(wxRect(avatar.x, avatar.y + (avatar.height + 40) / 2 + 5, avatar.width, 14));
    int light = 0;
    for (int y = 0; y < line.GetHeight(); ++y) {
        for (int x = 0; x < line.GetWidth(); ++x) {
            light += line.GetRed(x, y) > 0xB0;
        }
    }
    EXPECT_GT(light, 10);

    tile->HideAvatar();
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2")));

    delete tile;
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_TRUE(VexME::Sim::drawings().empty());
    EXPECT_TRUE(VexME::Sim::anomalies().empty());
}

// A camera that comes on or goes off while the tile is hidden (off the page shown): the tile
// shown again shows the video, or the avatar over it.
TEST_F(VideoRenderImplTest, OnScreenTheAvatarChangedWhileHiddenIsWhatTheTileShowsAgain) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(2);
    VideoRenderImpl* tile = MakeTile(7, wxRect(0, 0, 320, 180));
    ShowFrame();
    Subscribe(tile, "sim-2");
    tile->ShowAvatar();
    ASSERT_TRUE(ShowsColour(ScreenRect(tile->GetAvatarPart()), wxColour(0x44, 0x44, 0x44)));

    tile->Hide();
    tile->HideAvatar();
    tile->Show();
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2"))) << "the camera came on";

    tile->Hide();
    tile->ShowAvatar();
    tile->Show();
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetAvatarPart()), wxColour(0x44, 0x44, 0x44))) << "the camera went off";

    delete tile;
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_TRUE(VexME::Sim::anomalies().empty());
}

// The engine draws the video window; the toolkit painting the panel, or the window shown
// again after the avatar, leaves the engine's last frame there (at one frame a second, the
// frame seen afterwards is still the one drawn before).
TEST_F(VideoRenderImplTest, OnScreenTheToolkitLeavesTheEnginesFrameInTheVideoWindow) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(2);
    VexME::Sim::setFrameRate(1);
    VideoRenderImpl* tile = MakeTile(7, wxRect(0, 0, 320, 180));
    ShowFrame();
    Subscribe(tile, "sim-2");
    ASSERT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2")));
    const auto frames = [] {
        for (const auto& d : VexME::Sim::drawings()) {
            if (d.kind == "peer" && d.key == "sim-2") return d.frames;
        }
        return uint64_t{0};
    };
    const uint64_t before = frames();

    tile->GetVideoPanel()->Refresh();
    tile->GetVideoPanel()->Update();
    PumpFor(50);
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2"), 800)) << "after a repaint";
    tile->ShowAvatar();
    PumpFor(50);
    tile->HideAvatar();
    EXPECT_TRUE(ShowsColour(ScreenRect(tile->GetVideoPanel()), Pattern("sim-2"), 800)) << "shown again";
    EXPECT_EQ(frames(), before) << "what showed was a newer frame, not the one kept";
}

TEST_F(VideoRenderImplTest, OnScreenDoubleClickOnVideoOrAvatarQueuesOneFocusEvent) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    VideoRenderImpl* video = MakeTile(7, wxRect(0, 0, 300, 180));
    VideoRenderImpl* avatar = MakeTile(7, wxRect(320, 0, 300, 180));
    avatar->SetTag(wxAny(std::string("sim-9")));
    ShowFrame();
    avatar->ShowAvatar();
    PumpFor(100);
    struct Case {
        VideoRenderImpl* tile;
        const char* tag;
    };
    for (const Case& c : {Case{video, "sim-1"}, Case{avatar, "sim-9"}}) {
        SCOPED_TRACE(c.tag);
        Recorder().Clear();
        const wxRect rect = ScreenRect(c.tile);
        wxUIActionSimulator sim;
        sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        sim.MouseDblClick();
        Pump([] { return Recorder().Count(Fenwyr::fwEVT_FOCUS_VIDEO) > 0; }, 3000);
        PumpFor(200);
        auto events = Recorder().Take();
        int focus = 0;
        for (auto& event : events) {
            if (event->GetEventType() == Fenwyr::fwEVT_FOCUS_VIDEO) {
                ++focus;
                EXPECT_EQ(static_cast<Fenwyr::FocusVideoEvent&>(*event).m_tag.As<std::string>(), c.tag);
                EXPECT_EQ(event->GetId(), 0);
            }
        }
        EXPECT_EQ(focus, 1);
    }
}

// The focus hint ("double-click again to cancel") lies over the focused tile: a double-click on
// it reaches the tile.
TEST_F(VideoRenderImplTest, OnScreenADoubleClickOnAToastOverTheTileReachesTheTile) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    VideoRenderImpl* tile = MakeTile(5, wxRect(0, 0, 1280, 720));
    ShowFrame();
    auto* toast = new Toast;
    ASSERT_TRUE(toast->Create(m_frame));
    toast->ShowMessage({wxString("double-click again")}, wxNullBitmap, VTStyle::font_largest, *wxWHITE,
                       wxColour(0x11, 0x11, 0x11), 10000);
    ASSERT_TRUE(PumpUntilViewable(toast));
    PumpFor(100);
    const wxRect hint = toast->GetScreenRect();
    ASSERT_TRUE(ScreenRect(tile).Contains(hint));
    Recorder().Clear();
    wxUIActionSimulator sim;
    sim.MouseMove(hint.x + hint.width / 2, hint.y + hint.height / 2);
    sim.MouseDblClick();
    EXPECT_TRUE(Pump([] { return Recorder().Count(Fenwyr::fwEVT_FOCUS_VIDEO) == 1; }, 3000));
    toast->Destroy();
}

TEST_F(VideoRenderImplTest, OnScreenHeaderIconsStandAtTheRightEdgeOfTheTopStrip) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    VideoRenderImpl* tile = MakeTile(5, wxRect(0, 0, 640, 360));
    tile->SetMuted(true);
    ShowFrame();
    // The strips do not follow the frame's own move onto the screen: the box resizes its tiles.
    tile->Resize(wxRect(0, 0, 640, 360));
    VideoRenderHeader* header = tile->GetHeader();
    ASSERT_TRUE(header->IsShown());
    const wxBitmap mic = LoadScaledBitmap(RES_MEETING_MIC_CLOSED_L_PNG);
    // The microphone ends 5 px before the right edge of the strip over the black video.
    const wxRect strip = ScreenRect(header);
    EXPECT_EQ(strip, wxRect(tile->GetScreenPosition() + wxPoint(320, 0), wxSize(320, 60)));
    const wxImage shot = PumpUntilShot([&] { return GrabScreen(strip); },
                                       [&](const wxImage& image) {
                                           return !Near(PixelOf(image, 320 - 5 - mic.GetWidth() / 2, 30), *wxBLACK);
                                       });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_FALSE(Near(PixelOf(shot, 320 - 5 - mic.GetWidth() / 2, 30), *wxBLACK));
    for (int x : {320 - 4, 320 - 1, 10, 200}) {
        EXPECT_TRUE(Near(PixelOf(shot, x, 30), *wxBLACK)) << x;
    }
}

// After a resize the tile places its strips once more, half a second later: a layout that
// resizes its tiles and then moves their container (no size event reaches the tile, and its
// top-level stays where it is) finds the strips over the tiles' new place.
TEST_F(VideoRenderImplTest, AResizedTilePlacesItsStripsAgainAfterItsContainerMoved) {
    VideoRenderImpl* tile = MakeTile(7, wxRect(20, 30, 320, 180));
    auto* header = tile->GetHeader();
    auto* footer = tile->GetFooter();
    ShowFrame();
    ASSERT_TRUE(PumpUntilViewable(footer));
    const auto over = [&] {
        const wxRect at = ViewableScreenRect(tile);
        const int footerHeight = footer->GetSize().y;
        return !at.IsEmpty() &&
               ViewableScreenRect(header).GetPosition() == wxPoint(at.x + at.width / 2, at.y) &&
               ViewableScreenRect(footer).GetPosition() == wxPoint(at.x, at.GetBottom() + 1 - footerHeight);
    };
    ASSERT_TRUE(Pump(over, 5000)) << "the strips never stood over the tile";

    tile->Resize(wxRect(40, 30, 320, 180));
    const wxPoint moved = m_host->GetPosition() + wxPoint(50, 20);
    m_host->Move(moved);
    ASSERT_TRUE(Pump([&] { return m_host->GetPosition() == moved && !over(); }, 2000))
        << "the container's move left the strips over the tile by itself";
    EXPECT_TRUE(Pump(over, 3000)) << "the strips stayed where the tile was before its container moved";
}

// Under a window manager (its own CTest entry): the strips are top-level windows, and a tile
// restacks them when its avatar shows; that must not make the window manager activate them,
// or the meeting's window would lose the keyboard each time a member's camera goes off.
TEST_F(VideoRenderImplTest, UnderWindowManagerAvatarChangesLeaveTheFocusWithTheFrame) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    VideoRenderImpl* tile = MakeTile(7);
    tile->Show();
    ASSERT_TRUE(ActivateFrame()) << "the frame never had the focus";
    for (int i = 0; i < 3; ++i) {
        tile->ShowAvatar();
        Pump(50);
        tile->HideAvatar();
    }
    tile->ShowAvatar();
    EXPECT_TRUE(FrameKeepsTheFocus()) << "a strip took the focus from the frame";
}

// Under a window manager (its own CTest entry) a top-level's place is known only once the
// manager has carried out a move or a map: the strips stand over the tile where the manager put
// the tile's window, follow it when it moves, and come back over it when the tile shows again
// (the meeting restored after a minimise), when the manager would place them anew.
TEST_F(VideoRenderImplTest, UnderWindowManagerTheStripsStandOverTheTileWhereverTheManagerPutsIt) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    VideoRenderImpl* tile = MakeTile(7, wxRect(20, 30, 320, 180));
    auto* header = tile->GetHeader();
    auto* footer = tile->GetFooter();
    const auto over = [&] {
        const wxRect at = ViewableScreenRect(tile);
        const int headerHeight = header->GetSize().y;
        const int footerHeight = footer->GetSize().y;
        return !at.IsEmpty() &&
               ViewableScreenRect(header) == wxRect(at.x + at.width / 2, at.y, at.width / 2, headerHeight) &&
               ViewableScreenRect(footer) ==
                   wxRect(at.x, at.GetBottom() + 1 - footerHeight, at.width, footerHeight);
    };
    const auto where = [&] {
        const auto text = [](const wxRect& r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
        };
        return "tile " + text(ViewableScreenRect(tile)) + ", header " + text(ViewableScreenRect(header)) +
               ", footer " + text(ViewableScreenRect(footer));
    };
    // Shown before its window is: the tile's place comes with the manager's map.
    tile->Show();
    ShowFrame();
    EXPECT_TRUE(Pump(over, 5000)) << "first shown: " << where();

    m_frame->Move(400, 300);
    ASSERT_TRUE(Pump([&] { return ViewableScreenRect(tile).GetPosition() == wxPoint(420, 330); }, 5000))
        << where();
    EXPECT_TRUE(Pump(over, 5000)) << "moved: " << where();

    tile->Hide();
    ASSERT_TRUE(Pump([&] { return ViewableScreenRect(header).IsEmpty(); }, 5000));
    tile->Show();
    EXPECT_TRUE(Pump(over, 5000)) << "shown again: " << where();
}
