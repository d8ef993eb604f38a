/*
 * Checks a round avatar widget at three levels: how the source picture is cut and scaled, how the
 * inner drawing panel is placed for a diameter, and what appears on screen. The cutting test works
 * on bitmaps alone, while the others host the widget on a white panel of a test frame. Pictures
 * with solid areas let single pixels tell which part of the source ended up where. Mouse input is
 * sent to the drawing panel, which covers the avatar, and is expected to arrive at the avatar's
 * parent.
 */
#include "view/widget/Avatar.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

// A picture split into four solid quadrants at (splitX, splitY).
wxBitmap Quadrants(int w, int h, int splitX, int splitY) {
    wxImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= splitX;
            const bool bottom = y >= splitY;
            // Clockwise from the top left: red, green, yellow, blue. A pixel exactly on a split
            // belongs to the right or bottom side.
            const wxColour c = !right && !bottom ? *wxRED : right && !bottom ? *wxGREEN : !right ? *wxBLUE : *wxYELLOW;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    }
    return wxBitmap(image);
}

}  // namespace

TEST(AvatarWidget, TakesTheTopLeftEvenSquareBeforeScaling) {
    // 300 x 200: the top-left 200 x 200 square; a centred cut would show green at x = 170.
    wxImage cut = Avatar::CutCircleSource(Quadrants(300, 200, 180, 100), 200).ConvertToImage();
    ASSERT_EQ(cut.GetSize(), wxSize(200, 200));
    // The cut starts at x = 0, so the split stays at 180 and 170 is still red. A centred cut would
    // start at 50 and move the split to 130, making 170 green.
    EXPECT_EQ(PixelOf(cut, 170, 10), *wxRED);
    EXPECT_EQ(PixelOf(cut, 190, 10), *wxGREEN);
    EXPECT_EQ(PixelOf(cut, 10, 190), *wxBLUE);
    EXPECT_EQ(PixelOf(cut, 190, 190), *wxYELLOW);

    // 301 x 301: the odd side drops to 300, so the last row and column (white) stay out.
    wxImage odd = Quadrants(301, 301, 150, 150).ConvertToImage();
    odd.SetRGB(wxRect(300, 0, 1, 301), 255, 255, 255);
    odd.SetRGB(wxRect(0, 300, 301, 1), 255, 255, 255);
    wxImage oddCut = Avatar::CutCircleSource(wxBitmap(odd), 300).ConvertToImage();
    ASSERT_EQ(oddCut.GetSize(), wxSize(300, 300));
    // Pixel 299 is the last one of the cut. Had all 301 pixels been scaled down to 300, the white
    // edge could have bled into it.
    EXPECT_EQ(PixelOf(oddCut, 299, 299), *wxYELLOW);
    EXPECT_EQ(PixelOf(oddCut, 299, 0), *wxGREEN);

    // Scaled to the diameter.
    EXPECT_EQ(Avatar::CutCircleSource(Quadrants(300, 200, 180, 100), 40).GetSize(), wxSize(40, 40));
    EXPECT_FALSE(Avatar::CutCircleSource(wxNullBitmap, 40).IsOk());
}

class AvatarWidgetGui : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before windows are made.
        if (IsSkipped()) {
            return;
        }
        m_parent = MakeHost(wxPoint(100, 100), wxSize(300, 300));
        m_parent->SetBackgroundColour(*wxWHITE);
        m_avatar = new Avatar(m_parent, 100);
        m_avatar->Move(50, 50);
    }
    wxPanel* m_parent = nullptr;
    Avatar* m_avatar = nullptr;
};

