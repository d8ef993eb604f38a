/*
 * Computes the display's scales and turns the design values of the style tables into the sizes and
 * fonts the interface uses. The static members start with their design values; the two Init
 * methods then overwrite the scaled ones from the same macro tables that defined them. Pictures go
 * through LoadScaledBitmapAt, which applies the screen scale and keeps small results for reuse on
 * the GUI thread. SetCSS and LoadFontAliases stand apart: one styles a single widget, the other
 * replaces fontconfig's current configuration and so has to run before fonts are looked up.
 */
#include "view/widget/Style.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "service/GErrorHolder.h"
#include "util/Log.h"
#include "util/QuietImage.h"
#include "view/widget/KeptPictures.h"

namespace Veltrano {

namespace {

constexpr double kDesignArea = 1920.0 * 1080.0;  // 2073600
constexpr double kDesignPpiArea = 96.0 * 96.0;   // 9216

// Colours are written as #RRGGBB here and stored the toolkit's way (red in the low byte).
wxColour Rgb(unsigned long rrggbb) {
    // For 0xE76303 the shifts give red 0xE7, green 0x63 and blue 0x03.
    return wxColour(static_cast<unsigned char>((rrggbb >> 16) & 0xFF), static_cast<unsigned char>((rrggbb >> 8) & 0xFF),
                    static_cast<unsigned char>(rrggbb & 0xFF));
}

wxFont MakeFont(int pointSize, int weight, const char* face) {
    // The tables give weights as plain numbers, which match the values of wxFontWeight: 400 is
    // normal and 500 is medium.
    return wxFont(pointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, static_cast<wxFontWeight>(weight), false,
                  wxString::FromUTF8(face), wxFONTENCODING_DEFAULT);
}

// Views ask for the scale with every picture they load: a display that reports
// nothing usable is logged once per reported value, not once per picture.
bool FirstReport(const wxSize& reported, wxSize& last) {
    // One lock serves both callers, while each passes its own remembered value. Only the latest
    // value is remembered, so a size that comes back after a different one is logged again.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported == last) {
        return false;
    }
    last = reported;
    return true;
}

}  // namespace

double ScreenScaleFor(const wxSize& display) {
    // The product is taken in 64 bits because two large sides could overflow an int. Each side is
    // also tested by itself, as two negative sides would give a positive area.
    const int64_t area = static_cast<int64_t>(display.GetWidth()) * display.GetHeight();
    if (display.GetWidth() <= 0 || display.GetHeight() <= 0 || area > INT32_MAX) {
        // No display reports this starting value, so the first unusable report is logged even when
        // it is 0x0.
        static wxSize lastReported(INT_MIN, INT_MIN);
        if (FirstReport(display, lastReported)) {
            VLOG_WARNING("Display reports a size of %dx%d; using screen scale 1.0", display.GetWidth(),
                         display.GetHeight());
        }
        return 1.0;
    }
    // A 3840x2160 display has four times the design area and gives 2.0; 1920x1080 gives exactly
    // 1.0.
    return std::sqrt(static_cast<double>(area) / kDesignArea);
}

double FontScaleFor(const wxSize& display, const wxSize& ppi) {
    const double scale = ScreenScaleFor(display);
    const int64_t ppiArea = static_cast<int64_t>(ppi.GetWidth()) * ppi.GetHeight();
    if (ppi.GetWidth() <= 0 || ppi.GetHeight() <= 0 || ppiArea > INT32_MAX) {
        static wxSize lastReported(INT_MIN, INT_MIN);
        if (FirstReport(ppi, lastReported)) {
            VLOG_WARNING("Display reports %dx%d dots per inch; font scale follows the screen scale", ppi.GetWidth(),
                         ppi.GetHeight());
        }
        // Amounts to assuming the design resolution of 96 dots per inch.
        return scale;
    }
    // Point sizes already grow with the display's resolution, so that growth is divided out. A
    // 3840x2160 display at 192 dots per inch has screen scale 2.0 and resolution factor 2.0, which
    // leaves a font scale of 1.0.
    return scale / std::sqrt(static_cast<double>(ppiArea) / kDesignPpiArea);
}

// The display is asked on each call, whereas the style tables keep the values of their last Init.
double CalcScreenScale() { return ScreenScaleFor(wxGetDisplaySize()); }

double CalcFontScale() { return FontScaleFor(wxGetDisplaySize(), wxGetDisplayPPI()); }

