/*
 * Exercises the paged gallery: which tiles survive a page change, how they are laid out, and how
 * the picture-in-picture frame, speaker highlight and pager buttons follow. Tiles are made without
 * a parent and handed to the gallery, which deletes those it drops; a stop-play function on each
 * tile makes that deletion countable. Some tests check only window state, while the on-screen ones
 * also compare pixels or click buttons. Much of the gallery's work is deferred, so checks pump
 * events first, and the gallery has to be gone before the engine is shut down.
 */
#include "view/comp/GalleryVideoBox.h"

#include <cstdlib>
#include <map>

#include "model/Events.h"
#include "view/VideoTesting.h"
#include "view/comp/GalleryLayout.h"
#include "view/widget/HighlightOverlay.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

class GalleryVideoBoxTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        // The fixture owns the gallery through this pointer, so a test can destroy it early and
        // look at what the engine was left with.
        m_gallery = std::make_unique<GalleryVideoBox>(false);
        m_gallery->Create(m_host, wxDefaultPosition, m_host->GetSize());
    }

    void TearDown() override {
        // The gallery goes first because deleting its tiles runs their stop-play functions, which
        // write to m_stopped or call the engine's video manager. The base TearDown destroys the
        // engine.
        m_gallery.reset();
        VideoTest::TearDown();
    }

    // A member tile made the way the controller makes them (no parent before the first page),
    // whose destruction is counted.
    VideoRenderImpl* Tile(const std::string& uid) {
        auto* tile = new VideoRenderImpl(wxAny(uid), 7);
        // Subscribe sets its own stop-play function in place of this one, so m_stopped counts only
        // tiles that were never subscribed.
        tile->SetStopPlayFunction([this, uid](wxAny) { ++m_stopped[uid]; });
        return tile;
    }

    std::vector<VideoRender*> Tiles(int first, int count) {
        std::vector<VideoRender*> tiles;
        for (int i = first; i < first + count; ++i) {
            tiles.push_back(Tile(Uid(i)));
        }
        return tiles;
    }

    // The page of these members as the controller hands it: the gallery's tile of a member
    // still shown, a new tile for the others (subscribed).
    std::vector<VideoRender*> PageOf(const std::vector<int>& members) {
        std::vector<VideoRender*> page;
        std::vector<VideoRender*> fresh;
        for (int i : members) {
            VideoRender* tile = nullptr;
            // A member already on the page keeps the same tile object, so its stream is neither
            // stopped nor subscribed again.
            for (VideoRender* shown : m_gallery->GetRenders()) {
                if (TagIsUid(shown->Tag(), Uid(i))) {
                    tile = shown;
                }
            }
            if (!tile) {
                tile = Tile(Uid(i));
                fresh.push_back(tile);
            }
            page.push_back(tile);
        }
        // The page is set before subscribing: a new tile has no parent until the gallery takes it,
        // and Subscribe needs the native window. Setting the page also drops the old tiles, whose
        // unsubscribes Subscribe then waits for.
        m_gallery->SetRenders(page);
        for (VideoRender* tile : fresh) {
            Subscribe(tile, tile->Tag().As<std::string>());
        }
        return page;
    }

    static std::vector<int> Range(int first, int count) {
        std::vector<int> members;
        for (int i = first; i < first + count; ++i) {
            members.push_back(i);
        }
        return members;
    }

    // Sums over all uids, so it shows that nothing was deleted without naming the tiles.
    int Stopped() const {
        int total = 0;
        for (const auto& entry : m_stopped) {
            total += entry.second;
        }
        return total;
    }

    wxPanel* m_host = nullptr;
    std::unique_ptr<GalleryVideoBox> m_gallery;
    std::map<std::string, int> m_stopped;
};

