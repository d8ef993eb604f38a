/*
 * Drives a toast on a real frame and checks its size, place, lifetime, spinner and drawn pixels. A
 * fixture makes the frame and the toast, and a subclass exposes the toast's timers and frame
 * index, so a test can tell a hidden toast from one whose timers still run. Timers and painting
 * work through the event loop, so the tests pump it until a condition holds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "support/GuiTest.h"
#include "support/TestEnv.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;
using Veltrano::Test::XPixels;

namespace {

class TestToast : public Toast {
public:
    bool HideTimerRunning() const { return m_hideTimer.IsRunning(); }
    bool FrameTimerRunning() const { return m_animTimer.IsRunning(); }
    int Frame() const { return m_frame; }
    // Stopping the timer holds the frame index still while pixels are compared with it; resuming
    // arms a single 1 ms shot, so the next frame comes almost at once.
    void PauseSpinner() { m_animTimer.Stop(); }
    void ResumeSpinner() { m_animTimer.StartOnce(1); }
};

// Writes one 24x24 frame per colour, so the toast's frame index is also the index into colours.
// The check is an EXPECT because ASSERT needs a function returning void. Callers pass the result
// to ShowMessage and do not delete it.
Animation* Spinner(const std::vector<wxColour>& colours) {
    const std::string path = Veltrano::Test::MakeTempDir("gif") + "/spinner.gif";
    EXPECT_TRUE(Veltrano::Test::WriteGifAnimation(path, wxSize(24, 24), colours, 30));
    auto* animation = new Animation;
    animation->LoadFile(wxString::FromUTF8(path));
    return animation;
}

Animation* Spinner(int frames) {
    return Spinner(std::vector<wxColour>(frames, *wxRED));
}

const wxColour DEEP(0x11, 0x11, 0x11);

}  // namespace

// The three values fit x + (|x| - width) / 2: 1920 + 745 = 2665, -1920 + 745 = -1175, and -431 / 2
// = -215, where rounding down would give -216.
TEST(ToastGeometry, OriginPlacementHalvesTowardZero) {
    EXPECT_EQ(Toast::OriginX(1920, 430), 2665);
    EXPECT_EQ(Toast::OriginX(-1920, 430), -1175);
    EXPECT_EQ(Toast::OriginX(0, 431), -215);
}

class ToastTest : public GuiTest {
protected:
    // Borderless at (0, 0) with a fixed size, so the positions expected in the tests follow from
    // 1920 and 1080 alone.
    TestToast* MakeToast() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE);
        m_frame->Show();
        auto* toast = new TestToast;
        EXPECT_TRUE(toast->Create(m_frame));
        return toast;
    }
};

TEST_F(ToastTest, OneLineToastHasTheMinimumSizeAndSitsAtTheBottomOrCentre) {
    TestToast* toast = MakeToast();
    toast->ShowMessage("Muted", wxDOWN, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, 3500);
    EXPECT_TRUE(toast->IsShown());
    EXPECT_EQ(toast->GetSize(), wxSize(246, 48));
    // This is (837, 894): centred across, with the top edge 186 px above the frame's bottom. With
    // wxALL it is centred down the frame too, at y = 516.
    EXPECT_EQ(toast->GetPosition(), wxPoint((1920 - 246) / 2, 1080 - 186));

    toast->ShowMessage("Muted", wxALL, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, 3500);
    EXPECT_EQ(toast->GetPosition(), wxPoint((1920 - 246) / 2, (1080 - 48) / 2));

    // A long text widens it to the text plus three paddings.
    const wxString text(wxString('W', 60));
    toast->ShowMessage(text, wxDOWN, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, 3500);
    wxWindowDC dc(toast);
    dc.SetFont(VTStyle::font_default);
    EXPECT_EQ(toast->GetSize().x, dc.GetTextExtent(text).x + 3 * VTStyle::padding_almost_none);
}

TEST_F(ToastTest, HidesAfterItsDurationAndAShowAgainRestartsIt) {
    TestToast* toast = MakeToast();
    toast->ShowMessage("Network lost", wxDOWN, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, 150);
    EXPECT_TRUE(toast->IsShown());
    ASSERT_TRUE(Pump([&] { return !toast->IsShown(); }));
    EXPECT_FALSE(toast->HideTimerRunning());

    toast->ShowMessage("First", wxDOWN, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, 500);
    PumpFor(100);
    // Long enough that a slow build's pumping cannot use it up before the check.
    toast->ShowMessage("Second", wxDOWN, VTStyle::font_default, wxNullBitmap, *wxWHITE, DEEP, Veltrano::Test::WaitBoundMs(3000));
    // The first call's 500 ms would run out about 400 ms into this wait, so a toast still shown
    // proves that the second call replaced that deadline.
    PumpFor(1200);
    EXPECT_TRUE(toast->IsShown()) << "the second call's duration counts";
    toast->Hide();
    EXPECT_FALSE(toast->HideTimerRunning()) << "hiding stops the timer";
}

TEST_F(ToastTest, SpinnerAnimatesUntilHiddenAndAMissingSpinnerShowsTheTextAlone) {
    TestToast* toast = MakeToast();
    toast->ShowMessage("Reconnecting", wxDOWN, Spinner(3), VTStyle::font_default, *wxWHITE, DEEP, -1);
    EXPECT_TRUE(toast->FrameTimerRunning());
    EXPECT_FALSE(toast->HideTimerRunning()) << "-1: no end";
    // Reaching the last of the three frames first makes the later index 0 a wrap, not the starting
    // frame.
    ASSERT_TRUE(Pump([&] { return toast->Frame() == 2; }));
    ASSERT_TRUE(Pump([&] { return toast->Frame() == 0; })) << "loops";
    toast->Hide();
    EXPECT_FALSE(toast->FrameTimerRunning());

    // On screen, round after round, the spinner's place shows the frame the toast is at.
    toast->ShowMessage("Reconnecting", wxDOWN, Spinner({*wxRED, *wxGREEN, *wxBLUE}), VTStyle::font_default,
                       *wxWHITE, DEEP, -1);
    ASSERT_TRUE(Pump([&] { return Veltrano::Test::NativeWindowId(toast) != 0; }));
    const unsigned long xid = Veltrano::Test::NativeWindowId(toast);
    // Half of the 24 px spinner past the left padding, at mid height.
    const wxPoint centre(VTStyle::padding_more + 12, toast->GetSize().y / 2);
    const uint32_t colour[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    XPixels pixels;
    for (int step = 0; step < 7; ++step) {
        SCOPED_TRACE(step);
        const int frame = toast->Frame();
        ASSERT_TRUE(Pump([&] { return toast->Frame() != frame; }));
        // No events run between the wait and this stop, so the index stays put while the window
        // catches up with it. The pixel check is an EXPECT, so the spinner resumes even after a
        // mismatch.
        toast->PauseSpinner();
        EXPECT_TRUE(Pump([&] {
            return Veltrano::Test::ReadDrawable(xid, wxRect(toast->GetSize()), pixels) &&
                   (pixels.At(centre.x, centre.y) & 0xFFFFFF) == colour[toast->Frame()];
        })) << toast->Frame()
            << " " << std::hex << pixels.At(centre.x, centre.y);
        toast->ResumeSpinner();
    }
    toast->Hide();

    auto* missing = new Animation;
    missing->LoadFile("no/such/spinner.gif");
    toast->ShowMessage("Reconnecting", wxDOWN, missing, VTStyle::font_default, *wxWHITE, DEEP, -1);
    EXPECT_TRUE(toast->IsShown());
    EXPECT_FALSE(toast->FrameTimerRunning());
    wxWindowDC dc(toast);
    dc.SetFont(VTStyle::font_default);
    const int textOnly = 2 * VTStyle::padding_more + VTStyle::padding_default + dc.GetTextExtent("Reconnecting").x;
    EXPECT_EQ(toast->GetSize().x, std::max(textOnly, 246));
    EXPECT_TRUE(toast->DrawContent().IsOk());
}

TEST_F(ToastTest, SeveralLinesKeepTheOwnersSizeAndNoLinesShowNothing) {
    TestToast* toast = MakeToast();
    toast->SetSize(430, 282);
    toast->ShowMessage(std::vector<wxString>{"Line one", "Line two"}, wxNullBitmap, VTStyle::font_default, *wxWHITE,
                       DEEP, 3500);
    EXPECT_EQ(toast->GetSize(), wxSize(430, 282));
    EXPECT_EQ(toast->GetPosition(), wxPoint(960 - 215, 540 - 141));

    // The x matches OriginX(1920, 430) = 2665; the point's 77 does not show in the result, as y
    // stays centred at (1080 - 282) / 2 = 399.
    toast->ShowMessage(std::vector<wxString>{"Line"}, wxNullBitmap, VTStyle::font_default, wxPoint(1920, 77), *wxWHITE,
                       DEEP, 3500);
    EXPECT_EQ(toast->GetPosition(), wxPoint(2665, (1080 - 282) / 2));

    // Hidden first, so the check after the empty list shows that the call did not bring the toast
    // back.
    toast->Hide();
    toast->ShowMessage(std::vector<wxString>{}, wxNullBitmap, VTStyle::font_default, *wxWHITE, DEEP, 3500);
    EXPECT_FALSE(toast->IsShown());
    EXPECT_FALSE(toast->HideTimerRunning());
}

TEST_F(ToastTest, ImageIsARoundedDarkBoxWithLightText) {
    TestToast* toast = MakeToast();
    toast->ShowMessage("Hello there", wxDOWN, VTStyle::font_large, wxNullBitmap, *wxWHITE, DEEP, 3500);
    const wxImage image = toast->DrawContent().ConvertToImage();
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << "rounded corner";
    EXPECT_EQ(image.GetAlpha(245, 47), 0);
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 8, 24), DEEP);
    // Scans the middle of the 246x48 box. The background's red is 0x11 = 17, so values above 200
    // come from the text, and the low bar of 10 pixels allows for different fonts.
    int bright = 0;
    for (int y = 10; y < 38; ++y) {
        for (int x = 60; x < 186; ++x) {
            bright += image.GetRed(x, y) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 10) << "white text in the middle";
}

TEST_F(ToastTest, OnScreenCornersShowWhatLiesBeneath) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    TestToast* toast = MakeToast();
    m_frame->SetBackgroundColour(*wxWHITE);
    m_frame->Refresh();
    PumpFor(200);
    toast->ShowMessage("Hello", wxDOWN, VTStyle::font_large, wxNullBitmap, *wxWHITE, DEEP, 10000);
    const wxPoint at = toast->GetPosition();
    XPixels screen;
    // The box colour at (8, 24) tells that the toast has reached the screen. The corner is then
    // read from the same capture, so it cannot date from before the toast appeared.
    ASSERT_TRUE(Pump([&] {
        return Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), wxRect(at, wxSize(246, 48)), screen) &&
               (screen.At(8, 24) & 0xFFFFFF) == 0x111111;
    })) << std::hex << screen.At(8, 24);
    EXPECT_EQ(screen.At(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "transparent corner over the white frame";
}
