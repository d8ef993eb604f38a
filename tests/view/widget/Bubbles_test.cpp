/*
 * Checks how a text bubble sizes itself to its text and what picture it draws. The fixture makes a
 * new bubble on a host panel, dark behind and light in front. Each test sets a text first and then
 * reads the window's size or the pixels of DrawContent, so no screen grab is needed.
 */
#include "view/widget/Bubbles.h"

#include <wx/dcclient.h>

#include "view/widget/Style.h"
#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

class BubblesTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it makes windows.
        if (IsSkipped()) {
            return;
        }
        wxPanel* host = MakeHost(wxPoint(100, 600), wxSize(600, 200));
        m_bubble = new Bubbles();
        ASSERT_TRUE(m_bubble->Create(host, wxID_ANY, wxPoint(10, 20)));
        m_bubble->SetBackgroundColour(wxColour(20, 40, 60));
        m_bubble->SetForegroundColour(wxColour(250, 250, 250));
    }
    // Uses the bubble's own font, so the expected sizes hold whichever font is installed.
    wxSize Measure(const wxString& text) {
        wxClientDC dc(m_bubble);
        dc.SetFont(m_bubble->GetFont());
        return dc.GetTextExtent(text);
    }

    Bubbles* m_bubble = nullptr;
};

TEST_F(BubblesTest, SizesToTheTextAboveItsFloor) {
    m_bubble->SetText("");
    EXPECT_EQ(m_bubble->GetSize(), wxSize(178, 38));
    EXPECT_EQ(m_bubble->GetPosition(), wxPoint(10, 20));

    const wxString longText = "Someone is speaking in the meeting right now, please wait";
    const wxSize text = Measure(longText);
    // If the text fitted within the floor of 178, the next check could not show that the bubble
    // grows.
    ASSERT_GT(text.x + 60, 178);
    m_bubble->SetText(longText);
    // The margins are 30 at each side and 6 above and below. A text of 400 x 17 would give 460 x
    // 38, since 17 + 12 = 29 is under the floor of 38.
    EXPECT_EQ(m_bubble->GetSize(), wxSize(text.x + 2 * 30, std::max(text.y + 2 * 6, 38)));

    // A new floor counts only from the next text on.
    m_bubble->SetMinSize(wxSize(900, 50));
    EXPECT_EQ(m_bubble->GetSize().x, text.x + 60);
    m_bubble->SetText("hi");
    EXPECT_EQ(m_bubble->GetSize(), wxSize(900, 50));
}

TEST_F(BubblesTest, TranslucentFillAndNearlyInvisibleOutlineOnePixelInside) {
    m_bubble->SetText("");
    const wxImage image = m_bubble->DrawContent().ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(178, 38));
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(AlphaOf(image, 89, 19), 242);
    EXPECT_TRUE(Near(PixelOf(image, 89, 19), wxColour(20, 40, 60), 3)) << Describe(PixelOf(image, 89, 19));
    // Rounded corners and the last column and row left clear.
    EXPECT_EQ(AlphaOf(image, 0, 0), 0);
    EXPECT_LT(AlphaOf(image, 177, 19), 128);
    EXPECT_LT(AlphaOf(image, 89, 37), 128);

    // The text is drawn opaque in the foreground colour around the middle.
    m_bubble->SetText("WWWW");
    const wxImage withText = m_bubble->DrawContent().ConvertToImage();
    bool opaqueLight = false;
    // The fill has alpha 242 and red 20, so only a pixel of the text can reach alpha 255 with red
    // above 200.
    for (int x = 60; x < 120 && !opaqueLight; ++x) {
        for (int y = 10; y < 28 && !opaqueLight; ++y) {
            opaqueLight = AlphaOf(withText, x, y) == 255 && PixelOf(withText, x, y).Red() > 200;
        }
    }
    EXPECT_TRUE(opaqueLight);

    m_bubble->SetSize(0, 38);
    EXPECT_FALSE(m_bubble->DrawContent().IsOk());
}
