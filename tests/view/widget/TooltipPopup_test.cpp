/*
 * Checks the arrowed tooltip in two stages: first the pure geometry that shapes the bubble and
 * places it by an anchor, then real popups built on a small frame. The popups are checked for
 * drawn pixels, label wrapping, and what their timer does, which depends on the delay and destroy
 * arguments.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "support/GuiTest.h"
#include "view/widget/Style.h"
#include "view/widget/TooltipPopup.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;

TEST(TooltipGeometry, BodyArrowAndPlacementPerSide) {
    // The side names the bubble's edge that carries the arrow, so wxLEFT places the bubble to the
    // right of its anchor. The arrow takes 13 px off the body: 200 - 13 = 187 wide. For the first
    // row, x is the anchor's right edge, 100 + 60 = 160, and y is its middle less the offset, 530
    // - 20 = 510.
    struct Case {
        wxDirection side;
        wxSize size;
        int offset;
        wxRect anchor;
        wxRect body;
        wxPoint tip;
        wxPoint placed;
    } cases[] = {
        {wxLEFT, {200, 40}, 20, {100, 500, 60, 60}, {13, 0, 187, 40}, {0, 20}, {160, 510}},
        {wxRIGHT, {200, 40}, 20, {500, 500, 60, 60}, {0, 0, 187, 40}, {200, 20}, {300, 510}},
        {wxUP, {200, 40}, 100, {300, 0, 80, 50}, {0, 13, 200, 27}, {100, 0}, {240, 50}},
        {wxDOWN, {200, 40}, 100, {300, 500, 80, 50}, {0, 0, 200, 27}, {100, 40}, {240, 460}},
    };
    for (const Case& c : cases) {
        const TooltipPopup::Shape shape = TooltipPopup::ShapeFor(c.side, c.size.x, c.size.y, c.offset);
        EXPECT_EQ(shape.body, c.body) << c.side;
        EXPECT_EQ(shape.arrow[0], c.tip) << c.side;
        const wxPoint placed = TooltipPopup::PlaceFor(c.side, c.anchor, c.size, c.offset);
        EXPECT_EQ(placed, c.placed) << c.side;
    }
    // The tip lands on the middle of the anchor's edge.
    EXPECT_EQ(TooltipPopup::PlaceFor(wxLEFT, wxRect(100, 500, 60, 60), wxSize(200, 40), 20) + wxPoint(0, 20),
              wxPoint(160, 530));
    // The arrow's base spans 8 px to each side of the offset: 100 - 8 = 92 and 100 + 8 = 108.
    const TooltipPopup::Shape up = TooltipPopup::ShapeFor(wxUP, 200, 40, 100);
    EXPECT_EQ(up.arrow[1], wxPoint(92, 13));
    EXPECT_EQ(up.arrow[2], wxPoint(108, 13));
}

class TooltipTest : public GuiTest {
protected:
    TooltipPopup* MakeTip(wxDirection side, int offset, int delay, bool destroy) {
        // The anchor has the same rectangle as the first geometry case. Each call points m_frame
        // at a new frame, so ShowFor(m_frame) uses the latest one.
        m_frame = new wxFrame(nullptr, wxID_ANY, "", wxPoint(100, 500), wxSize(60, 60), wxBORDER_NONE);
        m_frame->Show();
        auto* tip = new TooltipPopup(m_frame, 200, 40, side, offset, delay, destroy);
        tip->SetBackgroundColour(wxColour(0x22, 0x22, 0x22));
        tip->SetForegroundColour(*wxWHITE);
        tip->SetFont(VTStyle::font_default);
        return tip;
    }
};

TEST_F(TooltipTest, ArrowAndBodyAreFilledAndTheRestIsClear) {
    TooltipPopup* tip = MakeTip(wxLEFT, 20, 0, false);
    EXPECT_FALSE(tip->IsShown());
    EXPECT_EQ(tip->GetSize(), wxSize(200, 40));
    const wxImage image = tip->DrawContent().ConvertToImage();
    // Four px in from the tip, the arrow is only about 2 px high to each side of row 20, so rows 8
    // and 33 near that edge must be clear.
    EXPECT_EQ(image.GetAlpha(4, 20), 255) << "inside the arrow near its tip";
    EXPECT_EQ(image.GetRed(4, 20), 0x22);
    EXPECT_EQ(image.GetAlpha(4, 8), 0) << "beside the arrow";
    EXPECT_EQ(image.GetAlpha(3, 33), 0);
    EXPECT_EQ(image.GetAlpha(100, 20), 255) << "body";
    tip->Destroy();
}

TEST_F(TooltipTest, LongTextWrapsInsideTheFixedSize) {
    TooltipPopup* tip = MakeTip(wxUP, 100, 0, false);
    tip->SetLabel("A rather long hint that cannot possibly fit on one line of this small bubble");
    EXPECT_NE(tip->GetLabel().Find("\n"), wxNOT_FOUND);
    EXPECT_EQ(tip->GetSize(), wxSize(200, 40));
    tip->SetLabel("Short");
    EXPECT_EQ(tip->GetLabel(), "Short");
    tip->Destroy();
}

TEST_F(TooltipTest, ShownBesideTheAnchorThenHiddenOrDestroyedByItsTimer) {
    TooltipPopup* stays = MakeTip(wxLEFT, 20, 0, false);
    stays->ShowFor(m_frame);
    EXPECT_TRUE(stays->IsShown());
    EXPECT_EQ(stays->GetPosition(), wxPoint(160, 510));
    PumpFor(300);
    EXPECT_TRUE(stays->IsShown()) << "no delay: stays";
    stays->Destroy();

    TooltipPopup* hides = MakeTip(wxLEFT, 20, 100, false);
    hides->ShowFor(m_frame);
    ASSERT_TRUE(Pump([&] { return !hides->IsShown(); }));
    hides->Destroy();

    // With destroy set the popup deletes itself, so a plain pointer would dangle; the weak
    // reference turns null instead.
    wxWeakRef<TooltipPopup> gone(MakeTip(wxUP, 100, 100, true));
    gone->ShowFor(m_frame);
    // Works out to (30, 560): the anchor's middle, 130, less the offset of 100, and its bottom
    // edge, 500 + 60.
    EXPECT_EQ(gone->GetPosition(), wxPoint(100 + (60 - 200) / 2 + 100 - 100, 560));
    ASSERT_TRUE(Pump([&] { return !gone; })) << "destroyed, and the weak reference knows";
}