TEST_F(GalleryVideoBoxTest, PagesKeepTilesWithTheSameTagAndDeleteTheRest) {
    EXPECT_EQ(m_gallery->GetContainer(), nullptr);
    m_gallery->RemoveRender("sim-1");  // before the first page: nothing to do
    m_gallery->Highlight("sim-1");
    std::vector<VideoRender*> page = Tiles(1, 4);
    m_gallery->SetRenders(page);
    wxWindow* container = m_gallery->GetContainer();
    ASSERT_NE(container, nullptr);
    for (VideoRender* tile : page) {
        EXPECT_EQ(dynamic_cast<wxWindow*>(tile)->GetParent(), container);
    }
    // The handle is kept as a number so that it can be compared after the page is set again; an
    // equal value means the engine's window was not recreated.
    const unsigned long long xid = reinterpret_cast<uintptr_t>(page[0]->GetVideoHandle());

    m_gallery->SetRenders(page);  // the same tiles again
    EXPECT_EQ(Stopped(), 0);
    EXPECT_EQ(m_gallery->GetContainer(), container) << "one container for every page";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page[0]->GetVideoHandle()), xid) << "kept tiles keep their window";

    // AddRender returns the new number of tiles, or 0 when it refuses one, as it does further down
    // on a page that already holds nine.
    EXPECT_EQ(m_gallery->AddRender(Tile("sim-5")), 5);
    EXPECT_EQ(m_gallery->GetRenders().size(), 5u);
    m_gallery->RemoveRender("nobody");
    EXPECT_EQ(Stopped(), 0);
    m_gallery->RemoveRender("sim-2");
    EXPECT_EQ(m_stopped["sim-2"], 1);
    EXPECT_EQ(m_gallery->GetRenders().size(), 4u);

    std::vector<VideoRender*> next = Tiles(10, 9);
    m_gallery->PageRight(next);
    EXPECT_EQ(m_gallery->GetCurPage(), 2);
    // One stop comes from sim-2, removed above, and four from sim-1, sim-3, sim-4 and sim-5, which
    // were still on the page.
    EXPECT_EQ(Stopped(), 5) << "every tile of the old page goes";
    VideoRenderImpl* refused = Tile("sim-30");
    EXPECT_EQ(m_gallery->AddRender(refused), 0);
    EXPECT_EQ(refused->GetParent(), nullptr) << "a refused tile stays the caller's, untouched";
    delete refused;
    // Deleting the refused tile ran its counter as well; clearing the entry leaves only deletions
    // made by the gallery in the total.
    m_stopped["sim-30"] = 0;

    // A numeric tag matches only a number, a string only a string.
    auto* local = new VideoRenderImpl(wxAny(1602u), 7);
    int localStops = 0;
    local->SetStopPlayFunction([&](wxAny) { ++localStops; });
    m_gallery->SetRenders({local});
    auto* again = new VideoRenderImpl(wxAny(1602u), 7);
    // The list now holds two tiles with the same numeric tag, and the one already shown must not
    // be stopped.
    m_gallery->SetRenders({local, again});
    EXPECT_EQ(localStops, 0);
    // Clear also has to run before the test ends, because the tile's stop-play function refers to
    // the local variable localStops.
    m_gallery->Clear();
    EXPECT_EQ(localStops, 1);
    EXPECT_TRUE(m_gallery->GetRenders().empty());
    // Clearing goes back from page 2 to page 1 but keeps the container for the next page.
    EXPECT_EQ(m_gallery->GetCurPage(), 1);
    EXPECT_EQ(m_gallery->GetContainer(), container);
}

