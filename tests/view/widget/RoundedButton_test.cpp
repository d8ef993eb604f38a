/*
 * Tests a RoundedButton in two ways: by rendering it into a bitmap and reading pixels, and by real
 * pointer and key input on screen. The fixture builds one button on a white host panel and records
 * each click with its id and source object. Rendering needs no visible window, so most tests set
 * the button's fields directly and draw at once. The on-screen test shows the frame first and
 * waits for each state change before the next input step.
 */
#include "view/widget/RoundedButton.h"

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

// Counts wx assertions instead of failing the test, for the one that is expected.
class AssertCounter {
public:
    // Installs the handler for the lifetime of the object and puts the former one back on
    // destruction, so keep the object in the narrowest scope around the expected assertion.
    AssertCounter() { m_previous = wxSetAssertHandler(&AssertCounter::Handle); }
    ~AssertCounter() { wxSetAssertHandler(m_previous); }
    // Static because wx takes a plain function as handler, which has no object to count in. It
    // carries over between uses, so reset it before each one.
    static int count;

private:
    static void Handle(const wxString&, int, const wxString&, const wxString& cond, const wxString&) {
        // Matches an assertion written with a literal false, since wx passes the text of the
        // condition. Other assertions are swallowed uncounted while this handler is installed.
        if (cond == "false") {
            ++count;
        }
    }
    wxAssertHandler_t m_previous;
};
int AssertCounter::count = 0;

}  // namespace

class RoundedButtonTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // lines below would go on to build widgets.
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(500, 300), wxSize(400, 300));
        m_host->SetBackgroundColour(*wxWHITE);
        m_button = new RoundedButton(m_host, 4321, "", wxPoint(100, 100), wxSize(120, 40));
        m_button->SetBackgroundColour(wxColour(0, 0, 200));
        m_button->SetForegroundColour(*wxWHITE);
        m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            ++m_clicks;
            m_lastId = e.GetId();
            m_lastObject = e.GetEventObject();
        });
    }
    // The button drawn at its size into a bitmap.
    wxImage Rendered() {
        const wxSize size = m_button->GetSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner scope matters: the drawing context has to finish and the memory DC has to
            // release the bitmap before its pixels are read.
            wxMemoryDC memory(bitmap);
            wxGCDC dc(memory);
            m_button->Render(dc, size);
        }
        return bitmap.ConvertToImage();
    }
    // Presses at one client point and releases at another. Each step waits (bounded) until
    // the button has seen it; at the end until the release is handled and its click delivered.
    void ClickAt(const wxPoint& press, const wxPoint& release) {
        // Waiting between steps keeps fast simulated input from overtaking the button. The results
        // of the waits are ignored: after a timeout the sequence goes on, and the caller's
        // expectations show what went wrong.
        wxUIActionSimulator sim;
        sim.MouseMove(m_button->ClientToScreen(press));
        PumpUntil([&] { return m_button->m_state == 1; }, kWaitMs);  // hovered
        sim.MouseDown();
        PumpUntil([&] { return m_button->m_state == 2; }, kWaitMs);  // pressed
        sim.MouseMove(m_button->ClientToScreen(release));
        sim.MouseUp();
        // Leaving state 2 means that the release was handled: state 1 follows inside the button, 0
        // outside. The click may still be queued, hence the pump for pending events.
        PumpUntil([&] { return m_button->m_state != 2; }, kWaitMs);
        Pump([] { return !wxTheApp->HasPendingEvents(); }, kWaitMs);
    }

    // An upper limit for a slow machine, not a delay; each wait ends as soon as its condition
    // holds.
    static constexpr int kWaitMs = 10000;

    wxPanel* m_host = nullptr;
    RoundedButton* m_button = nullptr;
    int m_clicks = 0;
    int m_lastId = 0;
    wxObject* m_lastObject = nullptr;
};

