#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

typedef struct _GtkWidget GtkWidget;

// Look values of the whole user interface. Every size is designed for a 1920x1080
// display and multiplied once, at start-up, by the screen scale of the actual display
// (VTStyle::Init, then Style::Init); fonts are rebuilt with the font scale, which also
// takes the display's dots per inch into account. Before Init every member holds its
// design value. Colours never change.

namespace Veltrano {

// ---- Scales -----------------------------------------------------------------------

// Screen scale of a display of this size: sqrt(width x height / (1920 x 1080)).
// A display that reports no area (zero or negative size) gets 1.0 and a warning.
double ScreenScaleFor(const wxSize& display);

// Font scale: the screen scale divided by sqrt(ppiX x ppiY / (96 x 96)). A display
// that reports no resolution gets the screen scale itself and a warning.
double FontScaleFor(const wxSize& display, const wxSize& ppi);

// A design size in pixels at `scale`, truncated toward zero (-16 at 2/3 gives -10).
inline int ScaleInt(int design, double scale) { return static_cast<int>(design * scale); }
inline wxPoint ScalePoint(int x, int y, double scale) { return wxPoint(ScaleInt(x, scale), ScaleInt(y, scale)); }
inline wxSize ScaleSize(int w, int h, double scale) { return wxSize(ScaleInt(w, scale), ScaleInt(h, scale)); }

// Point size of a font designed at `designPx` pixels (96 dpi): the scaled pixel size
// truncated, then three quarters of it, rounded down (25 px at 1.0 gives 18 pt).
inline int FontPointSize(int designPx, double fontScale) {
    return (static_cast<int>(designPx * fontScale) * 3) >> 2;
}

// The scales of the current display (wxGetDisplaySize, wxGetDisplayPPI).
double CalcScreenScale();
double CalcFontScale();

// The image file at `path` (relative to the working directory; any type the
// registered image handlers read) scaled to int(scale x 0.5 x size): artwork is made at
// twice its design size. A missing or unreadable file gives an invalid bitmap and
// nothing else is reported. The result has the screen's depth and scale factor 1.
wxBitmap LoadScaledBitmap(const wxString& path);
// The same at a given screen scale.
wxBitmap LoadScaledBitmapAt(const wxString& path, double screenScale);

// Applies the CSS text to one GTK widget (user priority 800). A text that does not
// parse leaves the widget unchanged.
void SetCSS(GtkWidget* widget, const std::string& css);

// Loads the fontconfig file that maps the interface's font faces ("Microsoft YaHei",
// "Arial") to installed fonts, so that every font made afterwards finds them. Looks for
// res/fonts.conf under `baseDir` (the executable's folder; default: the working
// directory). Call once at start-up, before the first font is used. Returns false, with
// a warning, when the file is missing or fontconfig refuses it; the program then runs
// with the system's own font substitutes.
bool LoadFontAliases(const wxString& baseDir = wxString());

// ---- Layout tables --------------------------------------------------------------

// Members of Style with their design values at 1920x1080, in declaration order:
// I(name, value) an int, P(name, x, y) a wxPoint, S(name, width, height) a wxSize.
#define VELTRANO_STYLE_METRICS(I, P, S)                  \
    /* Video boxes, tiles and page buttons */            \
    P(SLIDE_VIDEO_BOX_POS, 1702, 960)                    \
    S(SLIDE_VIDEO_RENDERER_SIZE, 192, 108)               \
    P(FLAT_VIDEO_BOX_POS, 1600, 50)                      \
    S(FLAT_VIDEO_BOX_SIZE, 304, 198)                     \
    S(FLAT_VIDEO_RENDERER_SIZE, 304, 168)                \
    P(FLAT_VIDEO_BTN_POS, 260, 0)                        \
    I(FLAT_VIDEO_NAME_MAXLENGTH, 290)                    \
    I(GALLERY_RENDER_SPACE, 2)                           \
    I(BTN_SIZE, 24)                                      \
    I(VIDEO_HEADER_HEIGHT_L, 60)                         \
    I(VIDEO_HEADER_HEIGHT_S, 30)                         \
    I(VIDEO_FOOTER_HEIGHT_S, 30)                         \
    S(VIDEO_PAGE_BTN_SIZE, 34, 34)                       \
    P(VIDEO_PAGEUP_POSITION, 520, 997)                   \
    P(VIDEO_PAGEDOWN_POSITION, 1364, 997)                \
    S(VIDEO_GALLERY_PAGE_BTN_SIZE, 51, 37)               \
    P(VIDEO_GALLERY_PAGEUP_POSITION, 30, 1034)           \
    P(VIDEO_GALLERY_PAGEDOWN_POSITION, 126, 1034)        \
    S(VIDEO_GALLERY_PAGER_SIZE, 46, 37)                  \
    P(VIDEO_GALLERY_PAGER_POSITION, 80, 1034)            \
    P(VIDEO_GALLERY_PAGEUP2_POSITION, 1744, 1034)        \
    P(VIDEO_GALLERY_PAGEDOWN2_POSITION, 1840, 1034)      \
    P(VIDEO_GALLERY_PAGER2_POSITION, 1794, 1034)         \
    I(VIDEO_RENDERER_BIG_PADDING, 30)                    \
    I(VIDEO_RENDERER_SMALL_PADDING, 20)                  \
    /* Annotation menus and comment controls */          \
    P(LEFT_MENU_POSITION, 0, 887)                        \
    P(RIGHT_MENU_POSITION, 1894, 887)                    \
    P(LEFT_COMMENT_POSITION, 0, 971)                     \
    P(RIGHT_COMMENT_POSITION, 1894, 971)                 \
    S(COMMENT_BTN_SIZE, 60, 60)                          \
    P(COMMENT_BTN_LEFT_POS, 40, 1010)                    \
    P(COMMENT_BTN_RIGHT_POS, 1700, 1010)                 \
    S(COMMENT_COLORPICKER_SIZE, 350, 180)                \
    P(COMMENT_COLORPICKER_POS_LEFT, 160, 819)            \
    P(COMMENT_COLORPICKER_POS_RIGHT, 1410, 819)          \
    S(COMMENT_EXIT_BOX_SIZE, 266, 148)                   \
    S(COMMENT_CLEANBTN_TRACK_SIZE, 190, 60)              \
    P(COMMENT_EXIT_BOX_POS_LEFT, 40, 852)                \
    P(COMMENT_EXIT_BOX_POS_RIGHT, 1614, 852)             \
    S(COMMENT_EXITBOX_BTN_SIZE, 64, 30)                  \
    I(COMMENT_EXITBOX_PADDING, 16)                       \
    I(COMMENT_EXITBOX_BTN_MARGIN, 48)                    \
    P(COMMENT_CLEAN_BOX_POS_LEFT, 100, 892)              \
    P(COMMENT_CLEAN_BOX_POS_RIGHT, 1570, 892)            \
    S(COMMENT_CLEAN_BOX_SIZE, 250, 108)                  \
    /* Toolbox and participants list */                  \
    P(TOOLBOX_LEFT_POSITION, 36, 460)                    \
    P(TOOLBOX_RIGHT_POSITION, 1492, 460)                 \
    I(TOOLBOX_SHARING_CIRCLE_RADIUS, 91)                 \
    I(TOOLBOX_SHARING_BODY_FONT_SIZE, 16)                \
    S(TOOLBOX_HOME_BTN_SIZE, 134, 134)                   \
    I(TOOLBOX_HEADER_WIDTH, 392)                         \
    I(TOOLBOX_HEADER_HEIGHT, 58)                         \
    I(TOOLBOX_HEADER_BREAD_WIDTH, 170)                   \
    I(TOOLBOX_HEADER_PART_WIDTH, 100)                    \
    I(TOOLBOX_HEADER_INVITE_WIDTH, 60)                   \
    I(TOOLBOX_HEADER_BTN_HEIGHT, 48)                     \
    I(TOOLBOX_HEADER_LEFT_PADDING, 10)                   \
    I(TOOLBOX_HEADER_TOP_PADDING, 10)                    \
    I(BTN_INVITE_FROMBOOK_WIDTH, 160)                    \
    I(BTN_INVITE_FROMBOOK_HEIGHT, 32)                    \
    I(BTN_MUTE_ALL_WIDTH, 100)                           \
    I(BTN_MUTE_ALL_HEIGHT, 32)                           \
    I(TOOLBOX_AVATAR_SIZE, 40)                           \
    I(TOOLBOX_QRCODE_LOGO_SIZE, 40)                      \
    I(TOOLBOX_QRCODE_SIZE, 180)                          \
    I(TOOLBOX_QRCODE_BG_SIZE, 210)                       \
    I(TOOLBOX_QRCODE_BG_RADIUS, 6)                       \
    I(PARTICIPANT_ITEM_WIDTH, 356)                       \
    I(PARTICIPANT_ITEM_HEIGHT, 53)                       \
    I(PARTICIPNAT_ITEM_PADDING_LEFT, 30)                 \
    I(PARTICIPANT_ITME_PADDING_RIGHT, 30)                \
    I(PARTICIPANT_ITME_PADDING_AVATAR, 12)               \
    I(TOOLBOX_SETTING_WIDTH, 392)                        \
    I(TOOLBOX_SETTING_HEIGHT, 462)                       \
    I(TOOLBOX_LEFT_WIDTH, 72)                            \
    I(TOOLBOX_RIHGT_WIDTH, 319)                          \
    I(TOOLBOX_SETTING_VIDEO_WIDTH, 279)                  \
    I(TOOLBOX_SETTING_VIDEO_HEIGHT, 155)                 \
    I(TOOLBOX_SETTING_LEFT_ITEM_WIDTH, 72)               \
    I(TOOLBOX_SETTING_LEFT_ITEM_HEIGHT, 66)              \
    I(TOOLBOX_SETTING_RIGHT_ITEM_WIDTH, 280)             \
    I(TOOLBOX_SETTING_RIGHT_ITEM_HEIGHT, 25)             \
    I(TOOLBOX_SETTING_RINGHT_PANEL_PADDING, 20)          \
    I(TOOLBOX_COMBOBOX_HEIGHT, 53)                       \
    S(TOOLBOX_SETTING_SPEAKER_DETECT_SIZE, 84, 30)       \
    I(TOOLBOX_WIDTH, 392)                                \
    I(TOOLBOX_HEIGHT, 520)                               \
    I(TOOLBOX_ROOTER_WIDTH, 392)                         \
    I(TOOLBOX_ROOTER_HEIGHT, 70)                         \
    I(TOOLBOX_BODY_WIDTH, 392)                           \
    I(TOOLBOX_BODY_HEIGHT, 392)                          \
    I(TOOLBOX_ROOTER_BTN_WIDTH, 98)                      \
    I(TOOLBOX_ROOTER_BTN_HEIGHT, 65)                     \
    I(TOOLBOX_ICON_WIDTH, 32)                            \
    I(BTN_INVITE_OK_WIDTH, 100)                          \
    I(BTN_INVITE_OK_HEIGHT, 32)                          \
    I(BTN_INVITE_CANCEL_WIDTH, 100)                      \
    I(BTN_INVITE_CANCEL_HEIGHT, 32)                      \
    S(TOOLBOX_TRANSFER_BTN_SIZE, 164, 54)                \
    S(TOOLBOX_MORE_BTN_SIZE, 30, 30)                     \
    /* Home screen */                                    \
    I(HOME_NAVIGATOR_LEFT, 294)                          \
    I(HOME_NAVIGATOR_TOP, 168)                           \
    I(HOME_NAVIGATOR_WIDTH, 1332)                        \
    I(HOME_NAVIGATOR_HEIGHT, 744)                        \
    I(HOME_MEETING_BTN_WIDTH, 200)                       \
    I(HOME_MEETING_BTN_HEIGHT, 240)                      \
    I(HOME_MEETING_BTN_SPACE, -16)                       \
    I(HOME_BTN_TOP, 260)                                 \
    I(HOME_TEXT_TOP, 444)                                \
    I(HOME_CREATE_LEFT, 78)                              \
    I(HOME_CREATE_FULL_PANEL_LEFT, 266)                  \
    I(HOME_JOIN_LEFT, 340)                               \
    I(HOME_JOIN_FULL_PANEL_LEFT, 586)                    \
    I(HOME_SHARE_LEFT, 602)                              \
    I(HOME_SHARE_FULL_PANEL_LEFT, 906)                   \
    I(HOME_TEXT_WIDTH, 112)                              \
    I(HOME_TEXT_HEIGHT, 40)                              \
    I(HOME_RIGHT_TEXT1_MARGIN, 192)                      \
    I(HOME_RIGHT_QR_MARGIN, 18)                          \
    I(HOME_RIGHT_TEXT2_MARGIN, 18)                       \
    I(HOME_RIGHT_TEXT3_MARGIN, 10)                       \
    I(HOME_RIGHT_TEXT4_MARGIN, 150)                      \
    I(HOME_RIGHT_TEXT5_MARGIN, 12)                       \
    I(HOME_NAVIGATOR_RIGHT_WIDTH, 452)                   \
    I(HOME_NAVIGATOR_RIGHT_HEIGHT, 744)                  \
    I(HOME_NAVIGATOR_RIGHT_POS_LEFT, 880)                \
    I(HOME_NAVIGATOR_RIGHT_POS_TOP, 0)                   \
    I(HOME_NAVIGATOR_QR_WIDTH, 180)                      \
    I(HOME_NAVIGATOR_QR_HEIGHT, 180)                     \
    I(HOME_NAVIGATOR_QR_LOGO_TOP, 68)                    \
    I(HOME_NAVIGATOR_QR_LOGO_LEFT, 68)                   \
    I(HOME_BOTTOM_BTN_SPACE, 30)                         \
    I(HOME_BOTTOM_BTN_WIDTH, 30)                         \
    I(HOME_BOTTOM_BTN_HEIGHT, 62)                        \
    I(HOME_JOIN_DIAL_WIDTH, 530)                         \
    I(HOME_JOIN_DIAL_HEIGHT, 660)                        \
    /* Meeting bars, message boxes and toasts */         \
    S(TITLEBAR_SIZE, 293, 30)                            \
    S(SHARINGBAR_SIZE, 329, 30)                          \
    I(TOAST_BOTTOM_MARGIN, 186)                          \
    S(MESSAGE_BOX_SIZE, 680, 332)                        \
    S(MESSAGE_BOX_BTN_SIZE, 170, 54)                     \
    I(MESSAGE_BOX_BTN_MARGIN, 30)                        \
    S(AGREEMENT_MESSAGE_BOX_SIZE, 680, 432)              \
    S(MESSAGE_BOX_EX_SIZE, 680, 432)                     \
    S(MESSAGE_TIPS_SIZE, 430, 282)                       \
    S(MEETING_OPTIONS_SIZE, 352, 54)                     \
    P(MEETING_OPTIONS_POS, 65, 798)

#define VELTRANO_STYLE_DECL_INT(name, v) static int name;
#define VELTRANO_STYLE_DECL_POINT(name, x, y) static wxPoint name;
#define VELTRANO_STYLE_DECL_SIZE(name, w, h) static wxSize name;

namespace Fenwyr {

// Layout of particular screens (video boxes, toolbox, home screen, annotation
// controls, message boxes) and a few colours.
class Style {
public:
    VELTRANO_STYLE_METRICS(VELTRANO_STYLE_DECL_INT, VELTRANO_STYLE_DECL_POINT, VELTRANO_STYLE_DECL_SIZE)