TEST_F(GalleryVideoBoxTest, TwoTilesFloatThePictureInPictureAndThreeBringItBack) {
    ShowFrame();
    std::vector<VideoRender*> two = Tiles(1, 2);
    m_gallery->SetRenders(two);
    wxFrame* pip = m_gallery->GetFloatContainer();
    ASSERT_NE(pip, nullptr);
    EXPECT_TRUE(pip->IsShown());
    // The frame ends at 1702 + 192 = 1894 and 960 + 108 = 1068, which leaves 26 pixels to the
    // right and 12 below within the 1920x1080 host.
    EXPECT_EQ(pip->GetScreenRect(), wxRect(m_host->GetScreenPosition() + wxPoint(1702, 960), wxSize(192, 108)));
    auto* first = dynamic_cast<VideoRenderImpl*>(two[0]);
    auto* second = dynamic_cast<VideoRenderImpl*>(two[1]);
    EXPECT_EQ(first->GetParent(), pip);
    // Both tiles were made with flags 7. The floating one keeps them, while the one filling the
    // container changes to 5.
    EXPECT_EQ(first->GetStyleFlags(), 7u);
    EXPECT_EQ(first->GetRect(), wxRect(0, 0, 192, 108));
    EXPECT_EQ(second->GetStyleFlags(), 5u);
    EXPECT_EQ(second->GetRect(), wxRect(wxPoint(0, 0), m_gallery->GetContainer()->GetClientSize()));

    // Through AddRender (no page change) the floating tile comes home before the grid.
    EXPECT_EQ(m_gallery->AddRender(Tile("sim-3")), 3);
    EXPECT_FALSE(pip->IsShown());
    EXPECT_EQ(first->GetParent(), m_gallery->GetContainer());
    const wxSize client = m_gallery->GetContainer()->GetClientSize();
    std::vector<VideoRender*> tiles = m_gallery->GetRenders();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic_cast<wxWindow*>(tiles[i])->GetRect(), GalleryTileRect(3, i, client)) << i;
    }
    // Hiding the gallery hides the floating frame with it.
    m_gallery->RemoveRender("sim-3");
    // Removing the third tile leaves two, so the first floats again and the frame is visible
    // before hiding is tried.
    EXPECT_TRUE(pip->IsShown());
    m_gallery->Show(false);
    EXPECT_FALSE(pip->IsShown());
    m_gallery->Show(true);
    EXPECT_TRUE(pip->IsShown());
}

// The second display: the gallery window moves to another parent and fills it; the tiles keep
// the windows the engine draws into (nothing is stopped or handed out anew), also the one in
// the picture-in-picture frame.
TEST_F(GalleryVideoBoxTest, MovingToAnotherParentFillsItAndKeepsTheEnginesWindows) {
    // Three tiles all sit in the container; with two, one of them sits in the floating frame,
    // whose window has to survive the move as well.
    for (int count : {3, 2}) {
        SCOPED_TRACE(std::to_string(count) + " tiles");
        wxPanel* second = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 450));
        wxWindow* first = m_gallery->GetParent();
        ShowFrame();
        std::vector<VideoRender*> page = Tiles(1, count);
        m_gallery->SetRenders(page);
        std::vector<const void*> handles;
        int stops = 0;
        for (VideoRender* tile : page) {
            handles.push_back(tile->GetVideoHandle());
            // From here on a stop is counted in the local variable, so one caused by the move
            // shows up at once.
            tile->SetStopPlayFunction([&stops](wxAny) { ++stops; });
        }
        m_gallery->SetParent(second);
        EXPECT_EQ(m_gallery->GetParent(), second);
        EXPECT_EQ(m_gallery->GetWindow()->GetParent(), second);
        EXPECT_EQ(m_gallery->GetWindow()->GetRect(), wxRect(0, 0, 800, 450));
        m_gallery->SetParent(second);  // already there
        for (size_t i = 0; i < page.size(); ++i) {
            EXPECT_EQ(page[i]->GetVideoHandle(), handles[i]) << i;
            // The function refers to stops, which ends with this round, so it is taken off before
            // Clear deletes the tiles.
            page[i]->SetStopPlayFunction(nullptr);
        }
        EXPECT_EQ(stops, 0);
        // Moving back gives the next round the same starting parent.
        m_gallery->SetParent(first);
        m_gallery->Clear();
    }
}