TEST_F(RoundedButtonTest, HalfTheSmallerSideRoundsTheCornersToTheParentColour) {
    // Both shapes have 40 as the smaller side and so the same radius of 20, which lets the same
    // corner points serve for each.
    for (const wxSize size : {wxSize(120, 40), wxSize(40, 120)}) {
        m_button->SetSize(size);
        const wxImage image = Rendered();
        EXPECT_TRUE(Near(PixelOf(image, 1, 1), *wxWHITE)) << Describe(PixelOf(image, 1, 1));
        EXPECT_TRUE(Near(PixelOf(image, size.x - 2, size.y - 2), *wxWHITE));
        // Radius 20: a point 5 px in along the diagonal is still outside the corner arc.
        EXPECT_TRUE(Near(PixelOf(image, 4, 4), *wxWHITE)) << Describe(PixelOf(image, 4, 4));
        // The arc is centred on (20, 20). The middle of this pixel is 9.5 px away on each axis,
        // about 13.4 in all and inside the radius; for (4, 4) it is about 21.9, outside.
        EXPECT_TRUE(Near(PixelOf(image, 10, 10), wxColour(0, 0, 200))) << Describe(PixelOf(image, 10, 10));
        EXPECT_TRUE(Near(PixelOf(image, size.x / 2, 1), wxColour(0, 0, 200)));
    }
}

TEST_F(RoundedButtonTest, StatesPickTheirColoursAndBitmaps) {
    // Only some state values are set, so the cases also cover the fallbacks: state 2 has its own
    // border and bitmap but takes the normal fill, and state 3 takes everything from normal.
    m_button->m_hoverBackgroundColour = wxColour(0, 200, 0);
    m_button->m_pressedBorderColour = wxColour(200, 0, 0);
    m_button->SetBitmap(SolidBitmap(8, 8, *wxRED));
    m_button->SetBitmapPressed(SolidBitmap(8, 8, *wxGREEN));
    struct Case {
        int state;
        wxColour fill;
        wxColour border;
        wxColour bitmap;
    };
    const Case cases[] = {
        {0, wxColour(0, 0, 200), wxNullColour, *wxRED},
        {1, wxColour(0, 200, 0), wxNullColour, *wxRED},  // no hover bitmap: the normal one
        {2, wxColour(0, 0, 200), wxColour(200, 0, 0), *wxGREEN},
        {3, wxColour(0, 0, 200), wxNullColour, *wxRED},
    };
    for (const Case& c : cases) {
        m_button->m_state = c.state;
        wxColour fill, border;
        wxBitmap bitmap;
        m_button->SelectColourAndBitmap(fill, border, bitmap);
        EXPECT_EQ(fill, c.fill) << c.state;
        // An invalid colour stands for no border, so validity is compared first and the value only
        // where a border is expected.
        EXPECT_EQ(border.IsOk(), c.border.IsOk()) << c.state;
        if (c.border.IsOk()) {
            EXPECT_EQ(border, c.border);
        }
        EXPECT_EQ(PixelOf(bitmap.ConvertToImage(), 4, 4), c.bitmap) << c.state;
    }
}

TEST_F(RoundedButtonTest, SquareCornersRuleOnlyTheChosenSides) {
    m_button->m_radius = 0;
    m_button->m_borderColour = *wxRED;
    m_button->m_borderWidth = 2;
    m_button->m_borderSides = wxLEFT | wxBOTTOM;
    m_button->m_borderInset = 4;
    const wxImage image = Rendered();
    const wxColour fill(0, 0, 200);
    // Square corner (anti-aliased edge pixels get some slack), and the line stops at the inset.
    EXPECT_TRUE(Near(PixelOf(image, 0, 0), fill, 24)) << Describe(PixelOf(image, 0, 0));
    EXPECT_TRUE(Near(PixelOf(image, 1, 1), fill)) << Describe(PixelOf(image, 1, 1));
    EXPECT_TRUE(Near(PixelOf(image, 0, 2), fill, 24)) << Describe(PixelOf(image, 0, 2));
    EXPECT_TRUE(Near(PixelOf(image, 0, 20), *wxRED)) << Describe(PixelOf(image, 0, 20));
    EXPECT_TRUE(Near(PixelOf(image, 60, 38), *wxRED)) << Describe(PixelOf(image, 60, 38));
    // Lies in the corner between the two ruled sides, where the inset of 4 stops both lines:
    // neither may colour it.
    EXPECT_TRUE(Near(PixelOf(image, 1, 38), fill)) << Describe(PixelOf(image, 1, 38));
    EXPECT_TRUE(Near(PixelOf(image, 119, 20), fill)) << Describe(PixelOf(image, 119, 20));
    EXPECT_TRUE(Near(PixelOf(image, 60, 0), fill)) << Describe(PixelOf(image, 60, 0));
}