    // Never rescaled.
    static double TOOLBOX_RADIUS;

    static wxColour FONT_TIP_COLOR_1;
    static wxColour BACK_PRESS_COLOR_1;
    static wxColour BTN_BG_PRESS;
    static wxColour BTN_BG_DISBALE;
    static wxColour BTN_MUTE_ALL_BG_PRESS;
    static wxColour OTA_PROGRESS_BG;
    static wxColour OTA_PROGRESS;
    static wxColour OTA_PROGRESS_DESC;
    static wxColour HOME_NAVIGATOR_RIGHT_BACKGROUND;

    // Rescales every int, point and size member from its design value with the screen
    // scale of the current display. Called once at start-up, after VTStyle::Init.
    static void Init();
    // The same for a given screen scale.
    static void InitFor(double screenScale);

    Style() = delete;
};

// "Microsoft YaHei" at a design size in pixels, converted to points as the style tables
// convert their fonts (for the sizes the tables do not carry).
inline wxFont DesignFont(int designPx, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    return wxFont(FontPointSize(designPx, CalcFontScale()), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false,
                  wxS("Microsoft YaHei"));
}

}  // namespace Fenwyr

// Sizes of VTStyle with design values at 1920x1080, in the order Init sets them
// (the avatar sizes come after the fonts): I(name, value) int, R(name, value) double.
#define VELTRANO_VTSTYLE_RADII(R)  \
    R(radius_default, 6.0)         \
    R(radius_big, 10.4)            \
    R(radius_double, 20.0)         \
    R(radius_small, 4.3)

#define VELTRANO_VTSTYLE_SIZES(I)       \
    I(padding_default, 20)              \
    I(padding_middle, 15)               \
    I(padding_twelve, 12)               \
    I(padding_large, 24)                \
    I(padding_more, 30)                 \
    I(padding_largest, 46)              \
    I(padding_largest2, 40)             \
    I(padding_less, 10)                 \
    I(padding_almost_none, 5)           \
    I(padding_vertical_default, 10)     \
    I(padding_vertical_less, 6)         \
    I(padding_server_menu, 24)          \
    I(margin_default, 20)               \
    I(margin_more, 30)                  \
    I(margin_less, 10)                  \
    I(margin_largest, 60)               \
    I(list_item_height, 53)             \
    I(tooltip_default_width, 200)       \
    I(tooltip_large_width, 360)         \
    I(tooltip_default_height, 40)       \
    I(tooltip_large_height, 60)

#define VELTRANO_VTSTYLE_AVATARS(I) \
    I(avatar_big_size, 80)          \
    I(avatar_size, 40)

// Fonts in the order Init rebuilds them: F(name, face, weight, design px, static pt).
#define VELTRANO_VTSTYLE_FONTS(F)                                \
    F(font_default, "Microsoft YaHei", 400, 14, 10)              \
    F(font_middle, "Microsoft YaHei", 400, 16, 12)               \
    F(font_large, "Microsoft YaHei", 400, 18, 13)                \
    F(font_small, "Microsoft YaHei", 400, 12, 9)                 \
    F(font_more, "Microsoft YaHei", 400, 25, 18)                 \
    F(font_largest, "Microsoft YaHei", 400, 30, 22)              \
    F(font_largest_medium, "Microsoft YaHei", 500, 30, 22)       \
    F(number_font_default, "Arial", 400, 14, 10)                 \
    F(number_font_large, "Arial", 400, 18, 13)                   \
    F(font_smallest, "Microsoft YaHei", 400, 10, 7)              \
    F(font_popup_tip, "Microsoft YaHei", 400, 24, 18)            \
    F(font_popup_tip_2, "Microsoft YaHei", 400, 20, 15)

#define VELTRANO_VTSTYLE_DECL_INT(name, v) static int name;
#define VELTRANO_VTSTYLE_DECL_DOUBLE(name, v) static double name;
#define VELTRANO_VTSTYLE_DECL_FONT(name, face, weight, px, pt) static wxFont name;

// The shared palette, text colours, fonts, paddings, margins, radii, transparency
// factors and time-outs of every screen of both programs.
class VTStyle {
public:
    // Palette (never changed).
    static wxColour color_deep;
    static wxColour color_primary;
    static wxColour color_secondary;
    static wxColour color_third;
    static wxColour color_active;
    static wxColour color_light;
    static wxColour color_slight;
    static wxColour color_more_light;
    static wxColour color_white;
    static wxColour color_almost_white;
    static wxColour color_black;
    static wxColour color_master;  // the orange accent
    static wxColour color_info;
    static wxColour color_warning;
    static wxColour color_gray;
    static wxColour color_gray_2;
    static wxColour color_white_2;
    static wxColour color_background;
    static wxColour color_highlight;
    static wxColour color_sky;
    static wxColour color_border;  // alpha 127
    static wxColour color_shade;   // alpha 127
    // Kept for the incoming-call dialog's table; nothing reads them.
    static wxColour color_second_btn_bg;
    static wxColour color_danger_btn_fg;
    static wxColour color_active_tab_fg;
    static wxColour color_tab_bg;
    static wxColour color_permit_fg;