TEST_F(GalleryVideoBoxTest, HighlightFollowsTheSpeakerAndHidesWhenItsTileIsGone) {
    ShowFrame();
    m_gallery->Show(true);
    std::vector<VideoRender*> page = Tiles(1, 4);
    m_gallery->SetRenders(page);
    HighlightOverlay* overlay = m_gallery->GetHighlightOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* second = dynamic_cast<VideoRenderImpl*>(page[1]);

    m_gallery->Highlight("sim-2");
    // The overlay appears in a deferred step, so its position can be compared only once it is
    // shown.
    EXPECT_TRUE(Pump([&] { return overlay->IsShown(); }, 2000));
    EXPECT_EQ(overlay->GetScreenRect(), wxRect(second->GetScreenPosition(), second->GetSize()));

    m_gallery->RemoveRender("sim-2");
    // There is no event to wait for when nothing should appear; a fixed time gives the deferred
    // step its chance to run.
    PumpFor(100);
    EXPECT_FALSE(overlay->IsShown()) << "the speaker's tile is gone";

    m_gallery->Highlight();  // the first tile of page 1
    auto* first = dynamic_cast<VideoRenderImpl*>(page[0]);
    EXPECT_TRUE(Pump([&] { return overlay->IsShown(); }, 2000));
    EXPECT_EQ(overlay->GetScreenRect(), wxRect(first->GetScreenPosition(), first->GetSize()));
    // The deferred step finds no tile left.
    m_gallery->Highlight();
    m_gallery->Clear();
    PumpFor(100);
    EXPECT_FALSE(overlay->IsShown());

    // Without an id the first tile is highlighted on page 1 only, so on page 2 the overlay has to
    // stay hidden although there are tiles.
    m_gallery->SetCurPage(2);
    m_gallery->SetRenders(Tiles(10, 3));
    m_gallery->Highlight();
    PumpFor(100);
    EXPECT_FALSE(overlay->IsShown()) << "not on page 2";

    m_gallery->Highlight("");
    m_gallery->SetCurPage(1);
    // Adding one tile and removing another changes the layout twice, each a chance for the overlay
    // to come back by mistake.
    m_gallery->AddRender(Tile("sim-20"));
    m_gallery->RemoveRender("sim-10");
    PumpFor(100);
    EXPECT_FALSE(overlay->IsShown()) << "an empty id keeps it hidden through layouts";
}

TEST_F(GalleryVideoBoxTest, PagerTextAndVisibilityFollowTheMemberCount) {
    ShowFrame();
    m_gallery->Show(true);
    // The six buttons form two groups of three, 0 to 2 and 3 to 5: left arrow, page text, right
    // arrow. Both texts have to agree.
    ODBmpButton* pager = m_gallery->GetPageButton(1);
    ODBmpButton* pager2 = m_gallery->GetPageButton(4);
    // True only when all six buttons are shown; one hidden button is enough for false.
    auto visible = [&] {
        for (int i = 0; i < 6; ++i) {
            if (!m_gallery->GetPageButton(i)->IsShown()) {
                return false;
            }
        }
        return true;
    };
    m_gallery->PagerInfoFix(0);  // before any count: nothing
    EXPECT_EQ(pager->GetLabel(), "");
    EXPECT_FALSE(visible());
    struct Step {
        std::function<void()> call;
        const char* text;
        bool shown;
        int page;
    };
    // Each step builds on the state the one before left. A page holds nine, so 12 members need two
    // pages, while 9 need one and hide the buttons. A count of -5 changes nothing. Dropping to 10
    // members on page 3 leaves two pages, so the current page falls back to 2. Hiding the gallery
    // keeps text and page.
    const Step steps[] = {
        {[&] { m_gallery->PagerInfoFix(12); }, "1/2", true, 1},
        {[&] { m_gallery->PagerInfoFix(9); }, "1/1", false, 1},
        {[&] { m_gallery->PagerInfoFix(20); }, "1/3", true, 1},
        {[&] { m_gallery->SetCurPage(2); }, "2/3", true, 2},
        {[&] { m_gallery->PagerInfoFix(-5); }, "2/3", true, 2},
        {[&] { m_gallery->SetCurPage(3); }, "3/3", true, 3},
        {[&] { m_gallery->PagerInfoFix(10); }, "2/2", true, 2},
        {[&] { m_gallery->Show(false); }, "2/2", false, 2},
        {[&] { m_gallery->Show(true); }, "2/2", true, 2},
    };
    for (const Step& step : steps) {
        step.call();
        EXPECT_EQ(pager->GetLabel(), step.text);
        EXPECT_EQ(pager2->GetLabel(), step.text);
        EXPECT_EQ(visible(), step.shown) << step.text;
        EXPECT_EQ(m_gallery->GetCurPage(), step.page) << step.text;
    }
    m_gallery->SetLeftPageEnable(false);
    const int disabled = ODBmpButton::State::State_Disabled;
    // Disabling the left direction reaches the left arrow of both groups and leaves the right one
    // alone.
    EXPECT_EQ(m_gallery->GetPageButton(0)->GetState(), disabled);
    EXPECT_EQ(m_gallery->GetPageButton(3)->GetState(), disabled);
    EXPECT_NE(m_gallery->GetPageButton(2)->GetState(), disabled);
}

