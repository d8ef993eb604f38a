/*
 * Tests a frame without native decorations that moves, resizes and collapses by its own rules. The
 * first tests feed plain numbers to its static geometry functions, so they need no window. The
 * others create a real frame, drag or hover with a simulated mouse, and compare the rectangle on
 * screen with the "real" one the frame remembers. Window moves and mouse events arrive late, so
 * the helpers wait for a visible effect, with a time limit, before the next step or check.
 */
#include "view/widget/BorderlessFrame.h"

#include <wx/uiaction.h>

#include "WidgetTesting.h"

using namespace Veltrano::Test;

// Zones are numbered row by row in a 3 x 3 grid, as 3 * row + column, with 4 for the interior. For
// 400 x 300 the point (396, 296) is in the last column and row, giving 3 * 2 + 2 = 8, while (395,
// 150) is still in the middle, giving 4.
TEST(BorderlessFrameGeometry, BandsAreFivePixelsLeadingAndFourTrailing) {
    struct Case {
        int x, y, zone;
    };
    const int w = 400, h = 300;
    const Case cases[] = {
        {0, 0, 0},       {4, 4, 0},       {4, 150, 3},     {5, 150, 4},   {w - 5, 150, 4}, {w - 4, 150, 5},
        {w - 1, 0, 2},   {200, 4, 1},     {200, 5, 4},     {200, h - 5, 4}, {200, h - 4, 7}, {0, h - 1, 6},
        {w - 4, h - 4, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxBorderlessFrame::ZoneAt(c.x, c.y, w, h), c.zone) << c.x << "," << c.y;
    }
}

// The centre of the rectangle decides for each axis which edge stays. In the second case the
// centre x is 1600, past the middle at 960, so the right edge at 1800 is kept and the left becomes
// 1800 - 100 = 1700. In the last case that gives 2100, which is pulled back to 1920 - 100 = 1820.
TEST(BorderlessFrameGeometry, CollapseKeepsTheCornerFacingTheNearerEdges) {
    const wxRect area(0, 0, 1920, 1040);
    const wxSize minSize(100, 50);
    struct Case {
        wxRect real;
        wxRect collapsed;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 100, 50}},    // upper left: top-left corner stays
        {{1400, 700, 400, 300}, {1700, 950, 100, 50}},  // lower right: bottom-right corner stays
        {{1400, 100, 400, 300}, {1700, 100, 100, 50}},  // upper right
        {{760, 370, 400, 300}, {1060, 620, 100, 50}},   // centre exactly on the middle counts as right/bottom
        {{1800, 900, 400, 300}, {1820, 990, 100, 50}},  // clamped into the area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxBorderlessFrame::CollapsedRect(c.real, minSize, area), c.collapsed)
            << c.real.x << "," << c.real.y;
    }
    // An area that does not start at the origin.
    EXPECT_EQ(wxBorderlessFrame::CollapsedRect({-50, -50, 200, 100}, minSize, {10, 20, 800, 600}),
              wxRect(10, 20, 100, 50));
}

TEST(BorderlessFrameGeometry, ExpandingBringsTheRealRectangleBackInside) {
    const wxRect area(0, 0, 1920, 1040);
    EXPECT_EQ(wxBorderlessFrame::ClampedRect({100, 100, 400, 300}, area), wxRect(100, 100, 400, 300));
    // The right edge would be at 2100 and the bottom at 1200, so the rectangle moves to 1920 - 400
    // = 1520 and 1040 - 300 = 740. Its size is unchanged.
    EXPECT_EQ(wxBorderlessFrame::ClampedRect({1700, 900, 400, 300}, area), wxRect(1520, 740, 400, 300));
    EXPECT_EQ(wxBorderlessFrame::ClampedRect({-30, -40, 400, 300}, area), wxRect(0, 0, 400, 300));
    // Larger than the area: left and top edges win.
    EXPECT_EQ(wxBorderlessFrame::ClampedRect({-50, 100, 2000, 1200}, area), wxRect(0, 0, 2000, 1200));
}