    // Text colours.
    static wxColour text_primary;
    static wxColour text_secondary;
    static wxColour text_disable;
    static wxColour text_light;
    static wxColour text_placeholder;
    static wxColour text_warning;
    static wxColour text_info;
    static wxColour text_black;
    static wxColour text_white;

    // Fonts, rebuilt by Init.
    VELTRANO_VTSTYLE_FONTS(VELTRANO_VTSTYLE_DECL_FONT)
    // Kept at its static size (incoming-call dialog's table).
    static wxFont number_font_large_medium;

    // Sizes, rescaled by Init.
    VELTRANO_VTSTYLE_SIZES(VELTRANO_VTSTYLE_DECL_INT)
    VELTRANO_VTSTYLE_AVATARS(VELTRANO_VTSTYLE_DECL_INT)
    VELTRANO_VTSTYLE_RADII(VELTRANO_VTSTYLE_DECL_DOUBLE)

    // Transparency factors (an alpha byte is int(255 x factor)).
    static float alpha_little;
    static float alpha_slight;
    static float alpha_btn_disable;
    static float alpha_middle;
    static float alpha_much;
    static float alpha_most;
    static float alpha_most_more;

    // Milliseconds, never rescaled.
    static int show_effect_timeout;
    static int tooltip_default_timeout;

    // Rescales the sizes and radii and rebuilds the fonts for the current display.
    // Called once at start-up, before Style::Init and before the first window.
    static void Init();
    // The same for a display of the given size and dots per inch.
    static void InitFor(const wxSize& display, const wxSize& ppi);

    VTStyle() = delete;
};

}  // namespace Veltrano
