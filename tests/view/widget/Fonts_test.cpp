// The interface's font faces ("Microsoft YaHei", "Arial") are not installed; the alias
// file in res/ maps them to installed fonts, for the program (LoadFontAliases) and for
// the tests (FONTCONFIG_FILE).
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <wx/dcmemory.h>
#include <wx/fontutil.h>
#include <wx/filename.h>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "view/widget/Style.h"

namespace {

using Veltrano::VTStyle;

std::string MatchedFamily(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string name;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
        name = reinterpret_cast<const char*>(value);
    }
    if (match) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return name;
}

// The face Pango draws the text with, and how many characters it found no glyph for.
std::string DrawnFamily(const wxFont& font, const wxString& text, int* unknown = nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
    pango_layout_set_text(layout, text.utf8_str(), -1);
    if (unknown) {
        *unknown = pango_layout_get_unknown_glyphs_count(layout);
    }
    std::string family;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (line && line->runs) {
        PangoFontDescription* used =
            pango_font_describe(static_cast<PangoLayoutRun*>(line->runs->data)->item->analysis.font);
        family = pango_font_description_get_family(used);
        pango_font_description_free(used);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return family;
}

TEST(FontAliases, TestEnvironmentMapsTheInterfaceFaces) {
    ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr);
    EXPECT_EQ(MatchedFamily("Microsoft YaHei"), "Noto Sans CJK SC");
    EXPECT_EQ(MatchedFamily("Arial"), "Liberation Sans");
}

TEST(FontAliases, ProgramLoadsTheAliasFileAtStartUp) {
    // Start from the system's configuration alone, as a program started without the
    // test environment has it.
    Veltrano::Test::ScopedEnv env;
    env.Set("FONTCONFIG_FILE", "/etc/fonts/fonts.conf");
    FcConfig* system = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoad(system, reinterpret_cast<const FcChar8*>("/etc/fonts/fonts.conf"), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(system));
    ASSERT_TRUE(FcConfigSetCurrent(system));
    FcConfigDestroy(system);
    ASSERT_NE(MatchedFamily("Microsoft YaHei"), "Noto Sans CJK SC") << "nothing to prove";

    {
        Veltrano::Test::LogCapture log;
        EXPECT_FALSE(Veltrano::LoadFontAliases("/nonexistent/folder"));
        EXPECT_TRUE(log.Contains("fonts.conf", wxLOG_Warning));
    }
    EXPECT_TRUE(Veltrano::LoadFontAliases());  // the working directory holds res/
    EXPECT_EQ(MatchedFamily("Microsoft YaHei"), "Noto Sans CJK SC");
    EXPECT_EQ(MatchedFamily("Arial"), "Liberation Sans");
    if (Veltrano::Test::HasDisplay()) {
        // What the windows draw with, when the aliases are loaded before the first text.
        EXPECT_EQ(DrawnFamily(VTStyle::font_default, wxString::FromUTF8("会议")), "Noto Sans CJK SC");
    }
}

TEST(FontAliases, ChineseLabelIsDrawnWithTheAliasedFont) {
    if (!Veltrano::Test::HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const wxString label = wxString::FromUTF8("加入会议");
    const wxFont& font = VTStyle::font_largest;

    // Pango finds a glyph for every character (no boxes) in the aliased face.
    int unknown = -1;
    EXPECT_EQ(DrawnFamily(font, label, &unknown), "Noto Sans CJK SC");
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(DrawnFamily(VTStyle::number_font_large, "0123"), "Liberation Sans");

    // Drawn on a bitmap, the label leaves ink inside its box and none outside.
    wxBitmap bitmap(400, 100, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    const wxSize extent = dc.GetTextExtent(label);
    dc.DrawText(label, 20, 20);
    dc.SelectObject(wxNullBitmap);
    EXPECT_GT(extent.x, 4 * 22);  // four full-width characters at 22 points
    const wxImage image = bitmap.ConvertToImage();
    int inside = 0, outside = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool ink = image.GetRed(x, y) < 128;
            const bool inBox = x >= 20 && x < 20 + extent.x && y >= 20 && y < 20 + extent.y;
            (inBox ? inside : outside) += ink;
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

}  // namespace
