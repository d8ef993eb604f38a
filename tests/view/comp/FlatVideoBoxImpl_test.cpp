/*
 * Drives a box holding one video tile through taking and releasing the tile, collapsing, expanding
 * and being shown again. The fixture gives each test a 1920x1080 host and a box that is still
 * hidden. The on-screen test feeds a simulated member's pattern into the tile and compares
 * geometry, label and screen colour after each step, pumping events in between so that the box can
 * settle.
 */
#include "view/comp/FlatVideoBoxImpl.h"

#include <wx/dcclient.h>

#include "view/VideoTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

class FlatVideoBoxTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it builds windows.
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        ShowFrame();
        m_box = new FlatVideoBoxImpl();
        ASSERT_TRUE(m_box->Create(m_host, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW));
    }

    // The tile's 168 pixels plus the 30 of the bar give the box height of 198; the right edge,
    // 1600 + 304 = 1904, stays 16 pixels inside the host.
    void ExpectExpanded(VideoRenderImpl* tile) {
        EXPECT_TRUE(m_box->IsExpanded());
        EXPECT_EQ(m_box->GetScreenRect(), wxRect(1600, 50, 304, 198));
        EXPECT_TRUE(tile->IsShown());
        EXPECT_EQ(tile->GetRect(), wxRect(0, 0, 304, 168));
        EXPECT_EQ(m_box->GetHeaderBar()->GetRect(), wxRect(0, 168, 304, 30));
        EXPECT_EQ(m_box->GetLabelText()->GetLabel(), wxString::FromUTF8("主讲人 "));
    }

    wxPanel* m_host = nullptr;
    FlatVideoBoxImpl* m_box = nullptr;
};

TEST_F(FlatVideoBoxTest, FrozenTakesTheTileHiddenAndNullLetsGo) {
    EXPECT_FALSE(m_box->IsShown());
    m_box->SetFreeze(true);
    auto* tile = new VideoRenderImpl(wxAny(std::string("sim-1")), 5);
    m_box->SetRender(tile);
    EXPECT_FALSE(m_box->IsShown());
    EXPECT_EQ(m_box->GetRender(), tile);
    // The tile was made with flags 5; taking it changed them to 7.
    EXPECT_EQ(tile->GetStyleFlags(), 7u);
    EXPECT_EQ(tile->GetParent(), m_box);
    m_box->SetRender(nullptr);
    EXPECT_EQ(m_box->GetRender(), nullptr);
    // Letting go does not delete the tile, so the test still has to.
    delete tile;
}

TEST_F(FlatVideoBoxTest, OnScreenCollapseExpandAndShowingAgainRestoresTheVideo) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(1);
    auto* tile = new VideoRenderImpl(wxAny(std::string("sim-1")), 7);
    m_box->SetRender(tile);
    m_box->Raise();  // as the meeting screen does (no window manager keeps it above here)
    Subscribe(tile, "sim-1");
    PumpFor(200);
    ExpectExpanded(tile);
    EXPECT_TRUE(ShowsColour(ScreenRect(tile), Pattern("sim-1")));

    m_box->SetSpeaker("A rather long speaker name that does not fit the collapsed bar at all");
    ClickCentre(m_box->GetButton());
    EXPECT_TRUE(Pump([&] { return !m_box->IsExpanded(); }, 3000));
    PumpFor(100);
    EXPECT_EQ(m_box->GetScreenRect(), wxRect(1600, 50, 304, 30));
    EXPECT_FALSE(tile->IsShown());
    const wxString label = m_box->GetLabelText()->GetLabel();
    EXPECT_TRUE(label.StartsWith(wxString::FromUTF8("主讲人 "))) << label;
    // The text is measured in the label's own font, as another font would give a different width.
    wxClientDC dc(m_box->GetLabelText());
    dc.SetFont(m_box->GetLabelText()->GetFont());
    EXPECT_LE(dc.GetTextExtent(label).x, 250);

    // Shown again while collapsed: full size, the tile over the bar, the plain label.
    m_box->Hide();
    m_box->Show();
    m_box->Raise();
    PumpFor(200);
    ExpectExpanded(tile);
    EXPECT_TRUE(ShowsColour(ScreenRect(tile), Pattern("sim-1")));

    ClickCentre(m_box->GetButton());
    EXPECT_TRUE(Pump([&] { return !m_box->IsExpanded(); }, 3000));
    PumpFor(100);
    ClickCentre(m_box->GetButton());
    EXPECT_TRUE(Pump([&] { return m_box->IsExpanded(); }, 3000));
    PumpFor(200);
    ExpectExpanded(tile);
}
