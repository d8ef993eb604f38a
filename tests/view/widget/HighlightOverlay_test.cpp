#include "view/widget/HighlightOverlay.h"

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

wxColour Rgb(const wxImage& image, int x, int y) { return PixelOf(image, x, y); }

}  // namespace

class HighlightOverlayTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(200, 200), wxSize(600, 400));
        m_host->SetBackgroundColour(*wxBLUE);
        // GetRGBA puts red in the lowest byte, so green becomes 0xFF00FF00, the same word as the
        // last case of the colour test.
        m_overlay = new HighlightOverlay(3, wxGREEN->GetRGBA());
        ASSERT_TRUE(m_overlay->Create(m_host, 0));
        m_overlay->Hide();
    }

    wxPanel* m_host = nullptr;
    HighlightOverlay* m_overlay = nullptr;
};

TEST_F(HighlightOverlayTest, OutlineIsHalfHiddenAtTheLeadingEdgesAndClearInside) {
    EXPECT_EQ(m_overlay->GetWindowStyleFlag() & (wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW),
              wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW);
    m_overlay->SetSize(300, 200);
    const wxImage image = m_overlay->DrawContent().ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(300, 200));
    ASSERT_TRUE(image.HasAlpha());
    // Path from (0, 0) to (299, 199), pen 3 wide centred on it.
    EXPECT_EQ(AlphaOf(image, 0, 100), 255);
    EXPECT_EQ(Rgb(image, 0, 100), *wxGREEN);
    // About half the line on the left (1.5 of 3 pixels), the whole of it on the right.
    EXPECT_NEAR(AlphaOf(image, 1, 100), 128, 2);
    // The left line covers x from -1.5 to 1.5: column 0 in full, half of column 1, which gives an
    // alpha near 128, and nothing of column 2.
    EXPECT_EQ(AlphaOf(image, 2, 100), 0);
    // The right line is centred on 299 and covers 297.5 to 300.5, cut off at the window's edge at
    // 300. So column 297 is half covered, 298 and 299 are full, and 296 is clear.
    EXPECT_NEAR(AlphaOf(image, 297, 100), 128, 2);
    for (int x : {298, 299}) {
        EXPECT_EQ(AlphaOf(image, x, 100), 255) << x;
        EXPECT_EQ(Rgb(image, x, 100), *wxGREEN) << x;
    }
    EXPECT_EQ(AlphaOf(image, 296, 100), 0);
    EXPECT_EQ(AlphaOf(image, 150, 0), 255);
    EXPECT_EQ(AlphaOf(image, 150, 198), 255);
    EXPECT_EQ(AlphaOf(image, 150, 100), 0);
}

TEST_F(HighlightOverlayTest, ColourWordIsRedLowGreenMiddleBlueHighAndTheTopByteIgnored) {
    m_overlay->SetSize(100, 80);
    struct Case {
        unsigned int word;
        wxColour colour;
    };
    // The top bytes 0x00, 0x7F and 0xFF must all give an alpha of 255, so that byte does not act
    // as an opacity.
    for (const Case& c : {Case{0x0000FF00u, *wxGREEN}, Case{0x000000FFu, *wxRED}, Case{0x00FF0000u, *wxBLUE},
                          Case{0x7F0000FFu, *wxRED}, Case{0xFF00FF00u, *wxGREEN}}) {
        // DrawContent reads the field anew at each call, so a changed word shows in the next
        // picture.
        m_overlay->m_colour = c.word;
        const wxImage image = m_overlay->DrawContent().ConvertToImage();
        EXPECT_EQ(Rgb(image, 0, 40), c.colour) << std::hex << c.word;
        EXPECT_EQ(AlphaOf(image, 0, 40), 255) << std::hex << c.word;
    }
}

TEST_F(HighlightOverlayTest, ANewSizeHidesTheSameSizeDoesNot) {
    m_overlay->SetSize(50, 60, 300, 200);
    m_overlay->Show();
    m_overlay->SetSize(80, 90, 300, 200);  // a move only
    EXPECT_TRUE(m_overlay->IsShown());
    // wxDefaultCoord leaves a value as it is, so 300 x 200 becomes 300 x 150. A change of height
    // alone is enough to hide the overlay, and a caller has to show it again after resizing.
    m_overlay->SetSize(wxDefaultCoord, wxDefaultCoord, wxDefaultCoord, 150);  // keeps the width
    EXPECT_FALSE(m_overlay->IsShown());
    EXPECT_EQ(m_overlay->GetSize(), wxSize(300, 150));
    m_overlay->Show();
    // One more pixel of width already counts as a new size.
    m_overlay->SetSize(301, 150);
    EXPECT_FALSE(m_overlay->IsShown());
}

TEST_F(HighlightOverlayTest, OnScreenTheOutlineFramesWhatLiesBeneath) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ShowFrame();
    // The overlay is placed in screen coordinates although the host is its parent, so the point is
    // converted first.
    const wxPoint origin = m_host->ClientToScreen(wxPoint(100, 100));
    m_overlay->SetSize(origin.x, origin.y, 300, 200);
    m_overlay->Show();
    // Grabs again until both the line and the host's blue in the middle appear, since the windows
    // are painted some time after Show.
    const wxImage shot = PumpUntilShot([&] { return GrabScreen(wxRect(origin, wxSize(300, 200))); },
                                       [](const wxImage& s) {
                                           return Near(PixelOf(s, 0, 100), *wxGREEN) &&
                                                  Near(PixelOf(s, 150, 100), *wxBLUE);
                                       });
    EXPECT_TRUE(Near(PixelOf(shot, 0, 100), *wxGREEN)) << Describe(PixelOf(shot, 0, 100));
    EXPECT_TRUE(Near(PixelOf(shot, 298, 100), *wxGREEN)) << Describe(PixelOf(shot, 298, 100));
    EXPECT_TRUE(Near(PixelOf(shot, 150, 100), *wxBLUE)) << Describe(PixelOf(shot, 150, 100));
}