TEST_F(RoundedButtonTest, BitmapAndLabelAreCentredAsAGroup) {
    m_button->SetSize(200, 60);
    m_button->SetLabel("OK");
    m_button->SetBitmap(SolidBitmap(10, 10, *wxRED));
    m_button->SetBitmapMargins(7, 3);
    const wxImage left = Rendered();

    m_button->SetBitmapPosition(wxRIGHT);
    EXPECT_EQ(m_button->m_bitmapPosition, wxRIGHT);
    const wxImage right = Rendered();

    // Find the bitmap's left edge on the middle row in each rendering.
    auto redStart = [](const wxImage& image) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Row 30 is the middle of the 60 px high button, so it crosses the centred bitmap.
            // With no red found the result is -1, which cannot pass for a centred position.
            if (PixelOf(image, x, 30) == *wxRED) {
                return x;
            }
        }
        return -1;
    };
    // Text width depends on the installed font, so it is measured with the button's own font
    // rather than written as a number.
    wxMemoryDC probe;
    probe.SetFont(m_button->GetFont());
    const int tw = probe.GetTextExtent("OK").x;
    // The margin of 7 counts once, between bitmap and label. With a label 20 wide the group is 37:
    // the bitmap starts at 81 on the left side, or at 81 + 27 = 108 when it follows the label.
    const int group = 10 + tw + 7;
    EXPECT_EQ(redStart(left), (200 - group) / 2);
    EXPECT_EQ(redStart(right), (200 - group) / 2 + tw + 7);

    // wxALL (which the toolkit's setter refuses) asserts and puts the bitmap at the corner.
    m_button->m_bitmapPosition = wxALL;
    AssertCounter::count = 0;
    wxImage all;
    {
        AssertCounter counter;
        all = Rendered();
    }
    // At least one, as a single rendering may reach the assertion more than once.
    EXPECT_GE(AssertCounter::count, 1);
    EXPECT_EQ(PixelOf(all, 0, 0), *wxRED);
}

TEST_F(RoundedButtonTest, OnScreenClicksOnlyOnAReleaseInsideAndNeverOnKeys) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ShowFrame();
    // On screen through the GTK draw hook: blue body, white corner.
    const wxImage shot = PumpUntilScreen(m_button, [](const wxImage& s) {
        return Near(PixelOf(s, 60, 20), wxColour(0, 0, 200)) && Near(PixelOf(s, 1, 1), *wxWHITE);
    });
    EXPECT_TRUE(Near(PixelOf(shot, 60, 20), wxColour(0, 0, 200))) << Describe(PixelOf(shot, 60, 20));
    EXPECT_TRUE(Near(PixelOf(shot, 1, 1), *wxWHITE)) << Describe(PixelOf(shot, 1, 1));

    ClickAt(wxPoint(60, 20), wxPoint(119, 39));  // the far edge still counts
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(m_lastId, 4321);
    EXPECT_EQ(m_lastObject, m_button);
    EXPECT_EQ(m_button->m_state, 1);

    // The release lands 80 px beyond the right edge; the button must drop both the press and the
    // mouse capture without clicking.
    ClickAt(wxPoint(60, 20), wxPoint(200, 20));  // released outside
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(m_button->m_state, 0);
    EXPECT_FALSE(m_button->HasCapture());

    // Keys neither click nor reach the parent.
    int parentKeys = 0;
    m_host->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++parentKeys; });
    for (int key : {WXK_SPACE, WXK_RETURN}) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = key;
        down.SetEventObject(m_button);
        // True means that the button consumed the key itself instead of passing it on.
        EXPECT_TRUE(m_button->GetEventHandler()->ProcessEvent(down));
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = key;
        m_button->GetEventHandler()->ProcessEvent(up);
    }
    // The same keys again, this time as simulated keyboard input to the focused button. The click
    // count of 1 is left from the first mouse click.
    m_button->SetFocus();
    wxUIActionSimulator sim;
    sim.Char(WXK_SPACE);
    sim.Char(WXK_RETURN);
    Pump(300);
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(parentKeys, 0);
}
