#include "view/comp/SlideVideoBoxImpl.h"

#include <cstdlib>

#include "support/Screenshot.h"
#include "view/VideoTesting.h"
#include "view/widget/HighlightOverlay.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

class SlideVideoBoxTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        ShowFrame();
        m_strip = new SlideVideoBoxImpl(192, 108, 4);
        m_strip->SetOriginPosition(wxPoint(1702, 960));
        ASSERT_TRUE(m_strip->Create(m_host, wxID_ANY, wxString(), wxPoint(1702, 960), wxSize(192, 108),
                                    wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW));
        m_strip->Show(false);
    }

    VideoRenderImpl* Tile(const std::string& uid) {
        auto* tile = new VideoRenderImpl(wxAny(uid), 7);
        tile->SetStopPlayFunction([this, uid](wxAny) { ++m_stopped[uid]; });
        return tile;
    }

    // Waits for the deferred placement.
    void Settle() { PumpFor(100); }

    wxPanel* m_host = nullptr;
    SlideVideoBoxImpl* m_strip = nullptr;
    std::map<std::string, int> m_stopped;
};

TEST_F(SlideVideoBoxTest, OneTileStandsAtTheOriginMoreAreCentredOverTheParent) {
    EXPECT_EQ(m_strip->AddRender(Tile("sim-1")), 1);
    Settle();
    EXPECT_TRUE(m_strip->IsShown());
    EXPECT_EQ(m_strip->GetScreenRect(), wxRect(1702, 960, 192, 108));
    m_strip->AddRender(Tile("sim-2"));
    m_strip->AddRender(Tile("sim-3"));
    Settle();
    EXPECT_EQ(m_strip->GetScreenRect(), wxRect(671, 960, 578, 108));
    auto tiles = m_strip->GetRenders();
    EXPECT_EQ(dynamic_cast<wxWindow*>(tiles[2])->GetRect(), wxRect(386, 0, 192, 108));
    EXPECT_EQ(tiles[2]->GetStyleFlags(), 7u);

    m_strip->RemoveRender("sim-2");
    m_strip->RemoveRender("sim-3");
    m_strip->RemoveRender("sim-1");
    Settle();
    EXPECT_FALSE(m_strip->IsShown());
    EXPECT_EQ(m_strip->GetScreenPosition().y, 960);
    EXPECT_EQ(m_strip->GetSize().x, 192) << "the last width stays";
    EXPECT_EQ(m_stopped.size(), 3u);

    m_strip->SetFreeze(true);
    m_strip->AddRender(Tile("sim-4"));
    Settle();
    EXPECT_FALSE(m_strip->IsShown());
    EXPECT_FALSE(dynamic_cast<wxWindow*>(m_strip->GetRenders()[0])->IsShown());
}

TEST_F(SlideVideoBoxTest, PagesReplaceDuplicatesAndLayOutOnlyAPage) {
    VideoRenderImpl* kept = Tile("sim-1");
    m_strip->SetRenders({kept, Tile("sim-2")});
    // A different object with a shown tag replaces the old tile, which the strip deletes.
    VideoRenderImpl* twin = Tile("sim-2");
    m_strip->SetRenders({kept, twin});
    EXPECT_EQ(m_stopped["sim-1"], 0);
    EXPECT_EQ(m_stopped["sim-2"], 1);
    EXPECT_EQ(m_strip->GetRenders(), (std::vector<VideoRender*>{kept, twin}));

    // Six tiles on a four-tile strip: the first four laid out, the rest kept hidden.
    std::vector<VideoRender*> six;
    for (int i = 1; i <= 6; ++i) {
        six.push_back(i == 1 ? kept : Tile("sim-" + std::to_string(10 + i)));
    }
    m_strip->SetRenders(six);
    Settle();
    EXPECT_EQ(m_strip->GetSize().x, 4 * 193 - 1);
    EXPECT_FALSE(dynamic_cast<wxWindow*>(six[5])->IsShown());
    EXPECT_TRUE(dynamic_cast<wxWindow*>(six[3])->IsShown());
    EXPECT_EQ(m_stopped["sim-2"], 2);

    // Paging moves the page number without bounds: the caller keeps it in range.
    m_strip->PageLeft({kept});
    EXPECT_EQ(m_strip->GetCurPage(), 0);
    m_strip->PageRight({kept});
    m_strip->PageRight({kept});
    EXPECT_EQ(m_strip->GetCurPage(), 2);
    EXPECT_EQ(m_strip->GetRenders(), std::vector<VideoRender*>{kept});

    m_strip->Clear();
    EXPECT_TRUE(m_strip->GetRenders().empty());
    EXPECT_FALSE(m_strip->IsShown());
    EXPECT_EQ(m_stopped["sim-1"], 1);
}

TEST_F(SlideVideoBoxTest, HighlightLandsOnTheTileAfterTheLayout) {
    m_strip->SetRenders({Tile("sim-1"), Tile("sim-2")});
    m_strip->Highlight("sim-2");
    HighlightOverlay* overlay = m_strip->GetHighlightOverlay();
    ASSERT_NE(overlay, nullptr);
    wxWindow* second = dynamic_cast<wxWindow*>(m_strip->GetRenders()[1]);
    EXPECT_TRUE(Pump([&] { return overlay->IsShown() && overlay->GetScreenRect() == second->GetScreenRect(); }, 2000));
    m_strip->Highlight("");
    EXPECT_FALSE(overlay->IsShown());
    m_strip->SetCurPage(2);
    m_strip->Highlight();
    EXPECT_FALSE(overlay->IsShown()) << "page 2 has no local tile";
}