TEST_F(AvatarWidgetGui, GeometryFollowsTheDiameter) {
    EXPECT_EQ(m_avatar->GetSize(), wxSize(100, 100));
    // The panel is twice the diameter and shifted back by half of it: 200 x 200 at (-50, -50) for
    // 100. The avatar therefore shows the panel's middle.
    EXPECT_EQ(m_avatar->GetDrawingPanel()->GetPosition(), wxPoint(-50, -50));
    EXPECT_EQ(m_avatar->GetDrawingPanel()->GetSize(), wxSize(200, 200));

    m_avatar->SetBitmap(SolidBitmap(64, 64, *wxRED));
    m_avatar->SetBitmap(wxNullBitmap);  // ignored
    ASSERT_TRUE(m_avatar->GetPicture().IsOk());
    EXPECT_EQ(m_avatar->GetPicture().GetSize(), wxSize(100, 100));

    // The stored picture follows the new diameter without another SetBitmap, and the panel keeps
    // the same rule: 120 x 120 at (-30, -30) for 60.
    m_avatar->SetDiam(60);
    EXPECT_EQ(m_avatar->GetSize(), wxSize(100, 100));  // the avatar itself keeps its size
    EXPECT_EQ(m_avatar->GetDrawingPanel()->GetPosition(), wxPoint(-30, -30));
    EXPECT_EQ(m_avatar->GetDrawingPanel()->GetSize(), wxSize(120, 120));
    EXPECT_EQ(m_avatar->GetPicture().GetSize(), wxSize(60, 60));
}

TEST_F(AvatarWidgetGui, OnScreenCircleOfThePictureInTheParentsColour) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    m_avatar->SetBitmap(SolidBitmap(80, 80, *wxRED));
    ShowFrame(0);

    // Waits for picture and corner together, since a shot taken before the first paint could lack
    // either one.
    wxImage shot = PumpUntilScreen(m_avatar, [](const wxImage& s) {
        return Near(PixelOf(s, 50, 50), *wxRED) && Near(PixelOf(s, 2, 2), *wxWHITE);
    });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(Near(PixelOf(shot, 50, 50), *wxRED)) << Describe(PixelOf(shot, 50, 50));
    EXPECT_TRUE(Near(PixelOf(shot, 50, 4), *wxRED)) << Describe(PixelOf(shot, 50, 4));
    // These corners lie about 68 pixels from the centre (50, 50), outside the radius of 50, while
    // (50, 4) above is 46 away and inside.
    for (const wxPoint corner : {wxPoint(2, 2), wxPoint(97, 2), wxPoint(2, 97), wxPoint(97, 97)}) {
        EXPECT_TRUE(Near(PixelOf(shot, corner.x, corner.y), *wxWHITE))
            << corner.x << "," << corner.y << " " << Describe(PixelOf(shot, corner.x, corner.y));
    }

    // The ring takes the parent's colour at the next paint.
    m_parent->SetBackgroundColour(*wxBLUE);
    // Both windows are invalidated, so that the ring is painted again over the new colour.
    m_avatar->GetDrawingPanel()->Refresh();
    m_parent->Refresh();
    shot = PumpUntilScreen(m_avatar, [](const wxImage& s) { return Near(PixelOf(s, 2, 2), *wxBLUE); });
    EXPECT_TRUE(Near(PixelOf(shot, 2, 2), *wxBLUE)) << Describe(PixelOf(shot, 2, 2));
    EXPECT_TRUE(Near(PixelOf(shot, 50, 50), *wxRED));
}

TEST_F(AvatarWidgetGui, ClicksTravelToTheParentAndDoubleClicksAreQueuedToIt) {
    int downs = 0;
    int doubles = 0;
    // The handlers refer to the local counters, so they are only valid while this test body runs.
    m_parent->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { ++downs; });
    m_parent->Bind(wxEVT_LEFT_DCLICK, [&](wxMouseEvent&) { ++doubles; });

    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(m_avatar->GetDrawingPanel());
    m_avatar->GetDrawingPanel()->GetEventHandler()->ProcessEvent(down);
    // wxWidgets does not pass mouse events up to parents by itself, so this count shows the avatar
    // forwarding the press, and doing so before ProcessEvent returns.
    EXPECT_EQ(downs, 1);

    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetEventObject(m_avatar->GetDrawingPanel());
    m_avatar->GetDrawingPanel()->GetEventHandler()->ProcessEvent(dclick);
    EXPECT_EQ(doubles, 0);  // not yet: it is queued
    EXPECT_TRUE(PumpUntil([&] { return doubles == 1; }, 3000));
}
