/*
 * Checks how the two static style tables and the picture loader follow the display's size and
 * resolution. A screen scale comes from the display's area and a font scale also takes in its dpi;
 * sizes, fonts and bitmaps are then derived from these, mostly by truncation. Tests pass in
 * made-up displays or scales to get fixed numbers, and a few read the live display instead. The
 * tables are shared by the whole process, so the tests that rescale them use a fixture that
 * restores the 1920x1080 values. The last test covers applying CSS text to a GTK widget.
 */
#include "view/widget/Style.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/image.h>

#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using Veltrano::FontPointSize;
using Veltrano::FontScaleFor;
using Veltrano::ScreenScaleFor;
using Veltrano::VTStyle;
using Veltrano::Fenwyr::Style;

namespace {

// Puts both tables back to the 1920x1080 values whatever a test did.
class StyleTables : public ::testing::Test {
protected:
    // Runs even when a test stops at a fatal failure, so a scaled table cannot leak into a later
    // test in the same process.
    void TearDown() override {
        VTStyle::InitFor(wxSize(1920, 1080), wxSize(96, 96));
        Style::InitFor(1.0);
    }
};

// The screen scale is the square root of the area relative to 1920x1080: for 1366x768 that is
// sqrt(1049088 / 2073600) = 0.711285. The font scale multiplies this by 96 / dpi, so 3840x2160 at
// 192 dpi gives 2.0 * 96 / 192 = 1.0.
TEST(StyleScale, ScreenAndFontScaleOfDisplays) {
    struct Case {
        wxSize display;
        wxSize ppi;
        double screen;
        double font;
        bool warns;
    };
    const Case cases[] = {
        {{1920, 1080}, {96, 96}, 1.0, 1.0, false},
        {{3840, 2160}, {96, 96}, 2.0, 2.0, false},
        {{1280, 720}, {96, 96}, 2.0 / 3.0, 2.0 / 3.0, false},
        {{1366, 768}, {96, 96}, 0.711285, 0.711285, false},
        {{3840, 2160}, {192, 192}, 2.0, 1.0, false},
        {{1920, 1080}, {192, 192}, 1.0, 0.5, false},
        // Area, not width: a 4:3 display of the same area as 1920x1080 gets 1.0.
        {{1663, 1247}, {96, 96}, 1.0, 1.0, false},
        // Displays that report nothing usable: scale 1.0, font scale follows it.
        {{0, 0}, {96, 96}, 1.0, 1.0, true},
        {{1920, 0}, {96, 96}, 1.0, 1.0, true},
        {{1920, 1080}, {0, 0}, 1.0, 1.0, true},
        {{3840, 2160}, {0, 96}, 2.0, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << "@" << c.ppi.x << "x" << c.ppi.y);
        // A new capture for each case, so a warning counts only against the display that caused
        // it.
        Veltrano::Test::LogCapture log;
        const double screen = ScreenScaleFor(c.display);
        const double font = FontScaleFor(c.display, c.ppi);
        // The tolerance allows for expected values written with six digits and for the 4:3
        // display, whose area is only nearly that of 1920x1080.
        EXPECT_NEAR(screen, c.screen, 1e-4);
        EXPECT_NEAR(font, c.font, 1e-4);
        EXPECT_TRUE(std::isfinite(screen) && std::isfinite(font));
        bool warned = false;
        for (const auto& line : log.Lines()) {
            warned = warned || line.level == wxLOG_Warning;
        }
        EXPECT_EQ(warned, c.warns);
    }
    // Every picture asks for the scale: the same bad report is logged only once.
    Veltrano::Test::LogCapture log;
    EXPECT_DOUBLE_EQ(Veltrano::FontScaleFor({0, 0}, {0, 0}), 1.0);
    // The number of lines after the first bad report is the baseline; the repeated calls below
    // must not add to it.
    const size_t first = log.Lines().size();
    EXPECT_GE(first, 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(Veltrano::FontScaleFor({0, 0}, {0, 0}), 1.0);
        EXPECT_DOUBLE_EQ(ScreenScaleFor({0, 0}), 1.0);
    }
    EXPECT_EQ(log.Lines().size(), first) << log.All();
}

TEST(StyleScale, FontPointSizeTruncatesPixelsThenTakesThreeQuarters) {
    EXPECT_EQ(FontPointSize(25, 1.0), 18);  // 18.75 rounds down
    // Two steps: 14 * 2.0 gives 28 px, and three quarters of that is 21 points.
    EXPECT_EQ(FontPointSize(14, 2.0), 21);
    EXPECT_EQ(FontPointSize(30, 2.0), 45);
    EXPECT_EQ(FontPointSize(14, 0.711285), 6);  // 9.96 px -> 9 -> 6
    // Truncation goes toward zero for negative values too: -10.67 becomes -10, where rounding down
    // would give -11.
    EXPECT_EQ(Veltrano::ScaleInt(-16, 2.0 / 3.0), -10);
    EXPECT_EQ(Veltrano::ScaleInt(20, 0.711285), 14);
}

TEST_F(StyleTables, VTStyleFollowsDisplaySizeAndResolution) {
    // Paddings and avatars are truncated to whole pixels while radii keep their fraction: at
    // 0.711285 a padding of 20 becomes 14, but a radius of 6.0 becomes 4.26771. Fonts lose
    // fractions twice: 30 px becomes 21.34, then 21, then 15.75 and finally 15 points.
    struct Case {
        wxSize display;
        wxSize ppi;
        int paddingDefault;
        int paddingAlmostNone;
        double radiusDefault;
        double radiusBig;
        int avatarBig;
        int fontDefault;
        int fontLarge;
        int fontLargest;
        int fontSmallest;
    };
    const Case cases[] = {
        {{1920, 1080}, {96, 96}, 20, 5, 6.0, 10.4, 80, 10, 13, 22, 7},
        {{3840, 2160}, {96, 96}, 40, 10, 12.0, 20.8, 160, 21, 27, 45, 15},
        {{3840, 2160}, {192, 192}, 40, 10, 12.0, 20.8, 160, 10, 13, 22, 7},
        {{1366, 768}, {96, 96}, 14, 3, 4.26771, 7.39736, 56, 6, 9, 15, 5},
        {{1280, 720}, {96, 96}, 13, 3, 4.0, 6.93333, 53, 6, 9, 15, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << "@" << c.ppi.x);
        // Overwrites the whole table in place, so no case may depend on the values left by the one
        // before it.
        VTStyle::InitFor(c.display, c.ppi);
        EXPECT_EQ(VTStyle::padding_default, c.paddingDefault);
        EXPECT_EQ(VTStyle::padding_almost_none, c.paddingAlmostNone);
        EXPECT_NEAR(VTStyle::radius_default, c.radiusDefault, 1e-4);
        EXPECT_NEAR(VTStyle::radius_big, c.radiusBig, 1e-4);
        EXPECT_EQ(VTStyle::avatar_big_size, c.avatarBig);
        EXPECT_EQ(VTStyle::font_default.GetPointSize(), c.fontDefault);
        EXPECT_EQ(VTStyle::font_large.GetPointSize(), c.fontLarge);
        EXPECT_EQ(VTStyle::font_largest.GetPointSize(), c.fontLargest);
        EXPECT_EQ(VTStyle::font_largest_medium.GetPointSize(), c.fontLargest);
        EXPECT_EQ(VTStyle::font_smallest.GetPointSize(), c.fontSmallest);
    }
}

TEST_F(StyleTables, VTStyleInitWorksFromDesignValuesAndKeepsFixedMembers) {
    VTStyle::InitFor(wxSize(3840, 2160), wxSize(96, 96));
    VTStyle::InitFor(wxSize(3840, 2160), wxSize(96, 96));  // not 4x
    // Twice the design value of 360. Had the second call started from the already scaled table,
    // this would be 1440.
    EXPECT_EQ(VTStyle::tooltip_large_width, 720);
    EXPECT_EQ(VTStyle::list_item_height, 106);
    EXPECT_EQ(VTStyle::avatar_size, 80);
    EXPECT_DOUBLE_EQ(VTStyle::radius_small, 8.6);
    // Never rescaled.
    EXPECT_EQ(VTStyle::show_effect_timeout, 200);
    EXPECT_EQ(VTStyle::tooltip_default_timeout, 5000);
    // Stays at 15 points even though the scale is 2.0 here, unlike the fonts that follow the
    // display.
    EXPECT_EQ(VTStyle::number_font_large_medium.GetPointSize(), 15);
    EXPECT_FLOAT_EQ(VTStyle::alpha_middle, 0.5f);
    EXPECT_EQ(VTStyle::color_master, wxColour(0xFF, 0x6B, 0x00));

    VTStyle::InitFor(wxSize(1920, 1080), wxSize(96, 96));
    // Scaling back down must restore the design value exactly, with nothing lost on the way
    // through the larger scale.
    EXPECT_EQ(VTStyle::tooltip_large_width, 360);
    EXPECT_EQ(VTStyle::padding_server_menu, 24);
    EXPECT_EQ(VTStyle::margin_largest, 60);
    EXPECT_EQ(VTStyle::number_font_large.GetPointSize(), 13);
    EXPECT_EQ(VTStyle::font_popup_tip.GetPointSize(), 18);
    EXPECT_EQ(VTStyle::font_more.GetPointSize(), 18);
}

TEST_F(StyleTables, FontsCarryTheirFaceAndWeight) {
    VTStyle::InitFor(wxSize(3840, 2160), wxSize(96, 96));
    struct Case {
        // Points at the static member itself, so the checks see the fonts as rebuilt by the
        // InitFor call above.
        const wxFont* font;
        const char* face;
        int weight;
    };
    const Case cases[] = {
        {&VTStyle::font_default, "Microsoft YaHei", 400},
        {&VTStyle::font_largest, "Microsoft YaHei", 400},
        {&VTStyle::font_largest_medium, "Microsoft YaHei", 500},
        {&VTStyle::number_font_default, "Arial", 400},
        {&VTStyle::number_font_large, "Arial", 400},
        {&VTStyle::number_font_large_medium, "Arial", 400},
    };
    // Weight 400 is normal and 500 medium. Of the fonts listed, only font_largest_medium is
    // expected at 500; number_font_large_medium has normal weight despite its name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ASSERT_TRUE(c.font->IsOk());
        EXPECT_EQ(c.font->GetFaceName(), wxString(c.face));
        EXPECT_EQ(c.font->GetNumericWeight(), c.weight);
        EXPECT_EQ(c.font->GetStyle(), wxFONTSTYLE_NORMAL);
        EXPECT_FALSE(c.font->GetUnderlined());
    }
}