wxBitmap LoadScaledBitmapAt(const wxString& path, double screenScale) {
    const auto load = [&path, screenScale] {
        // A missing picture is not worth a message. Off the GUI thread the picture is read
        // quietly (util/QuietImage.h): a toolkit logging object there would leave the
        // toolkit's per-thread log state behind.
        wxImage image;
        if (wxIsMainThread()) {
            wxBitmap bitmap;
            {
                // The inner block ends the silence right after the file is read, so messages from
                // later steps are still logged.
                wxLogNull quiet;
                bitmap.LoadFile(path, wxBITMAP_TYPE_ANY);
            }
            if (bitmap.IsOk()) {
                image = bitmap.ConvertToImage();
            }
        } else {
            LoadImageQuietly(path.utf8_string(), wxBITMAP_TYPE_ANY, image);
        }
        if (!image.IsOk()) {
            return wxBitmap();
        }
        // A picture never shrinks to nothing: the toolkit refuses an empty image.
        const int width = std::max(1, static_cast<int>(screenScale * 0.5 * image.GetWidth()));
        // The conversion truncates: a side of 48 pixels becomes 24 at scale 1.0 and 36 at 1.5. A
        // side of 1 pixel would come to 0 and is held at 1.
        const int height = std::max(1, static_cast<int>(screenScale * 0.5 * image.GetHeight()));
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
        return wxBitmap(image, wxBITMAP_SCREEN_DEPTH, 1.0);
    };
    // Other threads load afresh each time. The kept pictures below are thus reached from the GUI
    // thread alone and need no lock here.
    if (!wxIsMainThread()) {
        return load();
    }
    // Icons are asked for again on every change of what they mark (a tile's microphone, host
    // and network marks, a button's state): they are read and scaled once. Large pictures
    // (backgrounds) are not kept: their windows hold them while they need them.
    static auto& kept = *new KeptPictures(128);  // never destroyed: outlives the toolkit's clean-up
    // The limit is on the scaled result, 65536 pixels: a picture of 256x256 is still kept, one of
    // 257x256 is not.
    constexpr int kMostKeptPixels = 256 * 256;
    wxBitmap large;
    // The scale is part of the key, so a picture made for one scale is not handed out for another.
    // It is written with six decimals, and scales that agree that far share an entry.
    const wxBitmap picture = kept.Get(path, std::to_string(screenScale), [&] {
        wxBitmap made = load();
        if (made.IsOk() && made.GetWidth() * made.GetHeight() > kMostKeptPixels) {
            // A large picture leaves the loader through this variable, while the null bitmap
            // returned in its place keeps it out of the store.
            large = made;
            return wxNullBitmap;
        }
        return made;
    });
    // The variable is set only when the loader ran and made a large picture; otherwise the answer
    // is what the store gave, which is invalid for an unreadable file.
    return large.IsOk() ? large : picture;
}

wxBitmap LoadScaledBitmap(const wxString& path) { return LoadScaledBitmapAt(path, CalcScreenScale()); }

void SetCSS(GtkWidget* widget, const std::string& css) {
    if (!widget) {
        return;
    }
    // Each accepted text adds one more provider, and nothing here removes those of earlier calls.
    // A provider added to a widget's own context styles that widget and not its children.
    GtkCssProvider* provider = gtk_css_provider_new();
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GErrorHolder error;
    if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, &error.error) && !error.error) {
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_USER);
    }
    // Drops the reference from creation. The style context holds its own when the provider was
    // added; otherwise this frees it.
    g_object_unref(provider);
}

bool LoadFontAliases(const wxString& baseDir) {
    // The first argument is taken as a directory even without a trailing separator; the file
    // sought is then res/fonts.conf below it.
    wxFileName file(baseDir.empty() ? wxGetCwd() : baseDir, wxString());
    file.AppendDir("res");
    file.SetFullName("fonts.conf");
    if (!file.FileExists()) {
        VLOG_WARNING("Font alias file %s is missing; using the system's font substitutes", file.GetFullPath());
        return false;
    }
    // A configuration of our own: the alias file pulls in the system's configuration.
    FcConfig* config = FcConfigCreate();
    const wxString fullPath = file.GetFullPath();
    const wxCharBuffer path = fullPath.fn_str();
    // The order matters: the file is parsed, the font list is built from it, and only then does
    // the configuration become the current one. The first failure ends the chain, so the
    // configuration in use before stays in force.
    if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.data()), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        VLOG_WARNING("Font alias file %s was not accepted; using the system's font substitutes", file.GetFullPath());
        // Creation itself may have failed, in which case there is nothing to release.
        if (config) {
            FcConfigDestroy(config);
        }
        return false;
    }
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    VLOG_INFO("Font aliases loaded from %s", file.GetFullPath());
    return true;
}