TEST_F(SlideVideoBoxTest, OnScreenTilesShowTheirMembersAndKeepThemOnTheSamePage) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(3);
    std::vector<VideoRender*> page{Tile("sim-1"), Tile("sim-2"), Tile("sim-3")};
    m_strip->SetRenders(page);
    Settle();
    for (VideoRender* tile : page) {
        Subscribe(tile, tile->Tag().As<std::string>());
    }
    m_strip->SetRenders(page);
    Settle();
    for (VideoRender* tile : page) {
        const std::string uid = tile->Tag().As<std::string>();
        EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(tile)), Pattern(uid))) << uid;
    }
    delete m_strip;
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_EQ(VexME::Sim::anomalies(), std::vector<std::string>());
}

// Without a compositing manager (its own CTest entry): the active speaker's frame lies over the
// tile, and the video the engine draws into the tile afterwards shows inside the frame.
TEST_F(SlideVideoBoxTest, WithoutCompositorTheSpeakersVideoShowsInsideItsFrame) {
    if (!std::getenv("VELTRANO_TEST_NO_COMPOSITOR")) {
        GTEST_SKIP() << "runs on a private display without a compositing manager (its own CTest entry)";
    }
    StartMeeting(2);
    std::vector<VideoRender*> page{Tile("sim-1"), Tile("sim-2")};
    m_strip->SetRenders(page);
    Settle();
    m_strip->Highlight("sim-2");
    HighlightOverlay* overlay = m_strip->GetHighlightOverlay();
    auto* speaker = dynamic_cast<wxWindow*>(page[1]);
    ASSERT_TRUE(Pump([&] { return overlay->IsShownOnScreen() && overlay->GetScreenRect() == ScreenRect(speaker); }, 5000));
    PumpFor(200);
    for (VideoRender* tile : page) {
        Subscribe(tile, tile->Tag().As<std::string>());
    }
    const wxRect tile = ScreenRect(speaker);
    // Inside the frame, left of the pattern's text and between the tile's strips.
    const wxRect inside(tile.x + 6, tile.y + tile.height / 2 - 2, 4, 4);
    const wxColour expected = Pattern("sim-2");
    const wxImage shot = PumpUntilShot([&] { return GrabScreen(inside); },
                                       [&](const wxImage& image) { return Near(PixelOf(image, 1, 1), expected); }, 5000);
    XPixels pixels;
    SaveScreenshot("strip-highlight-without-compositor", pixels, wxRect(tile.x - 10, tile.y - 10, tile.width + 20, tile.height + 20));
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(Near(PixelOf(shot, 1, 1), expected)) << Describe(PixelOf(shot, 1, 1));
    // The frame itself shows: green at the tile's left edge.
    EXPECT_TRUE(ShowsColour(wxRect(tile.x - 3, tile.y + tile.height / 2 - 2, 4, 4), *wxGREEN, 2000));
}

// Under a window manager (its own CTest entry): the strip is a top-level of its own, raised each
// time it shows; the meeting's window keeps the keyboard.
TEST_F(SlideVideoBoxTest, UnderWindowManagerShowingLeavesTheFocusWithTheFrame) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    ASSERT_TRUE(ActivateFrame()) << "the frame never had the focus";
    m_strip->AddRender(Tile("sim-1"));
    m_strip->AddRender(Tile("sim-2"));
    Settle();
    ASSERT_TRUE(PumpUntilViewable(m_strip));
    m_strip->Show(false);
    m_strip->Show(true);
    EXPECT_TRUE(FrameKeepsTheFocus()) << "the strip took the focus from the frame";
}

// Under a window manager the speaker's frame stands over the tile where the manager put the
// strip, and shows there again when the strip is shown again (the meeting restored after a
// minimise hides and shows it), though the manager would place a window mapped anew itself.
TEST_F(SlideVideoBoxTest, UnderWindowManagerTheHighlightStandsOverItsTileAndComesBackWithTheStrip) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    m_strip->AddRender(Tile("sim-1"));
    m_strip->AddRender(Tile("sim-2"));
    Settle();
    ASSERT_TRUE(PumpUntilViewable(m_strip));
    m_strip->Highlight("sim-2");
    HighlightOverlay* overlay = m_strip->GetHighlightOverlay();
    auto* speaker = dynamic_cast<wxWindow*>(m_strip->GetRenders()[1]);
    const auto over = [&] {
        const wxRect tile = ViewableScreenRect(speaker);
        return !tile.IsEmpty() && ViewableScreenRect(overlay) == tile;
    };
    const auto where = [&] {
        const wxRect tile = ViewableScreenRect(speaker);
        const wxRect frame = ViewableScreenRect(overlay);
        return "tile " + std::to_string(tile.x) + "," + std::to_string(tile.y) + " frame " +
               std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.width) +
               "x" + std::to_string(frame.height) +
               (overlay->IsShown() ? " counted shown" : " counted hidden");
    };
    EXPECT_TRUE(Pump(over, 5000)) << "first shown: " << where();

    for (int round = 0; round < 2; ++round) {
        m_strip->Show(false);
        ASSERT_TRUE(Pump([&] { return ViewableScreenRect(overlay).IsEmpty(); }, 5000));
        m_strip->Show(true);
        EXPECT_TRUE(Pump(over, 5000)) << "shown again (" << round << "): " << where();
    }
}