TEST_F(StyleTables, StyleScalesIntsPointsAndSizesByTruncation) {
    // At two thirds the inputs do not divide evenly, which shows the truncation: 392 becomes
    // 261.33 and then 261, 1600 becomes 1066.67 and then 1066, and -16 becomes -10.67 and then
    // -10.
    struct Case {
        double scale;
        int toolboxWidth;
        int buttonSpace;
        wxPoint flatBox;
        wxSize messageBox;
    };
    const Case cases[] = {
        {1.0, 392, -16, {1600, 50}, {680, 332}},
        {2.0, 784, -32, {3200, 100}, {1360, 664}},
        {2.0 / 3.0, 261, -10, {1066, 33}, {453, 221}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Style::InitFor(c.scale);
        EXPECT_EQ(Style::TOOLBOX_WIDTH, c.toolboxWidth);
        EXPECT_EQ(Style::HOME_MEETING_BTN_SPACE, c.buttonSpace);
        EXPECT_EQ(Style::FLAT_VIDEO_BOX_POS, c.flatBox);
        EXPECT_EQ(Style::MESSAGE_BOX_SIZE, c.messageBox);
        // Zero design values stay zero.
        EXPECT_EQ(Style::FLAT_VIDEO_BTN_POS.y, 0);
        EXPECT_EQ(Style::LEFT_MENU_POSITION.x, 0);
        EXPECT_EQ(Style::LEFT_COMMENT_POSITION.x, 0);
        EXPECT_EQ(Style::HOME_NAVIGATOR_RIGHT_POS_TOP, 0);
        // Checked inside the loop because this radius keeps 10.4 at each scale, whereas the radii
        // of VTStyle grow with the display.
        EXPECT_DOUBLE_EQ(Style::TOOLBOX_RADIUS, 10.4);
    }
    // The loop ends at two thirds, so the table has to be put back before design values are
    // compared.
    Style::InitFor(1.0);
    // A sample of every group at the design size.
    EXPECT_EQ(Style::SLIDE_VIDEO_RENDERER_SIZE, wxSize(192, 108));
    EXPECT_EQ(Style::VIDEO_GALLERY_PAGEDOWN2_POSITION, wxPoint(1840, 1034));
    EXPECT_EQ(Style::COMMENT_EXIT_BOX_POS_RIGHT, wxPoint(1614, 852));
    EXPECT_EQ(Style::PARTICIPANT_ITME_PADDING_AVATAR, 12);
    EXPECT_EQ(Style::TOOLBOX_SETTING_SPEAKER_DETECT_SIZE, wxSize(84, 30));
    EXPECT_EQ(Style::HOME_JOIN_DIAL_HEIGHT, 660);
    EXPECT_EQ(Style::TOAST_BOTTOM_MARGIN, 186);
    EXPECT_EQ(Style::MEETING_OPTIONS_POS, wxPoint(65, 798));
}

TEST(StyleColours, StoredWithRedInTheLowByte) {
    // GetRGB returns blue in the high byte and red in the low one: 0x0363E7 means red E7, green
    // 63, blue 03. A constant typed in the usual red-first order would come out with red and blue
    // swapped.
    EXPECT_EQ(Style::BTN_BG_PRESS.GetRGB(), 0x0363E7u);
    EXPECT_EQ(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND, wxColour(0xFC, 0xF9, 0xFA));
    EXPECT_EQ(Style::BTN_BG_DISBALE, wxColour(0xFA, 0xC0, 0xA2));
    EXPECT_EQ(VTStyle::color_sky.GetRGB(), 0xDD6D22u);
    EXPECT_EQ(VTStyle::color_info, wxColour(0x2A, 0xDE, 0x1B));
    // The fourth value is alpha: 127 of 255 is about half transparent.
    EXPECT_EQ(VTStyle::color_border, wxColour(136, 136, 136, 127));
    EXPECT_EQ(VTStyle::color_shade.Alpha(), 127);
    EXPECT_EQ(VTStyle::color_highlight, *wxGREEN);
    EXPECT_EQ(VTStyle::color_black, *wxBLACK);
    // The text colours repeat palette entries; this and the next three checks keep each pair equal
    // when one of them is changed.
    EXPECT_EQ(VTStyle::text_primary, VTStyle::color_white);
    EXPECT_EQ(VTStyle::text_disable, VTStyle::color_deep);
    EXPECT_EQ(VTStyle::text_placeholder, VTStyle::color_active);
    EXPECT_EQ(VTStyle::text_info, VTStyle::color_info);
}

TEST_F(StyleTables, InitReadsTheLiveDisplay) {
    if (!Veltrano::Test::HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // The test display is 1920x1080 at 96 dpi: every member keeps its design value.
    const wxSize display = wxGetDisplaySize();
    const wxSize ppi = wxGetDisplayPPI();
    VTStyle::Init();
    Style::Init();
    // Expected values are computed from the display just read, so these checks hold whatever its
    // size; the fixed numbers further down apply to one known display only.
    EXPECT_DOUBLE_EQ(Veltrano::CalcScreenScale(), ScreenScaleFor(display));
    EXPECT_DOUBLE_EQ(Veltrano::CalcFontScale(), FontScaleFor(display, ppi));
    EXPECT_EQ(VTStyle::padding_default, Veltrano::ScaleInt(20, ScreenScaleFor(display)));
    EXPECT_EQ(Style::TOOLBOX_WIDTH, Veltrano::ScaleInt(392, ScreenScaleFor(display)));
    EXPECT_EQ(VTStyle::font_default.GetPointSize(), FontPointSize(14, FontScaleFor(display, ppi)));
    if (display == wxSize(1920, 1080) && ppi == wxSize(96, 96)) {
        EXPECT_EQ(VTStyle::padding_default, 20);
        EXPECT_EQ(VTStyle::font_default.GetPointSize(), 10);
    }
}

class LoadScaledBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Veltrano::Test::HasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        wxInitAllImageHandlers();
        m_path = Veltrano::Test::MakeTempDir("bmp") + "/picture.png";
        // Plays the part of a picture stored at twice its design size: drawn at scale 1.0 it
        // measures 50 x 30.
        wxImage image(100, 60);
        image.SetRGB(wxRect(0, 0, 100, 60), 0xFF, 0x6B, 0x00);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a file
        // that was never written.
        ASSERT_TRUE(image.SaveFile(m_path, wxBITMAP_TYPE_PNG));
    }
    std::string m_path;
};