namespace Fenwyr {

// Each row of the table is expanded once as a definition here and once as an assignment in
// InitFor. I(BTN_SIZE, 24) becomes "int Style::BTN_SIZE = 24;" and later "BTN_SIZE = ScaleInt(24,
// s);", so a new row needs no further code.
#define VELTRANO_STYLE_DEF_INT(name, v) int Style::name = v;
#define VELTRANO_STYLE_DEF_POINT(name, x, y) wxPoint Style::name(x, y);
#define VELTRANO_STYLE_DEF_SIZE(name, w, h) wxSize Style::name(w, h);
VELTRANO_STYLE_METRICS(VELTRANO_STYLE_DEF_INT, VELTRANO_STYLE_DEF_POINT, VELTRANO_STYLE_DEF_SIZE)

double Style::TOOLBOX_RADIUS = 10.4;

wxColour Style::FONT_TIP_COLOR_1 = Rgb(0x4A4A4A);
wxColour Style::BACK_PRESS_COLOR_1 = Rgb(0xE2E2E2);
wxColour Style::BTN_BG_PRESS = Rgb(0xE76303);
wxColour Style::BTN_BG_DISBALE = Rgb(0xFAC0A2);
wxColour Style::BTN_MUTE_ALL_BG_PRESS = Rgb(0xE76303);
wxColour Style::OTA_PROGRESS_BG = Rgb(0xF4F4F4);
wxColour Style::OTA_PROGRESS = Rgb(0xFF6B00);
wxColour Style::OTA_PROGRESS_DESC = Rgb(0x888888);
wxColour Style::HOME_NAVIGATOR_RIGHT_BACKGROUND = Rgb(0xFCF9FA);

void Style::Init() { InitFor(CalcScreenScale()); }

// Values are computed from the table and not from the members' present contents, so a second call
// does not compound the first. At 1.5 a BTN_SIZE of 24 becomes 36, and at 0.5 the point (1702,
// 960) becomes (851, 480).
void Style::InitFor(double s) {
#define VELTRANO_STYLE_SCALE_INT(name, v) name = ScaleInt(v, s);
#define VELTRANO_STYLE_SCALE_POINT(name, x, y) name = ScalePoint(x, y, s);
#define VELTRANO_STYLE_SCALE_SIZE(name, w, h) name = ScaleSize(w, h, s);
    VELTRANO_STYLE_METRICS(VELTRANO_STYLE_SCALE_INT, VELTRANO_STYLE_SCALE_POINT, VELTRANO_STYLE_SCALE_SIZE)
}

}  // namespace Fenwyr

wxColour VTStyle::color_deep = Rgb(0x111111);
wxColour VTStyle::color_primary = Rgb(0x222222);
wxColour VTStyle::color_secondary = Rgb(0x333333);
wxColour VTStyle::color_third = Rgb(0x444444);
wxColour VTStyle::color_active = Rgb(0x666666);
wxColour VTStyle::color_light = Rgb(0x999999);
wxColour VTStyle::color_slight = Rgb(0xAAAAAA);
wxColour VTStyle::color_more_light = Rgb(0xDDDDDD);
wxColour VTStyle::color_white = Rgb(0xFFFFFF);
wxColour VTStyle::color_almost_white = Rgb(0xEEEEEE);
wxColour VTStyle::color_black = Rgb(0x000000);
wxColour VTStyle::color_master = Rgb(0xFF6B00);
wxColour VTStyle::color_info = Rgb(0x2ADE1B);
wxColour VTStyle::color_warning = Rgb(0xFF3F3F);
wxColour VTStyle::color_gray = Rgb(0x888888);
wxColour VTStyle::color_gray_2 = Rgb(0xE9E9E9);
wxColour VTStyle::color_white_2 = Rgb(0xF4F4F4);
wxColour VTStyle::color_background = Rgb(0xE6E6ED);
wxColour VTStyle::color_highlight = Rgb(0x00FF00);
wxColour VTStyle::color_sky = Rgb(0x226DDD);
// Built directly because Rgb makes opaque colours only.
wxColour VTStyle::color_border(136, 136, 136, 127);
wxColour VTStyle::color_shade(0, 0, 0, 127);
wxColour VTStyle::color_second_btn_bg = Rgb(0xF7F4F5);
wxColour VTStyle::color_danger_btn_fg = Rgb(0xFF3F3F);
wxColour VTStyle::color_active_tab_fg = Rgb(0xFF6B00);
wxColour VTStyle::color_tab_bg = Rgb(0x808285);
wxColour VTStyle::color_permit_fg = Rgb(0x4EE943);