TEST_F(GalleryVideoBoxTest, ActiveLookFallsBackAfterTheActivityTimeOfTheLastActivation) {
    m_gallery->SetPageBtnInterval(300);
    EXPECT_FALSE(m_gallery->IsPaginationActive());
    m_gallery->SetPaginationActive(true);
    PumpFor(150);
    m_gallery->SetPaginationActive(true);  // restarts the time
    const long long second = NowMs();
    EXPECT_TRUE(Pump([&] { return !m_gallery->IsPaginationActive(); }, 3000));
    // Without the restart the look would fall back about 150 ms after the second activation. The
    // limit is 290 rather than 300 to allow for timer rounding.
    EXPECT_GE(NowMs() - second, 290);
    // The periodic timer keeps the inactive look.
    PumpFor(400);
    EXPECT_FALSE(m_gallery->IsPaginationActive());
}

TEST_F(GalleryVideoBoxTest, OnScreenEveryCountShowsTheRightTilesInTheirMembersColours) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(25);
    ShowFrame();
    m_gallery->Show(true);
    // The order matters, as each count starts from the tiles of the one before: pages grow, shrink
    // from nine to two, and grow again.
    for (int count : {1, 3, 4, 9, 2, 3}) {
        SCOPED_TRACE(count);
        // From two to three the floating tile comes back into the grid, still showing its video.
        std::vector<VideoRender*> page = PageOf(Range(1, count));
        const wxSize client = m_gallery->GetContainer()->GetClientSize();
        for (int i = 0; i < count; ++i) {
            auto* tile = dynamic_cast<VideoRenderImpl*>(page[i]);
            // Two tiles do not use the grid: one floats and the other fills the container. The
            // colour check still works for both, as it looks near a tile's top-left corner, which
            // the floating frame does not cover.
            if (count != 2) {
                EXPECT_EQ(tile->GetRect(), GalleryTileRect(count, i, client)) << i;
            }
            EXPECT_TRUE(ShowsColour(ScreenRect(tile), Pattern(Uid(i + 1)))) << i;
        }
    }
    // 25 members: three pages; paging right and back, the local tile (kept first) keeps its video.
    m_gallery->PagerInfoFix(25);
    // Kept as a plain pointer to show that the very same tile object leads every page.
    wxWindow* local = dynamic_cast<wxWindow*>(m_gallery->GetRenders()[0]);
    for (int page : {1, 2, 3, 2, 1}) {
        SCOPED_TRACE(page);
        std::vector<int> members{1};
        // Member 1 is on every page, which leaves eight places: page 1 adds 2 to 9, page 2 adds 10
        // to 17 and page 3 adds 18 to 25.
        for (int i : Range(2 + (page - 1) * 8, 8)) {
            members.push_back(i);
        }
        m_gallery->SetCurPage(page);
        std::vector<VideoRender*> tiles = PageOf(members);
        EXPECT_EQ(tiles[0], dynamic_cast<VideoRender*>(local));
        EXPECT_EQ(m_gallery->GetPageButton(1)->GetLabel(), wxString::Format("%d/3", page));
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(tiles[i])),
                                    Pattern(tiles[i]->Tag().As<std::string>())))
                << i;
        }
    }
    // Destroying the gallery makes its tiles unsubscribe. Only when the engine is idle again does
    // the list of anomalies cover those calls too.
    m_gallery.reset();
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_EQ(VexME::Sim::anomalies(), std::vector<std::string>());
}

