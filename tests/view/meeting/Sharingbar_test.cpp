/*
 * Drives the sharing bar in a real shown frame and checks the text for each state, the shortening
 * of a long name, the painted shape and when its tooltip appears. Each test makes its own bar
 * through the fixture and destroys it at the end. Steps inside a test build on one another,
 * because the bar keeps its state between calls.
 */
#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Sharingbar.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;

class SharingbarTest : public MeetingViewTest {
protected:
    Sharingbar* MakeBar() {
        wxPanel* host = ShownHost();
        return new Sharingbar(host, Style::SHARINGBAR_SIZE.x, Style::SHARINGBAR_SIZE.y);
    }
};

TEST_F(SharingbarTest, TextsOfTheThreeStates) {
    Sharingbar* bar = MakeBar();
    EXPECT_EQ(bar->GetText(), "");
    // Zero has a wording of its own; a count such as 3 is put in front of a suffix instead.
    bar->SetObserverCount(0);
    EXPECT_EQ(bar->GetText(), _("等待其他人加入"));
    bar->SetObserverCount(3);
    EXPECT_EQ(bar->GetText(), "3" + _("人正在观看您的共享"));
    bar->SwitchToWhiteboardState();
    EXPECT_EQ(bar->GetText(), _("正在使用互动白板"));
    bar->SetSharingOwner("Ann");
    EXPECT_EQ(bar->GetText(), "Ann" + _(" 正在共享"));
    bar->Destroy();
}

TEST_F(SharingbarTest, LongSharerNameTakesAtMostHalfTheBar) {
    Sharingbar* bar = MakeBar();
    const wxString suffix = _(" 正在共享");
    bar->SetSharingOwner(wxString('W', 80));
    const wxString text = bar->GetText();
    // Must stop the test on failure: the unsigned subtraction below would wrap if the text were
    // shorter than the suffix.
    ASSERT_TRUE(text.EndsWith(suffix)) << "the suffix always shows whole";
    const wxString name = text.Left(text.length() - suffix.length());
    EXPECT_TRUE(name.EndsWith(wxString::FromUTF8("…")) || name.EndsWith("...")) << name;
    wxClientDC dc(bar);
    // Text width depends on the font, so the name is measured in the large one, not the DC's
    // default.
    dc.SetFont(VTStyle::font_large);
    EXPECT_LE(dc.GetTextExtent(name).x, bar->GetClientSize().x / 2);
    bar->Destroy();
}

TEST_F(SharingbarTest, OrangeParallelogramWithBothEndsSlanted) {
    Sharingbar* bar = MakeBar();
    const wxImage image = bar->DrawContent().ConvertToImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, w / 2, h / 2), wxColour(0xFF, 0x6B, 0x00, 255));
    EXPECT_EQ(image.GetAlpha(1, 1), 0) << "top-left, left of the slant";
    EXPECT_EQ(image.GetAlpha(w - 2, h - 2), 0) << "bottom-right, right of the slant";
    // Being h + 2 pixels in clears any slant no wider than the bar is high: with h = 40, x is 42.
    EXPECT_EQ(image.GetAlpha(h + 2, 3), 255);
    bar->Destroy();
}

TEST_F(SharingbarTest, TooltipShowsByItselfOnlyOnTheFirstShowingAndHidesWithTheBar) {
    Sharingbar* bar = MakeBar();
    TooltipPopup* tip = bar->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetSize(), wxSize(VTStyle::tooltip_large_width, VTStyle::tooltip_large_height));
    bar->Show();
    EXPECT_TRUE(GuiTest::Pump([tip] { return tip->IsShown(); }));
    bar->Hide();
    // No events are pumped after Hide(), so a delayed hiding would fail here.
    EXPECT_FALSE(tip->IsShown()) << "hidden with the bar at once";
    bar->Show();
    // An absence cannot be waited for, so events run for a fixed 200 ms to let an unwanted showing
    // surface.
    GuiTest::PumpFor(200);
    EXPECT_FALSE(tip->IsShown()) << "not again on a later showing";

    // A press and release on the bar shows it.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(up);
    EXPECT_TRUE(GuiTest::Pump([tip] { return tip->IsShown(); }));
    bar->Destroy();
}
