#pragma once

// Helpers of the widget tests: pixel reads of the screen and pointer clicks, over the shared GUI
// fixture (support/GuiTest.h: an active event loop, a host frame).
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "support/GuiTest.h"
#include "support/TestApp.h"

namespace Veltrano {
namespace Test {

// The click a button sends on release (its wxEVT_BUTTON with its name), handled now: by the
// button, then by its parents.
inline void ClickButton(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    click.SetString(button->GetName());
    button->GetEventHandler()->ProcessEvent(click);
}

// What the screen shows in the rectangle (screen coordinates).
inline wxImage GrabScreen(const wxRect& rect) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, rect.x, rect.y, rect.width, rect.height);
    if (!pixbuf) {
        return wxImage();
    }
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    wxImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(pixbuf);
    return image;
}

// What the screen shows over the window's client area.
inline wxImage GrabClient(wxWindow* window) {
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    return GrabScreen(wxRect(origin, window->GetClientSize()));
}

// Runs the loop until the screenshot `grab` takes satisfies `ok` (painting is late on a
// loaded machine) or `timeoutMs` passes; returns the last screenshot, for the test's own
// checks. PumpUntilScreen: of the window's client area.
inline wxImage PumpUntilShot(const std::function<wxImage()>& grab, const std::function<bool(const wxImage&)>& ok,
                             int timeoutMs = 10000) {
    wxImage shot;
    GuiTest::Pump(
        [&] {
            shot = grab();
            return shot.IsOk() && ok(shot);
        },
        timeoutMs);
    return shot;
}

inline wxImage PumpUntilScreen(wxWindow* window, const std::function<bool(const wxImage&)>& ok,
                               int timeoutMs = 10000) {
    return PumpUntilShot([window] { return GrabClient(window); }, ok, timeoutMs);
}

inline wxColour PixelOf(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Alpha of a bitmap pixel (255 when the image has no alpha channel).
inline int AlphaOf(const wxImage& image, int x, int y) { return image.HasAlpha() ? image.GetAlpha(x, y) : 255; }

inline bool Near(const wxColour& a, const wxColour& b, int tolerance = 8) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// A bitmap of one colour.
inline wxBitmap SolidBitmap(int w, int h, const wxColour& c) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), c.Red(), c.Green(), c.Blue());
    return wxBitmap(image);
}

inline std::string Describe(const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).ToStdString(); }

// A real pointer click at the centre of a window, nothing pumped in between (private display).
// The place is asked of the X server: under a window manager the position wx keeps for a
// top-level window can be stale.
inline void ClickCentre(wxWindow* window) {
    const wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    wxUIActionSimulator sim;
    sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    sim.MouseClick();
}

// Presses the window as the user would on the private display (ClickCentre); elsewhere runs
// `fallback`, which sends what the press would.
inline void PressOr(wxWindow* window, const std::function<void()>& fallback) {
    if (GuiTest::OnPrivateDisplay()) {
        ClickCentre(window);
        return;
    }
    fallback();
}

}  // namespace Test
}  // namespace Veltrano