class BorderlessFrameGui : public GuiTest {
protected:
    void TearDown() override {
        if (m_borderless) {
            // A drag that failed halfway can leave the mouse captured, and wxWidgets does not
            // allow a window to be destroyed while it holds the capture.
            if (m_borderless->HasCapture()) {
                m_borderless->ReleaseMouse();
            }
            // The frame has no parent that would destroy it, so the fixture does.
            m_borderless->Destroy();
        }
        GuiTest::TearDown();
    }
    void Make(long style) {
        m_borderless = new wxBorderlessFrame(nullptr, wxID_ANY, "frame", wxPoint(200, 200), wxSize(400, 300), style);
        m_borderless->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            ++m_motions;
            // Passes the motion on to the frame's own handling. Without it the counter would
            // swallow the movement that dragging and zones depend on.
            event.Skip();
        });
        m_borderless->Show();
        ASSERT_TRUE(PumpUntilViewable(m_borderless));
    }
    // Moves the pointer and waits (bounded) until the frame has handled a motion event since,
    // which reads where the pointer is then.
    void MoveTo(wxUIActionSimulator& sim, const wxPoint& screen) {
        const int before = m_motions;
        // Moving the pointer to where it already is produces no motion event, so waiting for one
        // would run into the time limit.
        const bool moves = wxGetMousePosition() != screen;
        sim.MouseMove(screen);
        if (moves) {
            EXPECT_TRUE(PumpUntil([&] { return m_motions > before; }, kWaitMs)) << screen.x << "," << screen.y;
        }
    }
    // Presses at a client point, moves by (dx, dy) in a few steps and releases; each step
    // waits until the frame has seen it.
    void Drag(const wxPoint& client, int dx, int dy, int steps = 5) {
        wxUIActionSimulator sim;
        const wxPoint start = m_borderless->ClientToScreen(client);
        MoveTo(sim, start);
        sim.MouseDown();
        // The capture shows that the frame has taken the press. Moving earlier could count as
        // hovering instead of dragging.
        ASSERT_TRUE(PumpUntil([&] { return m_borderless->HasCapture(); }, kWaitMs));
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last step land exactly on (dx, dy), whatever
            // the earlier steps round to.
            MoveTo(sim, start + wxPoint(dx * i / steps, dy * i / steps));
        }
        sim.MouseUp();
        EXPECT_TRUE(PumpUntil([&] { return !m_borderless->HasCapture(); }, kWaitMs));
    }
    // Waits (bounded) until the frame stands at `rect`; the window system reports moves late.
    bool Settles(const wxRect& rect) {
        // Callers may ignore a false result, because the checks after the call then report the
        // actual values.
        return PumpUntil([&] { return m_borderless->GetRect() == rect; }, kWaitMs);
    }

    static constexpr int kWaitMs = 10000;
    int m_motions = 0;
    wxBorderlessFrame* m_borderless = nullptr;
};

TEST_F(BorderlessFrameGui, NativeFrameHasNoDecorations) {
    Make(wxDEFAULT_FRAME_STYLE);
    // The default style asks for a caption, buttons and a resize border, so their absence shows
    // that the frame removed them.
    const long native = m_borderless->GetWindowStyleFlag();
    EXPECT_EQ(native & (wxCAPTION | wxRESIZE_BORDER | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX),
              0);
    EXPECT_TRUE(native & wxBORDER_NONE);
    EXPECT_EQ(m_borderless->GetRealPosition(), wxRect(200, 200, 400, 300));
}

TEST_F(BorderlessFrameGui, OnScreenDraggingTheInteriorMovesTheFrame) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Make(wxRESIZE_BORDER);
    Drag(wxPoint(200, 150), 50, 30);
    Settles(wxRect(250, 230, 400, 300));
    EXPECT_EQ(m_borderless->GetPosition(), wxPoint(250, 230));
    EXPECT_EQ(m_borderless->GetSize(), wxSize(400, 300));
    EXPECT_EQ(m_borderless->GetRealPosition(), wxRect(250, 230, 400, 300));
    EXPECT_FALSE(m_borderless->HasCapture());
}

