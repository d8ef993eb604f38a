/*
 * Checks the parts drawn over a video picture: a header strip, a footer name and a round avatar.
 * Header and footer are judged without the screen, by reading the bitmap DrawContent returns or
 * measuring the text ShownName returns. The avatar is tested in three ways: a counting loader
 * shows when pictures are remade, LoadRound is called directly for files and web pictures, and a
 * screenshot shows the final painting. Expected positions are computed from the same fonts and
 * sizes the widgets are given. The web picture source is static state, so the test that sets it
 * also clears it.
 */
#include "view/widget/VideoRenderParts.h"

#include <map>

#include <wx/image.h>

#include <wx/dcclient.h>

#include "support/TestEnv.h"
#include "view/widget/Style.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

// Rightmost opaque column of the image in row y (-1 when none).
int RightmostOpaque(const wxImage& image, int y) {
    // Scans leftwards from the last column, so the first hit is the answer. A partly transparent
    // pixel counts too, and an image without an alpha channel gives its last column.
    for (int x = image.GetWidth() - 1; x >= 0; --x) {
        if (AlphaOf(image, x, y) > 0) {
            return x;
        }
    }
    return -1;
}

}  // namespace

class VideoRenderPartsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before a host is made.
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(0, 0), wxSize(400, 300));
    }
    // Parent of the widgets under test; it stays null when the test is skipped.
    wxPanel* m_host = nullptr;
};

TEST_F(VideoRenderPartsTest, HeaderLaysItemsOutFromTheRightEdge) {
    auto* header = new VideoRenderHeader();
    ASSERT_TRUE(header->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(400, 60)));
    // Comparing with the full mask demands both flags; testing the masked value for non-zero would
    // pass with just one.
    EXPECT_EQ(header->GetWindowStyleFlag() & (wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW),
              wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW);
    header->SetFont(VTStyle::font_default);
    header->SetForegroundColour(*wxWHITE);
    header->m_micIcon = SolidBitmap(20, 20, *wxRED);
    // Only the microphone: it ends 5 px before the right edge, centred vertically.
    wxImage image = header->DrawContent().ConvertToImage();
    // The right edge is exclusive: 400 - 5 = 395, so the last red column is 394. Vertically (60 -
    // 20) / 2 = 20, so row 20 is the icon's first and row 19 is still empty.
    EXPECT_EQ(RightmostOpaque(image, 30), 394);
    EXPECT_EQ(PixelOf(image, 394, 20), *wxRED);
    EXPECT_EQ(AlphaOf(image, 394, 19), 0);

    header->m_name = "Ann Example";
    header->m_hostIcon = SolidBitmap(16, 16, *wxGREEN);
    header->m_networkIcon = SolidBitmap(12, 12, *wxBLUE);
    image = header->DrawContent().ConvertToImage();
    // The one-pixel image only gives a graphics context to measure with; the name is measured in
    // the header's font, since its width shifts everything to its left.
    wxImage canvas = MakeTransparentImage(wxSize(1, 1));
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(canvas));
    gc->SetFont(VTStyle::font_default, *wxWHITE);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(header->m_name, &tw, &th);
    // Right to left: 20 px, the name, 10 px, the host mark, 5 px, the microphone, 5 px, the badge.
    const int nameLeft = 400 - static_cast<int>(tw + 0.5) - 20;
    const int hostRight = nameLeft - 10;
    const int micRight = hostRight - 16 - 5;
    const int netRight = micRight - 20 - 5;
    // Glyph shapes depend on the installed font, so the name is checked by counting its visible
    // pixels rather than by exact places. Column 385 below lies in the 20 px margin.
    int textPixels = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = nameLeft; x < 380; ++x) {
            textPixels += AlphaOf(image, x, y) > 0;
        }
    }
    EXPECT_GT(textPixels, 20) << "the name";
    EXPECT_EQ(AlphaOf(image, 385, 30), 0);
    // Each of these right edges is exclusive: edge - 1 is the item's last column and edge + 1
    // falls in the gap after it. The badge is 12 px wide, so netRight - 13 is the first column to
    // its left.
    EXPECT_EQ(PixelOf(image, hostRight - 1, 30), *wxGREEN);
    EXPECT_EQ(AlphaOf(image, hostRight + 1, 30), 0);
    EXPECT_EQ(PixelOf(image, micRight - 1, 30), *wxRED);
    EXPECT_EQ(PixelOf(image, micRight - 20, 30), *wxRED);
    EXPECT_EQ(AlphaOf(image, micRight + 1, 30), 0);
    EXPECT_EQ(PixelOf(image, netRight - 1, 30), *wxBLUE);
    EXPECT_EQ(AlphaOf(image, netRight - 13, 30), 0);
    header->Destroy();
}