TEST_F(LoadScaledBitmapTest, ScalesToHalfTheFileSizeTimesTheScreenScale) {
    struct Case {
        double scale;
        wxSize expected;
    };
    // At two thirds the width is 100 * 0.5 * 0.667 = 33.3, cut to 33. At 0.001 both sides would
    // truncate to 0, so the loader must raise them to 1 to return a usable bitmap.
    const Case cases[] = {{1.0, {50, 30}}, {2.0, {100, 60}}, {2.0 / 3.0, {33, 20}}, {0.001, {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const wxBitmap bitmap = Veltrano::LoadScaledBitmapAt(m_path, c.scale);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), c.expected);
        // The bitmap is already in screen pixels; another scale factor would make the toolkit
        // resize it a second time.
        EXPECT_DOUBLE_EQ(bitmap.GetScaleFactor(), 1.0);
    }
    const wxImage pixels = Veltrano::LoadScaledBitmapAt(m_path, 1.0).ConvertToImage();
    EXPECT_EQ(pixels.GetRed(25, 15), 0xFF);
    EXPECT_EQ(pixels.GetGreen(25, 15), 0x6B);
}

// Pictures are kept after their first reading: a file written anew is read again, and a large
// picture (not kept) comes whole every time.
TEST_F(LoadScaledBitmapTest, AFileWrittenAnewIsReadAgain) {
    const auto colourAt = [](const wxBitmap& bitmap) {
        const wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(1, 1), image.GetGreen(1, 1), image.GetBlue(1, 1));
    };
    EXPECT_EQ(colourAt(Veltrano::LoadScaledBitmapAt(m_path, 1.0)), wxColour(0xFF, 0x6B, 0x00));
    // The second load of an unchanged file must give the same picture whether it is read or taken
    // from memory.
    EXPECT_EQ(colourAt(Veltrano::LoadScaledBitmapAt(m_path, 1.0)), wxColour(0xFF, 0x6B, 0x00));
    // Another size as well: a rewrite within the file system's clock tick keeps the change time.
    wxImage blue(120, 60);
    blue.SetRGB(wxRect(0, 0, 120, 60), 0x00, 0x00, 0xFF);
    ASSERT_TRUE(blue.SaveFile(m_path, wxBITMAP_TYPE_PNG));
    const wxBitmap again = Veltrano::LoadScaledBitmapAt(m_path, 1.0);
    // Half of 120 x 60. A stale picture would still measure 50 x 30, so the size gives it away as
    // well as the colour.
    EXPECT_EQ(again.GetSize(), wxSize(60, 30));
    EXPECT_EQ(colourAt(again), wxColour(0x00, 0x00, 0xFF));

    wxImage large(1200, 800);
    large.SetRGB(wxRect(0, 0, 1200, 800), 0x10, 0x80, 0x20);
    ASSERT_TRUE(large.SaveFile(m_path, wxBITMAP_TYPE_PNG));
    // Loaded twice because a picture that is not kept takes the reading path both times, and the
    // second result must be as complete as the first.
    for (int i = 0; i < 2; ++i) {
        const wxBitmap bitmap = Veltrano::LoadScaledBitmapAt(m_path, 1.0);
        EXPECT_EQ(bitmap.GetSize(), wxSize(600, 400));
        EXPECT_EQ(colourAt(bitmap), wxColour(0x10, 0x80, 0x20));
    }
}

