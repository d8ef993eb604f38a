/*
 * Checks how the video box hosts one tile at a time: it takes over or creates the tile's window,
 * keeps it at the box's own size and switches its indicator flags. Without a tile the box can show
 * a waiting message, which the next tile removes. The last test clicks the tile on screen and
 * expects the event at the box's parent. The fixture builds a host and a 640x360 box before a test
 * body runs.
 */
#include "view/comp/StaticVideoBoxImpl.h"

#include "view/VideoTesting.h"
#include "view/widget/VideoRenderParts.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

class StaticVideoBoxTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // windows would still be built.
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(0, 0), wxSize(1000, 600));
        m_box = new StaticVideoBoxImpl();
        ASSERT_TRUE(m_box->Create(m_host, wxID_ANY, wxPoint(100, 50), wxSize(640, 360), wxBORDER_NONE | wxTAB_TRAVERSAL));
    }

    wxPanel* m_host = nullptr;
    StaticVideoBoxImpl* m_box = nullptr;
};

TEST_F(StaticVideoBoxTest, TileFillsTheBoxAndFollowsTheIndicatorSetting) {
    // A tile made under another window is moved into the box and sized to it.
    auto* tile = new VideoRenderImpl(wxAny(std::string("sim-1")), 5);
    tile->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(50, 50), wxBORDER_NONE);
    m_box->SetRender(tile);
    EXPECT_EQ(tile->GetParent(), m_box);
    EXPECT_EQ(tile->GetRect(), wxRect(0, 0, 640, 360));
    EXPECT_TRUE(m_box->IsShown());
    EXPECT_EQ(m_box->GetRender(), tile);
    m_box->SetSize(wxSize(800, 450));
    EXPECT_EQ(tile->GetRect(), wxRect(0, 0, 800, 450));

    // The lowest flag goes and comes back: 5 becomes 4, then 5 again, and the header window
    // follows it.
    m_box->SetShowIndicators(false);
    EXPECT_EQ(tile->GetStyleFlags(), 4u);
    EXPECT_EQ(tile->GetHeader(), nullptr);
    m_box->SetShowIndicators(true);
    EXPECT_EQ(tile->GetStyleFlags(), 5u);
    EXPECT_NE(tile->GetHeader(), nullptr);

    // A tile without a window yet is created inside the box at its size.
    auto* fresh = new VideoRenderImpl(wxAny(2016u), 7);
    // Set before the tile goes in, to show that the box applies its setting to a new tile too: 7
    // becomes 4.
    m_box->SetShowIndicators(false);
    m_box->SetRender(fresh);
    EXPECT_EQ(fresh->GetParent(), m_box);
    EXPECT_EQ(fresh->GetRect(), wxRect(0, 0, 800, 450));
    EXPECT_EQ(fresh->GetStyleFlags(), 4u);
    delete tile;  // the earlier tile is its owner's

    // The box lets go of the tile first, so that it holds no pointer to it when the test deletes
    // it.
    m_box->SetRender(nullptr);
    EXPECT_EQ(m_box->GetRender(), nullptr);
    EXPECT_FALSE(m_box->IsShown());
    delete fresh;
}

TEST_F(StaticVideoBoxTest, WaitingMessageSitsUnderItsPictureUntilATileComes) {
    ShowFrame();
    m_box->ShowTips("wait");
    m_box->ShowTips("still waiting");
    int texts = 0;
    for (wxWindow* child : m_box->GetChildren()) {
        texts += dynamic_cast<wxStaticText*>(child) != nullptr;
    }
    EXPECT_EQ(texts, 1);
    ASSERT_TRUE(m_box->GetTipsText() && m_box->GetTipsIcon());
    EXPECT_EQ(m_box->GetTipsText()->GetLabel(), "still waiting");
    const wxRect icon = m_box->GetTipsIcon()->GetRect();
    // GetBottom() is the picture's last row, so 1 leads to the first row below it and 15 is the
    // gap.
    EXPECT_EQ(m_box->GetTipsText()->GetPosition().y, icon.GetBottom() + 1 + 15);
    EXPECT_NEAR(icon.x + icon.width / 2, 320, 1);
    EXPECT_NEAR(m_box->GetTipsText()->GetRect().x + m_box->GetTipsText()->GetRect().width / 2, 320, 1);
    EXPECT_EQ(m_box->GetBackgroundColour(), *wxBLACK);

    m_box->SetRender(new VideoRenderImpl(wxAny(std::string("sim-1")), 5));
    EXPECT_EQ(m_box->GetTipsText(), nullptr);
    EXPECT_EQ(m_box->GetTipsIcon(), nullptr);
}

TEST_F(StaticVideoBoxTest, OnScreenAClickOnTheTileReachesTheParentOnce) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    int clicks = 0;
    m_host->Bind(wxEVT_COMMAND_LEFT_CLICK, [&](wxCommandEvent& event) {
        ++clicks;
        EXPECT_EQ(event.GetId(), m_box->GetId());
    });
    m_box->SetRender(new VideoRenderImpl(wxAny(std::string("sim-1")), 5));
    ShowFrame();
    ClickCentre(m_box);
    Pump([&] { return clicks > 0; }, 3000);
    // The wait above ends at the first click; this one leaves time for a duplicate to arrive and
    // be counted.
    PumpFor(100);
    EXPECT_EQ(clicks, 1);
}
