#include "view/widget/ScrolledWindow.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

class ScrolledWindowGui : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(300, 200), wxSize(600, 500));
    }
    // A 400 x 400 scrolled window with a content panel at its origin.
    void MakeWindow(const wxSize& virtualSize) {
        m_window = new ScrolledWindow();
        m_window->SetBackgroundColour(wxColour(100, 150, 200));  // the bars take theirs from it
        m_window->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(400, 400));
        m_content = new wxPanel(m_window, wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
        m_window->SetVirtualSize(virtualSize);
        ShowFrame();
    }
    // Presses on the middle of the thumb, moves it by dy in steps and releases.
    // Each step scrolls by its own truncated share, so steps change the sum.
    void DragThumb(int dy, int steps = 4) {
        ScrollThumb* thumb = m_window->GetVBar().GetThumb();
        const wxPoint start = thumb->ClientToScreen(wxPoint(thumb->GetSize().x / 2, thumb->GetSize().y / 2));
        wxUIActionSimulator sim;
        sim.MouseMove(start);
        Pump(100);
        sim.MouseDown();
        Pump(100);
        for (int i = 1; i <= steps; ++i) {
            sim.MouseMove(start + wxPoint(0, dy * i / steps));
            Pump(60);
        }
        sim.MouseUp();
        Pump(200);
    }

    wxPanel* m_host = nullptr;
    ScrolledWindow* m_window = nullptr;
    wxPanel* m_content = nullptr;
};

TEST_F(ScrolledWindowGui, BarsFollowTheContentSize) {
    MakeWindow(wxSize(300, 1000));
    ScrollBar& vBar = m_window->GetVBar();
    ASSERT_TRUE(vBar.IsShown());
    EXPECT_FALSE(m_window->GetHBar().IsShown());
    EXPECT_EQ(vBar.GetRect(), wxRect(392, 0, 8, 400));
    EXPECT_EQ(vBar.GetThumb()->GetSize(), wxSize(8, 160));
    EXPECT_EQ(vBar.GetThumb()->GetPosition(), wxPoint(0, 0));

    // Colours: the bar 0.7 of the parent's background, the thumb its inverse.
    EXPECT_EQ(vBar.GetBackgroundColour(), wxColour(70, 105, 140));
    EXPECT_EQ(vBar.GetThumb()->GetHoverColour(), wxColour(185, 150, 115));
    EXPECT_EQ(vBar.GetThumb()->GetNormalColour(), wxColour(166, 135, 103));

    // Wider content shows the bottom bar; content that fits hides both.
    m_window->SetVirtualSize(800, 1000);
    EXPECT_TRUE(m_window->GetHBar().IsShown());
    EXPECT_EQ(m_window->GetHBar().GetRect(), wxRect(0, 392, 400, 8));
    EXPECT_EQ(m_window->GetHBar().GetThumb()->GetSize(), wxSize(200, 8));
    m_window->SetVirtualSize(400, 400);
    EXPECT_FALSE(m_window->GetVBar().IsShown());
    EXPECT_FALSE(m_window->GetHBar().IsShown());
}

TEST_F(ScrolledWindowGui, OnScreenDraggingTheThumbScrollsTheContent) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    MakeWindow(wxSize(300, 1000));
    ScrollBar& vBar = m_window->GetVBar();
    ScrollThumb* thumb = vBar.GetThumb();

    DragThumb(10, 1);  // 10 pixels of thumb are 25 of content (1000 / 400)
    EXPECT_EQ(thumb->GetScrolled(), 25);
    EXPECT_EQ(m_content->GetPosition(), wxPoint(0, -25));
    EXPECT_EQ(thumb->GetPosition(), wxPoint(0, 10));
    EXPECT_EQ(vBar.GetPosition(), wxPoint(392, 0));  // the bar does not scroll away
    EXPECT_FALSE(thumb->HasCapture());

    // Past the end: the content stops at 1000 - 400, the thumb at the end of the bar.
    DragThumb(500);
    EXPECT_EQ(thumb->GetScrolled(), 600);
    EXPECT_EQ(m_content->GetPosition(), wxPoint(0, -600));
    EXPECT_EQ(thumb->GetPosition(), wxPoint(0, 240));
    EXPECT_EQ(vBar.GetPosition(), wxPoint(392, 0));

    // Back past the start: both at 0.
    DragThumb(-400);
    EXPECT_EQ(thumb->GetScrolled(), 0);
    EXPECT_EQ(m_content->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(thumb->GetPosition(), wxPoint(0, 0));
}

TEST_F(ScrolledWindowGui, OnScreenThumbPaintsItsColourAndHoverSwitchesIt) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    MakeWindow(wxSize(300, 1000));
    const wxImage shot = PumpUntilScreen(m_window, [](const wxImage& s) {
        return Near(PixelOf(s, 396, 80), wxColour(166, 135, 103)) && Near(PixelOf(s, 396, 300), wxColour(70, 105, 140));
    });
    EXPECT_TRUE(Near(PixelOf(shot, 396, 80), wxColour(166, 135, 103))) << Describe(PixelOf(shot, 396, 80));
    EXPECT_TRUE(Near(PixelOf(shot, 396, 300), wxColour(70, 105, 140))) << Describe(PixelOf(shot, 396, 300));

    ScrollThumb* thumb = m_window->GetVBar().GetThumb();
    wxUIActionSimulator sim;
    sim.MouseMove(thumb->ClientToScreen(wxPoint(4, 80)));
    EXPECT_TRUE(PumpUntil([&] { return thumb->GetForegroundColour() == thumb->GetHoverColour(); }, 3000));
    sim.MouseMove(m_window->ClientToScreen(wxPoint(100, 100)));
    EXPECT_TRUE(PumpUntil([&] { return thumb->GetForegroundColour() == thumb->GetNormalColour(); }, 3000));
}

TEST_F(ScrolledWindowGui, EmptyWindowOrContentDoesNotDivideByZero) {
    // Created at zero size: the bars are sized while the client area is still empty.
    auto* empty = new ScrolledWindow(m_host, wxID_ANY, wxPoint(0, 0), wxSize(0, 0));
    ASSERT_EQ(empty->GetClientSize().y, 0);
    const wxSize thumb = empty->GetVBar().GetThumb()->GetSize();
    empty->GetVBar().Show();
    empty->GetHBar().Show();
    empty->AdjustScrollBar();
    EXPECT_EQ(empty->GetVBar().GetThumb()->GetSize(), thumb);  // left as it was

    // Content larger than an empty view shows the bars without sizing their thumbs.
    empty->SetVirtualSize(10, 10);
    EXPECT_TRUE(empty->GetVBar().IsShown());
    EXPECT_EQ(empty->GetVBar().GetThumb()->GetSize(), thumb);
}