TEST_F(VideoRenderPartsTest, FooterShortensLongNamesInTheMiddleToItsLimit) {
    auto* footer = new VideoRenderFooter();
    ASSERT_TRUE(footer->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(320, 30)));
    footer->SetFont(VTStyle::font_default);
    // Measures with the footer's own font, so the widths can be compared with the limits.
    wxClientDC dc(footer);
    dc.SetFont(VTStyle::font_default);
    const wxString longName = "Abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
    struct Case {
        unsigned limit;
        bool host;
        int width;
    };
    // A limit of 0 leaves the width to the footer: 166 px without a host mark, 122 px with one.
    // The third case sets its own limit of 80 px.
    for (const Case& c : {Case{0, false, 166}, Case{0, true, 122}, Case{80, false, 80}}) {
        SCOPED_TRACE(c.width);
        footer->m_name = longName;
        footer->m_nameMaxWidth = c.limit;
        footer->m_hostIcon = c.host ? SolidBitmap(16, 16, *wxGREEN) : wxNullBitmap;
        const wxString shown = footer->ShownName();
        EXPECT_TRUE(shown.StartsWith("Abc")) << shown;
        EXPECT_TRUE(shown.EndsWith("XYZ")) << shown;
        EXPECT_NE(shown.Find("..."), wxNOT_FOUND) << shown;
        // The two bounds together also catch a name cut too short: for 166 the shown text must be
        // 147 to 166 px wide.
        EXPECT_LE(dc.GetTextExtent(shown).x, c.width);
        EXPECT_GT(dc.GetTextExtent(shown).x, c.width - 20);
    }
    footer->m_name = "Ann";
    footer->m_nameMaxWidth = 0;
    EXPECT_EQ(footer->ShownName(), "Ann");
    footer->Destroy();
}

TEST_F(VideoRenderPartsTest, AvatarLoadsEachPathOnceUnlessTheLoadFailedAndRemakesOnLookChanges) {
    auto* avatar = new VideoRenderAvatar();
    std::map<wxString, int> loads;
    std::map<wxString, bool> loadable = {{"a.png", true}, {"b.png", true}, {"bad.png", false}};
    avatar->SetLoader([&](const wxString& path, int diameter, const wxColour&) {
        // Counted before the outcome is known, so failed loads show up in the totals as well.
        ++loads[path];
        return loadable[path] ? SolidBitmap(diameter, diameter, *wxRED) : wxNullBitmap;
    });
    ASSERT_TRUE(avatar->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(200, 150)));
    struct Step {
        const char* what;
        std::function<void()> call;
        std::map<wxString, int> expected;
    };
    // The counts are running totals, so the order of the steps matters. Before the diameter
    // changes, bad.png stands at 2 and b.png at 1; remaking both gives 3 and 2. a.png stays at 1
    // because bad.png has replaced it as the avatar.
    const Step steps[] = {
        {"avatar", [&] { avatar->SetAvatar("a.png"); }, {{"a.png", 1}}},
        {"same avatar", [&] { avatar->SetAvatar("a.png"); }, {{"a.png", 1}}},
        {"failing avatar", [&] { avatar->SetAvatar("bad.png"); }, {{"a.png", 1}, {"bad.png", 1}}},
        {"failing again is retried", [&] { avatar->SetAvatar("bad.png"); }, {{"a.png", 1}, {"bad.png", 2}}},
        {"default", [&] { avatar->SetDefaultAvatar("b.png"); }, {{"a.png", 1}, {"bad.png", 2}, {"b.png", 1}}},
        {"same default", [&] { avatar->SetDefaultAvatar("b.png"); }, {{"a.png", 1}, {"bad.png", 2}, {"b.png", 1}}},
        {"diameter remakes both", [&] { avatar->SetDiam(60); }, {{"a.png", 1}, {"bad.png", 3}, {"b.png", 2}}},
        {"same diameter", [&] { avatar->SetDiam(60); }, {{"a.png", 1}, {"bad.png", 3}, {"b.png", 2}}},
        {"colour remakes both", [&] { avatar->SetBackgroundColour(*wxBLUE); },
         {{"a.png", 1}, {"bad.png", 4}, {"b.png", 3}}},
    };
    for (const Step& step : steps) {
        step.call();
        // Comparing whole maps also fails on a load of an unexpected path.
        EXPECT_EQ(loads, step.expected) << step.what;
    }
}

