/*
 * Drives a bitmap button through its states, mostly with mouse events handed straight to it and
 * once with the real pointer. The states are 0 normal, 1 hovered, 2 pressed and 3 disabled. Every
 * bitmap is one plain colour, so a single pixel of DrawContent tells which one is showing. The
 * fixture counts the clicks that arrive at the host panel and keeps the last one's id and sender.
 */
#include "view/widget/FlatBmpButton.h"

#include <wx/uiaction.h>

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

class FlatBmpButtonTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(900, 300), wxSize(400, 300));
        m_button = new FlatBmpButton(SolidBitmap(4, 4, *wxRED));
        // Neither the caption style nor the id 77 comes out again: the tests expect a window style
        // without wxCAPTION and a click event with id 0.
        ASSERT_TRUE(m_button->Create(m_host, 77, "flat", wxPoint(1000, 400), wxSize(60, 40), wxCAPTION));
        // Shown, so that a press can take the mouse capture.
        ShowFrame(100);
        m_button->Show();
        Pump(200);
        m_host->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            ++m_clicks;
            m_lastId = e.GetId();
            m_lastObject = e.GetEventObject();
        });
    }
    // Sends a mouse event of the type to the button as the toolkit would.
    void Mouse(wxEventType type) {
        wxMouseEvent event(type);
        event.SetEventObject(m_button);
        // ProcessEvent runs the handlers before it returns, so the tests can read the state right
        // after it without pumping events.
        m_button->GetEventHandler()->ProcessEvent(event);
    }
    wxColour Shown() { return PixelOf(m_button->DrawContent().ConvertToImage(), 30, 20); }

    wxPanel* m_host = nullptr;
    FlatBmpButton* m_button = nullptr;
    int m_clicks = 0;
    int m_lastId = -1;
    wxObject* m_lastObject = nullptr;
};

TEST_F(FlatBmpButtonTest, StyleIsForcedAndEachStateShowsItsBitmapStretched) {
    const long style = m_button->GetWindowStyleFlag();
    EXPECT_EQ(style & (wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW),
              wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW);
    EXPECT_EQ(style & wxCAPTION, 0);

    // Only the normal bitmap: every state shows it.
    for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN}) {
        Mouse(type);
        EXPECT_EQ(Shown(), *wxRED);
    }
    // The press above had no release, so the button may still hold the mouse. It is let go here,
    // and the leave event then brings the button back to normal for the checks that follow.
    if (m_button->HasCapture()) {
        m_button->ReleaseMouse();
    }
    Mouse(wxEVT_LEAVE_WINDOW);

    m_button->SetHoverBitmap(SolidBitmap(4, 4, *wxGREEN));
    m_button->SetPressedBitmap(SolidBitmap(4, 4, *wxBLUE));
    m_button->SetDisableBitmap(SolidBitmap(4, 4, *wxYELLOW));
    // All four bitmaps are set by now, yet the picture must be red, because the button is back in
    // state 0.
    const wxImage image = m_button->DrawContent().ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(60, 40));
    EXPECT_EQ(AlphaOf(image, 52, 33), 255);  // stretched over the whole window
    EXPECT_EQ(PixelOf(image, 52, 33), *wxRED);

    struct Step {
        wxEventType type;
        int state;
        wxColour colour;
    };
    // The order matters, as each step starts from the state the one before it left. A release goes
    // back to hovered, not to normal, because the pointer is still over the button.
    const Step steps[] = {
        {wxEVT_ENTER_WINDOW, 1, *wxGREEN},
        {wxEVT_LEFT_DOWN, 2, *wxBLUE},
        {wxEVT_LEFT_UP, 1, *wxGREEN},
        {wxEVT_LEAVE_WINDOW, 0, *wxRED},
    };
    for (const Step& s : steps) {
        Mouse(s.type);
        EXPECT_EQ(m_button->GetState(), s.state);
        EXPECT_EQ(Shown(), s.colour) << s.state;
    }
}

TEST_F(FlatBmpButtonTest, DisabledIgnoresThePointerAndEnablingShowsNormal) {
    m_button->SetDisableBitmap(SolidBitmap(4, 4, *wxYELLOW));
    m_button->Disable();
    EXPECT_EQ(m_button->GetState(), 3);
    EXPECT_EQ(Shown(), *wxYELLOW);
    // State 3 must outlast all three events, and the press must not take the mouse capture either.
    for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW}) {
        Mouse(type);
        EXPECT_EQ(m_button->GetState(), 3);
    }
    EXPECT_FALSE(m_button->HasCapture());
    m_button->Enable();
    EXPECT_EQ(m_button->GetState(), 0);
    EXPECT_EQ(Shown(), *wxRED);
}

TEST_F(FlatBmpButtonTest, AReleaseWithoutCaptureSendsNothing) {
    Mouse(wxEVT_ENTER_WINDOW);
    Mouse(wxEVT_LEFT_UP);
    // Gives a click that was only queued the time to arrive, otherwise a count of 0 would prove
    // little.
    Pump(100);
    EXPECT_EQ(m_clicks, 0);
    EXPECT_EQ(m_button->GetState(), 1);
}

TEST_F(FlatBmpButtonTest, OnScreenReleaseOutsideStillClicksWithWindowIdZero) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    wxUIActionSimulator sim;
    sim.MouseMove(m_button->ClientToScreen(wxPoint(30, 20)));
    // Real pointer events come through the display server with a delay, so each move or press is
    // followed by a wait for the state it causes.
    PumpUntil([&] { return m_button->GetState() == 1; }, 10000);  // hovered
    sim.MouseDown();
    PumpUntil([&] { return m_button->GetState() == 2; }, 10000);
    EXPECT_EQ(m_button->GetState(), 2);
    // (200, 150) is outside the 60 x 40 button. The release still reaches it because the press
    // captured the mouse.
    sim.MouseMove(m_button->ClientToScreen(wxPoint(200, 150)));
    sim.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return m_clicks == 1; }, 3000));
    EXPECT_EQ(m_lastId, 0);  // not the button's 77
    EXPECT_EQ(m_lastObject, m_button);
    EXPECT_FALSE(m_button->HasCapture());
}