TEST_F(GalleryVideoBoxTest, OnScreenPageButtonsStayAboveAFullPageAndPostTheirActions) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ShowFrame();
    m_gallery->Show(true);
    // Twenty members need more than one page, without which the buttons would be hidden.
    m_gallery->PagerInfoFix(20);
    m_gallery->SetPaginationActive(true);
    m_gallery->SetRenders(Tiles(1, 9));
    // The engine's windows are native X windows, and the page changes once more.
    for (VideoRender* tile : m_gallery->GetRenders()) {
        tile->GetVideoHandle();
    }
    m_gallery->SetRenders(m_gallery->GetRenders());
    PumpFor(200);
    struct Case {
        int button;
        int action;
    };
    // Buttons 0 and 3 page left and post action 0; buttons 2 and 5 page right and post action 1.
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{3, 0}, Case{5, 1}}) {
        SCOPED_TRACE(c.button);
        ODBmpButton* button = m_gallery->GetPageButton(c.button);
        // The arrow's picture is on screen, not the tile below it, and the click reaches it
        // through the strips of the bottom row of tiles.
        const wxImage shot = PumpUntilScreen(button, [](const wxImage& image) {
            return !Near(PixelOf(image, image.GetWidth() / 2, image.GetHeight() / 2), *wxBLACK, 2);
        });
        ASSERT_TRUE(shot.IsOk());
        EXPECT_FALSE(Near(PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), *wxBLACK, 2));
        // Drops what earlier clicks recorded, so the count below belongs to this button alone.
        Recorder().Clear();
        ClickCentre(button);
        Pump([] { return Recorder().Count(fwEVT_GALLERY_PAGE_BTN_DOWN) > 0; }, 3000);
        // Pumping on after the first event lets a second one arrive, which the check for exactly
        // one would then catch.
        PumpFor(100);
        int pages = 0;
        for (auto& event : Recorder().Take()) {
            if (event->GetEventType() == fwEVT_GALLERY_PAGE_BTN_DOWN) {
                ++pages;
                // The cast relies on the event type compared just before.
                EXPECT_EQ(static_cast<OnGalleryPageBtnDownEvent&>(*event).m_action, c.action);
            }
        }
        EXPECT_EQ(pages, 1);
    }
    // A press on the video area: one click event for the meeting panel.
    Recorder().Clear();
    // Index 4 is the middle of the three by three grid, away from the bottom row where the page
    // buttons lie.
    ClickCentre(dynamic_cast<wxWindow*>(m_gallery->GetRenders()[4]));
    Pump([] { return Recorder().Count(fwEVT_MEETING_PANEL_VIEW_CLICK) > 0; }, 3000);
    PumpFor(100);
    EXPECT_EQ(Recorder().Count(fwEVT_MEETING_PANEL_VIEW_CLICK), 1u);
}

// Under a window manager (its own CTest entry): the picture-in-picture frame is a top-level of
// its own; showing it and laying the two tiles out again restacks it without the window
// manager activating it, so the meeting's window keeps the keyboard.
TEST_F(GalleryVideoBoxTest, UnderWindowManagerThePictureInPictureLeavesTheFocusWithTheFrame) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    // The frame needs the focus to begin with, or keeping it would prove nothing.
    ASSERT_TRUE(ActivateFrame()) << "the frame never had the focus";
    m_gallery->SetRenders(Tiles(1, 2));
    ASSERT_NE(m_gallery->GetFloatContainer(), nullptr);
    // The floating frame has to be really on screen first, since a window not yet mapped could not
    // have taken the focus.
    ASSERT_TRUE(PumpUntilViewable(m_gallery->GetFloatContainer()));
    // Two different sizes make the gallery lay its tiles out twice, and the second restores the
    // host's full size.
    m_gallery->SetSize(wxRect(0, 0, 1600, 900));
    m_gallery->SetSize(wxRect(0, 0, 1920, 1080));
    EXPECT_TRUE(FrameKeepsTheFocus()) << "the picture-in-picture frame took the focus from the frame";
}