// The standard loader keeps the pictures it made: a file written anew under the same path
// (a downloaded avatar replaced) gives its new picture, each diameter its own, and a file
// that is gone gives none.
TEST_F(VideoRenderPartsTest, RoundPicturesFollowTheirFileAndLook) {
    // wxWidgets starts with only its BMP handler, and this test writes and reads PNG.
    wxInitAllImageHandlers();
    const wxString path = wxString::FromUTF8(Veltrano::Test::MakeTempDir("round") + "/avatar.png");
    const auto write = [&](const wxColour& colour) {
        wxImage image(32, 32);
        image.SetRGB(wxRect(0, 0, 32, 32), colour.Red(), colour.Green(), colour.Blue());
        ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    };
    const wxColour background(0x20, 0x20, 0x20);
    const auto centre = [&](int diameter) {
        const wxBitmap picture = VideoRenderAvatar::LoadRound(path, diameter, background);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; hence the
        // explicit return for a missing picture.
        EXPECT_TRUE(picture.IsOk());
        if (!picture.IsOk()) return wxColour();
        EXPECT_EQ(picture.GetWidth(), diameter);
        const wxImage image = picture.ConvertToImage();
        return PixelOf(image, diameter / 2, diameter / 2);
    };
    write(*wxRED);
    EXPECT_TRUE(Near(centre(40), *wxRED));
    EXPECT_TRUE(Near(centre(40), *wxRED));  // kept
    write(*wxBLUE);  // same size and path, written anew
    // A picture kept by path and diameter alone would still be red here.
    EXPECT_TRUE(Near(centre(40), *wxBLUE));
    EXPECT_TRUE(Near(centre(24), *wxBLUE));
    // Diameter 40 was already made for this path, so the kept picture must not be handed out once
    // the file is gone.
    ASSERT_TRUE(wxRemoveFile(path));
    EXPECT_FALSE(VideoRenderAvatar::LoadRound(path, 40, background).IsOk());
}