TEST_F(BorderlessFrameGui, OnScreenDraggingABorderResizesWithinTheMinimum) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Make(wxRESIZE_BORDER);
    m_borderless->SetMinSize(wxSize(380, 200));

    // The right band (x = w - 2) grows the width.
    Drag(wxPoint(398, 150), 40, 0);
    Settles(wxRect(200, 200, 440, 300));
    EXPECT_EQ(m_borderless->GetPosition(), wxPoint(200, 200));
    EXPECT_EQ(m_borderless->GetSize(), wxSize(440, 300));

    // The left band past the minimum width in one step: nothing moves on that axis.
    Drag(wxPoint(2, 150), 100, 0, 1);
    Settles(wxRect(200, 200, 440, 300));
    EXPECT_EQ(m_borderless->GetPosition(), wxPoint(200, 200));
    EXPECT_EQ(m_borderless->GetSize(), wxSize(440, 300));

    // The bottom-right corner on both axes.
    Drag(wxPoint(438, 298), -20, 25);
    Settles(wxRect(200, 200, 420, 325));
    EXPECT_EQ(m_borderless->GetSize(), wxSize(420, 325));
    EXPECT_EQ(m_borderless->GetRealPosition(), wxRect(200, 200, 420, 325));
}

TEST_F(BorderlessFrameGui, OnScreenWithoutResizeBorderEveryPointIsInterior) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Make(0);
    wxUIActionSimulator sim;
    // With a resize border the first two points would be in zones 0 and 5.
    for (const wxPoint p : {wxPoint(2, 2), wxPoint(398, 150), wxPoint(200, 150)}) {
        MoveTo(sim, m_borderless->ClientToScreen(p));
        EXPECT_EQ(m_borderless->GetZone(), 4) << p.x << "," << p.y;
        EXPECT_FALSE(m_borderless->ResizeNeed());
    }
    // A drag from the border band moves the frame.
    Drag(wxPoint(2, 150), 30, 20);
    Settles(wxRect(230, 220, 400, 300));
    EXPECT_EQ(m_borderless->GetPosition(), wxPoint(230, 220));
    EXPECT_EQ(m_borderless->GetSize(), wxSize(400, 300));
}

TEST_F(BorderlessFrameGui, OnScreenHoveringChoosesTheZone) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Make(wxRESIZE_BORDER);
    wxUIActionSimulator sim;
    struct Case {
        wxPoint client;
        int zone;
    };
    // Each expected zone differs from the one before it, so a zone left over from the previous
    // point cannot satisfy the wait.
    for (const Case& c : {Case{{4, 150}, 3}, Case{{396, 150}, 5}, Case{{395, 150}, 4}, Case{{200, 298}, 7}}) {
        sim.MouseMove(m_borderless->ClientToScreen(c.client));
        EXPECT_TRUE(PumpUntil([&] { return m_borderless->GetZone() == c.zone; }, 2000))
            << c.client.x << "," << c.client.y << " zone " << m_borderless->GetZone();
        EXPECT_EQ(m_borderless->ResizeNeed(), c.zone != 4);
    }
}

TEST_F(BorderlessFrameGui, CollapseAndExpandKeepTheRealRectangle) {
    Make(wxRESIZE_BORDER);
    m_borderless->SetMinSize(wxSize(120, 60));
    m_borderless->SetRealPosition(wxRect(100, 100, 400, 300));
    Settles(wxRect(100, 100, 400, 300));
    m_borderless->Collapse();
    // The top-left corner stays because the centre (300, 250) is taken to be in the upper left
    // part of the available area.
    Settles(wxRect(100, 100, 120, 60));
    EXPECT_TRUE(m_borderless->IsCollapsed());
    EXPECT_EQ(m_borderless->GetRect(), wxRect(100, 100, 120, 60));
    // The remembered rectangle is separate from the one on screen and keeps the full size while
    // collapsed, which is what Uncollapse restores from.
    EXPECT_EQ(m_borderless->GetRealPosition(), wxRect(100, 100, 400, 300));

    m_borderless->Uncollapse();
    Settles(wxRect(100, 100, 400, 300));
    EXPECT_FALSE(m_borderless->IsCollapsed());
    EXPECT_EQ(m_borderless->GetRect(), wxRect(100, 100, 400, 300));
    EXPECT_EQ(m_borderless->GetRealPosition(), wxRect(100, 100, 400, 300));
}
