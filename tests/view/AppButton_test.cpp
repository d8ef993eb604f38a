#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "support/GuiTest.h"
#include "support/TestEnv.h"
#include "view/AppButton.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;

namespace {

const wxColour NORMAL(220, 0, 0);
const wxColour PRESSED(0, 0, 220);

void WritePng(const std::string& path, const wxColour& colour) {
    wxImage image(96, 96);
    image.SetRGB(wxRect(0, 0, 96, 96), colour.Red(), colour.Green(), colour.Blue());
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
}

wxColour CentreOf(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    const int x = image.GetWidth() / 2;
    const int y = image.GetHeight() / 2;
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                    image.HasAlpha() ? image.GetAlpha(x, y) : 255);
}

class AppButtonTest : public GuiTest {
protected:
    // A working folder with 96x96 pictures (or none): red normal, blue pressed.
    void UsePictures(bool present) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
            wxInitAllImageHandlers();
        }
        const std::string dir = Veltrano::Test::MakeTempDir("appbutton");
        wxFileName::Mkdir(wxString::FromUTF8(dir + "/res/meeting"), 0755, wxPATH_MKDIR_FULL);
        if (present) {
            WritePng(dir + "/res/meeting/app.png", NORMAL);
            WritePng(dir + "/res/meeting/app_press.png", PRESSED);
        }
        m_cwd.reset();
        m_cwd = std::make_unique<Veltrano::Test::WorkingDirectory>(dir);
    }
    void TearDown() override {
        if (m_button) {
            m_button->Destroy();
        }
        GuiTest::TearDown();
        m_cwd.reset();
    }

    std::unique_ptr<Veltrano::Test::WorkingDirectory> m_cwd;
    AppButton* m_button = nullptr;
};

TEST_F(AppButtonTest, SitsSixtyPixelsFromTheBottomLeftCornerAtItsPicturesSize) {
    struct Case {
        bool picture;
        wxColour centre;
    } cases[] = {{true, NORMAL}, {false, wxColour(0xFF, 0x6B, 0x00)}};
    for (const Case& c : cases) {
        UsePictures(c.picture);
        m_button = new AppButton(nullptr);
        // A 96x96 file is drawn at half size; without a picture the stand-in has that size too.
        EXPECT_EQ(m_button->GetRect(), wxRect(60, 1080 - 60 - 48, 48, 48)) << c.picture;
        EXPECT_FALSE(m_button->GetParent());
        EXPECT_TRUE(m_button->HasFlag(wxSTAY_ON_TOP));
        // The picture, or a visible stand-in: an opaque orange disc with a window outline.
        const wxColour centre = CentreOf(m_button->DrawContent());
        EXPECT_EQ(centre.GetRGB(), c.centre.GetRGB()) << c.picture;
        EXPECT_EQ(centre.Alpha(), 255) << c.picture;
        m_button->Destroy();
        m_button = nullptr;
        Pump(20);
    }
}

// On the private display: real presses, the pressed look, clicks and drags.
TEST_F(AppButtonTest, OnScreenPressShowsThePressedPictureClickPostsOnceAndAMoveDrags) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    UsePictures(true);
    m_button = new AppButton(nullptr);
    int clicks = 0;
    m_button->Bind(wxEVT_COMMAND_LEFT_CLICK, [&](wxCommandEvent& event) {
        ++clicks;
        EXPECT_EQ(event.GetId(), 0);
        EXPECT_EQ(event.GetEventObject(), m_button);
    });
    m_button->Show();
    Pump(300);
    const wxPoint start = m_button->GetPosition();
    const wxPoint centre = start + wxPoint(24, 24);

    wxUIActionSimulator sim;
    sim.MouseMove(centre);
    Pump(100);
    sim.MouseDown();
    ASSERT_TRUE(Pump([&] { return m_button->HasCapture(); }, 3000));
    EXPECT_EQ(CentreOf(m_button->DrawContent()).GetRGB(), PRESSED.GetRGB());
    sim.MouseUp();
    ASSERT_TRUE(Pump([&] { return clicks == 1; }, 3000));
    EXPECT_EQ(CentreOf(m_button->DrawContent()).GetRGB(), NORMAL.GetRGB());
    EXPECT_EQ(m_button->GetPosition(), start);

    // One pixel is already a drag: the window follows, no click. (Presses are spaced out so
    // that the toolkit does not take the second one for a double click.)
    Pump(800);
    sim.MouseDown();
    ASSERT_TRUE(Pump([&] { return m_button->HasCapture(); }, 3000));
    sim.MouseMove(centre + wxPoint(1, 0));
    ASSERT_TRUE(Pump([&] { return m_button->GetPosition() == start + wxPoint(1, 0); }, 3000))
        << m_button->GetPosition().x;
    sim.MouseUp();
    Pump(300);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(m_button->GetPosition(), start + wxPoint(1, 0));

    // Where it was dropped it stays, across hiding and showing.
    m_button->Hide();
    Pump(50);
    m_button->Show();
    Pump(100);
    EXPECT_EQ(m_button->GetPosition(), start + wxPoint(1, 0));
    // The next plain press is a click again.
    Pump(800);
    sim.MouseDown();
    ASSERT_TRUE(Pump([&] { return m_button->HasCapture(); }, 3000));
    sim.MouseUp();
    EXPECT_TRUE(Pump([&] { return clicks == 2; }, 3000));
}

}  // namespace