// A web avatar's round picture is made once for the picture the avatar cache gives: asked again
// it is the same, a picture the cache replaces (a new download) gives its own, and so does each
// diameter; a picture the cache lacks gives none.
TEST_F(VideoRenderPartsTest, RoundWebPicturesFollowTheCachesPicture) {
    const auto solid = [](const wxColour& colour) {
        wxImage image(32, 32);
        image.SetRGB(wxRect(0, 0, 32, 32), colour.Red(), colour.Green(), colour.Blue());
        return wxBitmap(image);
    };
    std::map<std::string, wxBitmap> cache;
    VideoRenderAvatar::SetWebPictureSource([&cache](const std::string& url) {
        const auto it = cache.find(url);
        return it == cache.end() ? wxNullBitmap : it->second;
    });
    const wxString url = "https://avatars.example/round-a.png";
    const wxColour background(0x20, 0x20, 0x20);
    const auto centre = [&](const wxBitmap& picture) {
        if (!picture.IsOk()) return wxColour();
        const wxImage image = picture.ConvertToImage();
        return PixelOf(image, picture.GetWidth() / 2, picture.GetHeight() / 2);
    };
    // The miss must not be remembered: the same address has to succeed as soon as the cache holds
    // a picture.
    EXPECT_FALSE(VideoRenderAvatar::LoadRound(url, 40, background).IsOk());
    cache[url.utf8_string()] = solid(*wxRED);
    const wxBitmap first = VideoRenderAvatar::LoadRound(url, 40, background);
    EXPECT_TRUE(Near(centre(first), *wxRED));
    // IsSameAs compares the shared bitmap data, not the pixels, so it tells a kept picture from an
    // equal one made again.
    EXPECT_TRUE(VideoRenderAvatar::LoadRound(url, 40, background).IsSameAs(first)) << "made again";
    // Forgotten after a meeting: made anew, from the same picture.
    VideoRenderAvatar::ForgetWebRounds();
    const wxBitmap again = VideoRenderAvatar::LoadRound(url, 40, background);
    EXPECT_FALSE(again.IsSameAs(first));
    EXPECT_TRUE(Near(centre(again), *wxRED));
    cache[url.utf8_string()] = solid(*wxBLUE);
    EXPECT_TRUE(Near(centre(VideoRenderAvatar::LoadRound(url, 40, background)), *wxBLUE));
    const wxBitmap small = VideoRenderAvatar::LoadRound(url, 24, background);
    EXPECT_EQ(small.GetWidth(), 24);
    EXPECT_TRUE(Near(centre(small), *wxBLUE));
    // The source refers to the local cache and would otherwise outlive it.
    VideoRenderAvatar::SetWebPictureSource(nullptr);
}

TEST_F(VideoRenderPartsTest, AvatarPaintsTheRoundPictureCentredOnItsBackground) {
    auto* avatar = new VideoRenderAvatar();
    ASSERT_TRUE(avatar->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(200, 150)));
    avatar->SetBackgroundColour(wxColour(0x44, 0x44, 0x44));
    // Diameter, background and loader are all set before the picture is named, so it is made with
    // the final look.
    avatar->SetDiam(40);
    avatar->SetLoader([](const wxString&, int d, const wxColour& bg) {
        // A red disc on the background, as the real loader cuts pictures.
        wxImage image(d, d);
        for (int y = 0; y < d; ++y) {
            for (int x = 0; x < d; ++x) {
                const double dx = x + 0.5 - d / 2.0;
                const double dy = y + 0.5 - d / 2.0;
                // With d = 40, pixel (0, 0) gives 19.5² + 19.5² = 760.5, above 400, so corners
                // take the background; pixel (20, 20) gives 0.5 and is red.
                const bool inside = dx * dx + dy * dy <= d * d / 4.0;
                image.SetRGB(x, y, inside ? 255 : bg.Red(), inside ? 0 : bg.Green(), inside ? 0 : bg.Blue());
            }
        }
        return wxBitmap(image);
    });
    avatar->SetDefaultAvatar("any.png");
    ShowFrame();
    // The last screenshot comes back even on a timeout, so the checks below decide the result. In
    // a 200 by 150 window the 40 px square starts at (80, 55), which makes (81, 56) a corner pixel
    // outside the disc.
    const wxImage shot = PumpUntilScreen(avatar, [](const wxImage& image) { return PixelOf(image, 100, 75) == *wxRED; });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(PixelOf(shot, 100, 75), *wxRED);
    EXPECT_TRUE(Near(PixelOf(shot, 81, 56), wxColour(0x44, 0x44, 0x44)));  // corner of the square
    EXPECT_TRUE(Near(PixelOf(shot, 5, 5), wxColour(0x44, 0x44, 0x44)));
}
