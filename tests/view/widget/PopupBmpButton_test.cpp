/*
 * Drives a PopupBmpButton inside a shown frame by three routes: direct setter calls, hand-built
 * pan gesture events, and simulated mouse input. The outcome is read from one pixel of the drawn
 * picture and from a counter that the bound click handler raises. Clicks may reach that handler
 * only through the event loop, so the tests pump events before they compare the counter.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "support/GuiTest.h"
#include "view/widget/PopupBmpButton.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;

namespace {


// Samples the centre of the 34 x 24 picture (34 / 2 = 17, 24 / 2 = 12). The test pictures are
// single flat colours, so one pixel is enough to tell which one was drawn.
wxColour Shown(PopupBmpButton* button) {
    const wxImage image = button->DrawContent().ConvertToImage();
    return wxColour(image.GetRed(17, 12), image.GetGreen(17, 12), image.GetBlue(17, 12));
}

const wxColour GREY(128, 128, 128);

}  // namespace

class PopupBmpButtonTest : public GuiTest {
protected:
    PopupBmpButton* MakeButton() {
        // Borderless and placed at the origin so that frame coordinates can double as screen
        // coordinates: the mouse test aims at (217, 212) for a button moved to (200, 200).
        m_frame = new wxFrame(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(800, 600), wxBORDER_NONE);
        m_frame->Show();
        auto* button = new PopupBmpButton(m_frame, Veltrano::Test::SolidBitmap(wxSize(34, 24), *wxRED));
        button->Bind(wxEVT_BUTTON, [this, button](wxCommandEvent& e) {
            ++clicks;
            EXPECT_EQ(e.GetId(), 0);
            EXPECT_EQ(e.GetEventObject(), button);
        });
        return button;
    }

    // A pan gesture event at a position given as the window reports its own position.
    void Pan(PopupBmpButton* button, const wxPoint& at, bool start, bool end) {
        wxPanGestureEvent event(button->GetId());
        event.SetEventObject(button);
        event.SetPosition(at);
        event.SetGestureStart(start);
        event.SetGestureEnd(end);
        // Handlers run before this call returns, so the caller can check capture and state at
        // once; only the click itself has to be waited for.
        button->ProcessWindowEvent(event);
    }

    // Not reset within a test, so later expectations are running totals: still 1 means that no
    // further click came.
    int clicks = 0;
};

TEST_F(PopupBmpButtonTest, TakesTheImageSizeStaysHiddenAndDrawsEachStatesImage) {
    PopupBmpButton* button = MakeButton();
    EXPECT_EQ(button->GetSize(), wxSize(34, 24));
    EXPECT_FALSE(button->IsShown());
    EXPECT_EQ(Shown(button), *wxRED);
    // Smaller than the button on purpose: the sampled pixel (17, 12) lies outside a 10 x 10
    // picture, so grey there shows that it was stretched.
    button->SetDisabledBitmap(Veltrano::Test::SolidBitmap(wxSize(10, 10), GREY));
    button->Enable(false);
    EXPECT_EQ(Shown(button), GREY) << "stretched to the window";
    button->Enable(true);
    EXPECT_EQ(Shown(button), *wxRED);
    button->Enable(true);
    EXPECT_EQ(button->GetSize(), wxSize(34, 24));
    button->Destroy();
}

// Touch gestures are enabled on the native window, once it exists: the toolkit has nothing
// to complain about when a button is made.
TEST_F(PopupBmpButtonTest, MakingAButtonRaisesNoToolkitCriticals) {
    testing::internal::CaptureStderr();
    PopupBmpButton* button = MakeButton();
    // Stays within the capture, so messages raised by later event handling are caught as well.
    Pump(50);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    button->Destroy();
}

TEST_F(PopupBmpButtonTest, PanGesturesClickOnlyWhenTheyStartAndEndInside) {
    PopupBmpButton* button = MakeButton();
    button->SetPressedBitmap(Veltrano::Test::SolidBitmap(wxSize(34, 24), *wxBLUE));
    button->Move(100, 100);
    button->Show();
    ASSERT_TRUE(Pump([&] { return button->IsShownOnScreen(); }));
    PumpFor(100);
    const wxPoint inside(110, 110), outside(300, 300);

    Pan(button, inside, true, false);
    EXPECT_TRUE(button->HasCapture());
    EXPECT_EQ(Shown(button), *wxBLUE);
    Pan(button, inside, false, true);
    EXPECT_FALSE(button->HasCapture());
    ASSERT_TRUE(Pump([&] { return clicks == 1; }));

    Pan(button, outside, true, false);
    Pan(button, inside, false, true);
    PumpFor(100);
    EXPECT_EQ(clicks, 1) << "started outside";

    // Leaving during the pan cancels it: no click now and none at a later release.
    Pan(button, inside, true, false);
    Pan(button, outside, false, true);
    EXPECT_FALSE(button->HasCapture());
    EXPECT_EQ(button->GetState(), 0);
    // Called directly with no press in progress: the cancelled pan must leave nothing behind that
    // this could turn into a click.
    button->HandleClick();
    PumpFor(100);
    EXPECT_EQ(clicks, 1);

    // Has no check of its own; the final count of 1 also covers this tap.
    wxPressAndTapEvent tap(button->GetId());
    button->ProcessWindowEvent(tap);
    button->Enable(false);
    Pan(button, inside, true, false);
    Pan(button, inside, false, true);
    PumpFor(100);
    EXPECT_EQ(clicks, 1) << "disabled";
    button->Destroy();
}

TEST_F(PopupBmpButtonTest, OnScreenMouseClickFiresOnceAndADraggedOffPressDoesNot) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    PopupBmpButton* button = MakeButton();
    button->SetHoverBitmap(Veltrano::Test::SolidBitmap(wxSize(34, 24), *wxGREEN));
    button->SetPressedBitmap(Veltrano::Test::SolidBitmap(wxSize(34, 24), *wxBLUE));
    button->Move(200, 200);
    button->Show();
    ASSERT_TRUE(Pump([&] { return button->IsShownOnScreen(); }));
    PumpFor(200);
    wxUIActionSimulator sim;
    const wxPoint inside(217, 212), outside(400, 400);

    sim.MouseMove(inside);
    PumpFor(150);
    sim.MouseDown();
    PumpFor(150);
    EXPECT_EQ(Shown(button), *wxBLUE);
    sim.MouseUp();
    ASSERT_TRUE(Pump([&] { return clicks == 1; }));
    // The pointer is still over the button after the release, so the hover picture follows, not
    // the normal one.
    EXPECT_EQ(Shown(button), *wxGREEN);

    sim.MouseDown();
    PumpFor(150);
    sim.MouseMove(outside);
    PumpFor(150);
    // The mouse button is still held here, yet leaving already brings back the normal picture.
    EXPECT_EQ(Shown(button), *wxRED);
    sim.MouseUp();
    PumpFor(200);
    EXPECT_EQ(clicks, 1);

    button->Enable(false);
    sim.MouseMove(inside);
    PumpFor(100);
    sim.MouseClick();
    PumpFor(200);
    EXPECT_EQ(clicks, 1);
    sim.MouseMove(outside);
    button->Destroy();
}
