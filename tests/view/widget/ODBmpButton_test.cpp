/*
 * Checks a bitmap button from its layout arithmetic, through the picture it renders in each state,
 * to the events it fires under a simulated pointer. The rendering tests call DrawContent()
 * directly and sample pixels, so they need no call to ShowFrame(). MakeButton() styles a button
 * before creating it on a panel of known colour, and the pointer test relies on the id and name
 * given there. That last test shows the frame, replays a list of steps with time for the event
 * loop in between, and destroys the frame before the next scenario starts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "support/GuiTest.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;
using State = ODBmpButton::State;

namespace {



// Set as the background of the host panel, so a pixel of this value means the button left that
// spot to its parent.
const wxColour PARENT(10, 20, 30);

}  // namespace

// Icon and label form one block along the axis of `side`, with the gap between them; across that
// axis each is aligned by its own size. In the first case the icon starts at the margin, 8, and
// the label at 8 + 20 + 6 = 34. Aligned right with margin 4, the block of 20 + 6 + 40 = 66 starts
// at 100 - 4 - 66 = 30, whichever of the two comes first.
TEST(ODBmpButtonLayout, IconAndLabelFollowSideAlignmentGapAndMargin) {
    // Inputs first, then the expected top-left corners. The second case shows the rounding: the
    // block is 32 + 5 + 18 = 55 high in a window of 80, so it starts at 12 (12.5 cut down) and the
    // label at 12 + 32 + 5 = 49.
    struct Case {
        wxSize window;
        wxDirection side;
        int align;
        int gap;
        int margin;
        wxSize icon;
        wxSize label;
        wxPoint iconAt;
        wxPoint labelAt;
    } cases[] = {
        {{100, 40}, wxLEFT, 0, 6, 8, {20, 20}, {40, 16}, {8, 8}, {34, 8}},
        {{100, 80}, wxTOP, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5, 0, {32, 32}, {50, 18}, {34, 12},
         {25, 49}},
        // Edge alignment counts the margin; right, then bottom.
        {{100, 40}, wxLEFT, wxALIGN_RIGHT | wxALIGN_BOTTOM, 6, 4, {20, 20}, {40, 16}, {30, 16}, {56, 20}},
        {{100, 40}, wxRIGHT, wxALIGN_RIGHT, 6, 4, {20, 20}, {40, 16}, {76, 4}, {30, 4}},
        {{100, 80}, wxBOTTOM, wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL, 5, 3, {32, 32}, {50, 18}, {34, 45},
         {25, 22}},
        // Centring ignores the margin.
        {{100, 40}, wxRIGHT, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 6, 9, {20, 20}, {40, 16}, {63, 10},
         {17, 12}},
    };
    for (const Case& c : cases) {
        wxPoint icon, label;
        ODBmpButton::CalcPostion(c.window, c.side, c.align, c.gap, c.margin, c.icon, c.label, icon, label);
        EXPECT_EQ(icon, c.iconAt) << "side " << c.side << " align " << c.align;
        EXPECT_EQ(label, c.labelAt) << "side " << c.side << " align " << c.align;
    }
}

class ODBmpButtonTest : public GuiTest {
protected:
    // A 100 x 40 orange button on a panel of known colour.
    ODBmpButton* MakeButton(bool selectable = false, bool toggle = false) {
        wxPanel* host = MakeHost(wxPoint(200, 200), wxSize(300, 200));
        host->SetBackgroundColour(PARENT);
        // Built in two steps: the constructor takes the look, Create() makes the native window.
        // The colours set in between must therefore survive until Create() and show in the first
        // render.
        auto* button = new ODBmpButton(wxNullBitmap, wxNullBitmap, "Join", selectable, toggle);
        button->SetBackgroundColour(Fenwyr::Style::OTA_PROGRESS);
        button->DoSetBackground(Fenwyr::Style::BTN_BG_PRESS, State::State_Pressed);
        button->DoSetBackground(Fenwyr::Style::BTN_BG_DISBALE, State::State_Disabled);
        button->SetForegroundColour(*wxWHITE);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // has to return the button. The pointer test checks the id 77 and the name again in the
        // events.
        EXPECT_TRUE(button->Create(host, 77, wxPoint(50, 50), wxSize(100, 40), 0, "join-button"));
        return button;
    }
};

TEST_F(ODBmpButtonTest, EachStateDrawsItsOwnFillOverTheParentColour) {
    ODBmpButton* button = MakeButton();
    // Large enough to leave pixel (0, 0) outside the rounded shape, where the loop below looks for
    // the parent colour.
    button->m_radius = 8;
    // The steps build on each other: one button goes through them in order, so it is still
    // selected when it is disabled and when it is enabled again. Reordering the rows changes what
    // they test.
    struct Case {
        const char* name;
        void (*apply)(ODBmpButton*);
        wxColour centreLeft;
    } cases[] = {
        {"normal", [](ODBmpButton*) {}, Fenwyr::Style::OTA_PROGRESS},
        {"selected", [](ODBmpButton* b) { b->SetSelected(true); }, Fenwyr::Style::BTN_BG_PRESS},
        {"disabled", [](ODBmpButton* b) { b->Enable(false); }, Fenwyr::Style::BTN_BG_DISBALE},
        {"enabled again while selected", [](ODBmpButton* b) { b->Enable(true); }, Fenwyr::Style::OTA_PROGRESS},
    };
    for (const Case& c : cases) {
        c.apply(button);
        // Renders on demand, so the result reflects the state just applied without waiting for a
        // paint event. The sample at (4, 20) lies near the left edge at half height, inside the
        // fill and away from the corners.
        const wxImage image = button->DrawContent().ConvertToImage();
        EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 4, 20), c.centreLeft) << c.name;
        EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 0, 0), PARENT) << c.name << ": rounded corner shows the parent";
    }
    EXPECT_TRUE(button->IsSelected()) << "Enable(true) keeps the selection, only the look resets";
    EXPECT_EQ(button->GetState(), State::State_Normal);
    EXPECT_TRUE(button->IsEnabled()) << "the native window never gets disabled";
}

TEST_F(ODBmpButtonTest, BorderIsInsetByItsWidthAndNeedsAColour) {
    // With a border width of 2 the outline belongs to a rectangle of 100 - 2 by 40 - 2, that is 98
    // x 38. Its last column is 97 and its last row 37, which is where the samples below are taken.
    ODBmpButton* button = MakeButton();
    button->m_borderWidth = 2;
    wxImage image = button->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 1, 20), Fenwyr::Style::OTA_PROGRESS) << "no border colour: no border";

    button->DoSetBorderColour(*wxBLUE, State::State_Normal);
    image = button->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 97, 20), *wxBLUE) << "right edge of the 98 x 38 rectangle";
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 50, 37), *wxBLUE) << "bottom edge";
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 99, 20), PARENT) << "outside the rectangle";
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 50, 20).Red(), Fenwyr::Style::OTA_PROGRESS.Red());
}

TEST_F(ODBmpButtonTest, IconAndBackgroundImagesFollowTheStateWithNormalFallback) {
    wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(200, 100));
    // The first bitmap is the background and the second the icon. The background is 10 x 10, so
    // red at (20, 5) proves stretching, while the 20 x 20 icon centred in 100 x 40 covers x 40 to
    // 59 and y 10 to 29.
    auto* button = new ODBmpButton(Veltrano::Test::SolidBitmap(wxSize(10, 10), *wxRED), Veltrano::Test::SolidBitmap(wxSize(20, 20), *wxBLUE), "", false, false);
    EXPECT_EQ(button->m_gap, 0) << "no label: no gap";
    button->DoSetBackground(Veltrano::Test::SolidBitmap(wxSize(10, 10), *wxGREEN), State::State_Pressed);
    button->SetPreesedBitmap(Veltrano::Test::SolidBitmap(wxSize(20, 20), *wxWHITE));
    ASSERT_TRUE(button->Create(host, wxID_ANY, wxPoint(0, 0), wxSize(100, 40)));
    wxImage image = button->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 20, 5), *wxRED) << "background image stretched";
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 50, 20), *wxBLUE) << "icon centred";
    button->SetSelected(true);
    image = button->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 20, 5), *wxGREEN);
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 50, 20), *wxWHITE);
    // The button is still selected here, yet the disabled state decides the picture: it falls back
    // to the normal image and not to the pressed one.
    button->Enable(false);
    image = button->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 20, 5), *wxRED) << "no disabled image: the normal one";

    // The gap needs both an icon and a label, and is cut down to whole pixels after scaling. These
    // two buttons are never created, so no parent owns them and the test deletes them itself.
    auto* labelled = new ODBmpButton(wxNullBitmap, Veltrano::Test::SolidBitmap(wxSize(8, 8), *wxRED), "Go", false, false);
    EXPECT_EQ(labelled->m_gap, static_cast<int>(5 * CalcScreenScale()));
    auto* textOnly = new ODBmpButton(wxNullBitmap, wxNullBitmap, "Go", false, false);
    EXPECT_EQ(textOnly->m_gap, 0);
    delete labelled;
    delete textOnly;
}

TEST_F(ODBmpButtonTest, PressesAndDoubleClicksAlsoReachTheParentUnlessPropagationIsOff) {
    ODBmpButton* button = MakeButton();
    int atParent = 0;
    // wxWidgets does not pass mouse events up to the parent by itself, so a count here means the
    // button forwarded the event.
    button->GetParent()->Bind(wxEVT_LEFT_DCLICK, [&](wxMouseEvent&) { ++atParent; });
    // The same event is sent twice, first with forwarding on and then off, so a total of exactly 1
    // covers both settings.
    for (bool propagate : {true, false}) {
        button->m_propagateMouse = propagate;
        wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
        dclick.SetEventObject(button);
        button->ProcessWindowEvent(dclick);
    }
    EXPECT_EQ(atParent, 1);
    EXPECT_FALSE(button->HasCapture()) << "a double click takes no capture";
}

// Mouse scenarios, driven through the X server.
TEST_F(ODBmpButtonTest, OnScreenClicksFireOnlyForAPressAndReleaseOnTheButton) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // PRESS_IN and PRESS_OUT do the same thing; the preceding move decides where the press lands,
    // and the two names keep the scenarios readable.
    enum Step { PRESS_IN, PRESS_OUT, RELEASE, MOVE_IN, MOVE_OUT, DOUBLE_CLICK };
    struct Scenario {
        const char* name;
        bool selectable;
        bool toggle;
        bool disabled;
        std::vector<Step> steps;
        int events;
        // An int so that -1 can mean "not checked". After a plain click the pointer still rests on
        // the button, hence State_Current, while a selected button ends in State_Pressed.
        int finalState;
        bool selected;
        int stateAfterPress;  // -1: not checked
    } scenarios[] = {
        {"click", false, false, false, {MOVE_IN, PRESS_IN, RELEASE}, 1, State::State_Current, false,
         State::State_Pressed},
        {"press, leave, release outside", false, false, false, {MOVE_IN, PRESS_IN, MOVE_OUT, RELEASE}, 0,
         State::State_Normal, false, -1},
        {"press outside, move in, release", false, false, false, {MOVE_OUT, PRESS_OUT, MOVE_IN, RELEASE}, 0, -1, false,
         -1},
        {"double click", false, false, false, {MOVE_IN, DOUBLE_CLICK}, 1, -1, false, -1},
        {"selectable twice", true, false, false, {MOVE_IN, PRESS_IN, RELEASE, PRESS_IN, RELEASE}, 2,
         State::State_Pressed, true, -1},
        {"toggle twice", true, true, false, {MOVE_IN, PRESS_IN, RELEASE, PRESS_IN, RELEASE}, 2, State::State_Normal,
         false, -1},
        {"toggle once", true, true, false, {MOVE_IN, PRESS_IN, RELEASE}, 1, State::State_Pressed, true, -1},
        {"disabled", false, false, true, {MOVE_IN, PRESS_IN, RELEASE}, 0, State::State_Disabled, false, -1},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ODBmpButton* button = MakeButton(s.selectable, s.toggle);
        int events = 0;
        wxString eventName;
        button->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
            ++events;
            eventName = e.GetString();
            EXPECT_EQ(e.GetId(), 77);
        });
        if (s.disabled) {
            button->Enable(false);
        } else {
            button->Enable(true);  // twice enabled: still one handler each
        }
        ShowFrame();
        const wxRect rect = button->GetScreenRect();
        const wxPoint inside(rect.x + rect.width / 2, rect.y + rect.height / 2);
        // 40 pixels beyond the bottom-right corner on both axes, clear of the button.
        const wxPoint outside(rect.x + rect.width + 40, rect.y + rect.height + 40);
        wxUIActionSimulator sim;
        int stateAfterPress = -1;
        for (Step step : s.steps) {
            switch (step) {
                case MOVE_IN:
                    sim.MouseMove(inside);
                    break;
                case MOVE_OUT:
                    sim.MouseMove(outside);
                    break;
                case PRESS_IN:
                case PRESS_OUT:
                    sim.MouseDown();
                    PumpFor(150);
                    // Keeps the state after the first press alone; later presses in the same
                    // scenario leave it untouched. It is read after the pump, once the press has
                    // had time to arrive.
                    if (stateAfterPress < 0) {
                        stateAfterPress = button->GetState();
                    }
                    break;
                case RELEASE:
                    sim.MouseUp();
                    break;
                case DOUBLE_CLICK:
                    sim.MouseDblClick();
                    break;
            }
            PumpFor(150);
        }
        PumpFor(200);
        EXPECT_EQ(events, s.events);
        if (s.events > 0) {
            EXPECT_EQ(eventName, "join-button");
        }
        if (s.finalState >= 0) {
            EXPECT_EQ(button->GetState(), s.finalState);
        }
        EXPECT_EQ(button->IsSelected(), s.selected);
        if (s.stateAfterPress >= 0) {
            EXPECT_EQ(stateAfterPress, s.stateAfterPress);
        }
        EXPECT_FALSE(button->HasCapture());
        // Takes the pointer away so that the next scenario's button does not appear under it.
        sim.MouseMove(outside);
        PumpFor(100);
        // Destroy() on a top-level window is deferred, so the loop is pumped to let it finish.
        // That happens inside the iteration, before `events` and `eventName`, which the handler
        // holds by reference, go out of scope.
        m_frame->Destroy();
        m_frame = nullptr;
        PumpFor(100);
    }
}