TEST_F(LoadScaledBitmapTest, LiveDisplayAndMissingFile) {
    const double scale = Veltrano::CalcScreenScale();
    const wxBitmap bitmap = Veltrano::LoadScaledBitmap(m_path);
    ASSERT_TRUE(bitmap.IsOk());
    // Uses the live scale, so the expectation fits any display; the casts truncate just as the
    // loader does.
    EXPECT_EQ(bitmap.GetSize(), wxSize(int(scale * 0.5 * 100), int(scale * 0.5 * 60)));

    Veltrano::Test::LogCapture log;
    EXPECT_FALSE(Veltrano::LoadScaledBitmap(m_path + ".missing").IsOk());
    EXPECT_FALSE(Veltrano::LoadScaledBitmap("res/no/such/picture.png").IsOk());
    // A missing file gives an invalid bitmap and no log line, so callers learn of it only by
    // checking IsOk.
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

TEST(SetCSS, AppliesParsedTextAndIgnoresBrokenText) {
    if (!Veltrano::Test::HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    auto colourOf = [](GtkWidget* widget) {
        GdkRGBA rgba;
        gtk_style_context_get_color(gtk_widget_get_style_context(widget), GTK_STATE_FLAG_NORMAL, &rgba);
        return rgba;
    };
    GtkWidget* good = gtk_label_new("x");
    GtkWidget* bad = gtk_label_new("x");
    // A new GTK widget starts with a floating reference. Sinking it makes the test the owner, and
    // the unref calls at the end then release the labels.
    g_object_ref_sink(good);
    g_object_ref_sink(bad);
    // Taken before any CSS is applied, since the default text colour depends on the theme and
    // cannot be written as a constant.
    const GdkRGBA before = colourOf(bad);

    Veltrano::SetCSS(good, "label { color: #00ff00; }");
    const GdkRGBA green = colourOf(good);
    // GDK stores channels as fractions from 0 to 1, so ff becomes exactly 1.0 and 00 exactly 0.0.
    EXPECT_DOUBLE_EQ(green.green, 1.0);
    EXPECT_DOUBLE_EQ(green.red, 0.0);

    // The valid rule inside a text that does not parse must not reach the widget.
    Veltrano::SetCSS(bad, "label { color: #00ff00; } label { color: ");
    const GdkRGBA after = colourOf(bad);
    EXPECT_TRUE(gdk_rgba_equal(&before, &after));

    Veltrano::SetCSS(nullptr, "label { color: red; }");  // nothing to style, no crash
    g_object_unref(good);
    g_object_unref(bad);
}

}  // namespace