// These are copies taken during static initialization, so the palette has to be defined above them
// in the same source file. The names do not run parallel: text_primary is the palette's white, not
// color_primary.
wxColour VTStyle::text_primary = VTStyle::color_white;
wxColour VTStyle::text_secondary = VTStyle::color_secondary;
wxColour VTStyle::text_disable = VTStyle::color_deep;
wxColour VTStyle::text_light = VTStyle::color_light;
wxColour VTStyle::text_placeholder = Rgb(0x666666);
wxColour VTStyle::text_warning = VTStyle::color_warning;
wxColour VTStyle::text_info = VTStyle::color_info;
wxColour VTStyle::text_black = VTStyle::color_black;
wxColour VTStyle::text_white = VTStyle::color_white;

// Uses the table's point column and ignores the pixel one. In each row the points equal
// FontPointSize(px, 1.0), for example 25 px and 18 pt, so a changed pixel size needs its points
// changed too.
#define VELTRANO_VTSTYLE_DEF_FONT(name, face, weight, px, pt) wxFont VTStyle::name = MakeFont(pt, weight, face);
VELTRANO_VTSTYLE_FONTS(VELTRANO_VTSTYLE_DEF_FONT)
wxFont VTStyle::number_font_large_medium = MakeFont(15, 400, "Arial");

// Sizes and avatars are whole pixels and share this macro; radii are doubles and keep their
// fractions.
#define VELTRANO_VTSTYLE_DEF_INT(name, v) int VTStyle::name = v;
#define VELTRANO_VTSTYLE_DEF_DOUBLE(name, v) double VTStyle::name = v;
VELTRANO_VTSTYLE_SIZES(VELTRANO_VTSTYLE_DEF_INT)
VELTRANO_VTSTYLE_AVATARS(VELTRANO_VTSTYLE_DEF_INT)
VELTRANO_VTSTYLE_RADII(VELTRANO_VTSTYLE_DEF_DOUBLE)

float VTStyle::alpha_little = 0.1f;
float VTStyle::alpha_slight = 0.2f;
float VTStyle::alpha_btn_disable = 0.4f;
float VTStyle::alpha_middle = 0.5f;
float VTStyle::alpha_much = 0.7f;
float VTStyle::alpha_most = 0.9f;
float VTStyle::alpha_most_more = 0.95f;

int VTStyle::show_effect_timeout = 200;
int VTStyle::tooltip_default_timeout = 5000;

void VTStyle::Init() { InitFor(wxGetDisplaySize(), wxGetDisplayPPI()); }

void VTStyle::InitFor(const wxSize& display, const wxSize& ppi) {
    // FontScaleFor computes the same scale again further down; an unusable display size is still
    // logged once, because FirstReport remembers it.
    const double s = ScreenScaleFor(display);
#define VELTRANO_VTSTYLE_SCALE_INT(name, v) name = ScaleInt(v, s);
// Nothing is truncated here: at 1.5 a radius of 10.4 becomes 15.6, while an int padding of 15
// becomes 22.
#define VELTRANO_VTSTYLE_SCALE_DOUBLE(name, v) name = (v) * s;
    VELTRANO_VTSTYLE_RADII(VELTRANO_VTSTYLE_SCALE_DOUBLE)
    VELTRANO_VTSTYLE_SIZES(VELTRANO_VTSTYLE_SCALE_INT)

    const double fontScale = FontScaleFor(display, ppi);
// Works from the pixel column and the font scale. At 1.5 a 25 px font comes to 37 whole pixels,
// and three quarters of that, rounded down, is 27 points. A font outside the table, such as
// number_font_large_medium, is left as it was.
#define VELTRANO_VTSTYLE_REBUILD_FONT(name, face, weight, px, pt) \
    name = MakeFont(FontPointSize(px, fontScale), weight, face);
    VELTRANO_VTSTYLE_FONTS(VELTRANO_VTSTYLE_REBUILD_FONT)

    VELTRANO_VTSTYLE_AVATARS(VELTRANO_VTSTYLE_SCALE_INT)
}

}  // namespace Veltrano
