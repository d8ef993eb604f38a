#include "view/widget/OwnerDrawWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <cairo.h>
#include <gtk/gtk.h>

namespace Veltrano {
namespace OwnerDrawDetail {
namespace {

// The screen's RGBA visual, or its system visual with a note on standard output.
void ChooseVisual(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (!visual) {
        std::fputs("Your screen does not support alpha channels!\n", stdout);
        std::fflush(stdout);
        visual = gdk_screen_get_system_visual(screen);
    }
    gtk_widget_set_visual(widget, visual);
}

gboolean DrawCallback(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto* image = static_cast<const wxGraphicsBitmap*>(data);
    if (image->IsNull()) {
        return FALSE;
    }
    auto* surface = static_cast<cairo_surface_t*>(image->GetNativeBitmap());
    if (!surface) {
        return FALSE;
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    // The widget's own drawing (its children) goes on top.
    return FALSE;
}

void ScreenChangedCallback(GtkWidget* widget, GdkScreen*, gpointer) {
    ChooseVisual(widget);
}

// The bounding box of the pixels in which two renders differ (empty when none does), or false
// when they cannot be compared (no earlier render, another size or format).
bool ChangedArea(const wxGraphicsBitmap& before, const wxGraphicsBitmap& after, GdkRectangle& area) {
    if (before.IsNull() || after.IsNull()) {
        return false;
    }
    auto* a = static_cast<cairo_surface_t*>(before.GetNativeBitmap());
    auto* b = static_cast<cairo_surface_t*>(after.GetNativeBitmap());
    if (!a || !b || cairo_surface_get_type(a) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_surface_get_type(b) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    if (cairo_image_surface_get_format(a) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(b) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(b) != width ||
        cairo_image_surface_get_height(b) != height || cairo_image_surface_get_stride(b) != stride) {
        return false;
    }
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    if (!pa || !pb) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    int top = 0;
    while (top < height && std::memcmp(pa + top * stride, pb + top * stride, rowBytes) == 0) {
        ++top;
    }
    area = GdkRectangle{0, 0, 0, 0};
    if (top == height) {
        return true;
    }
    int bottom = height - 1;
    while (bottom > top && std::memcmp(pa + bottom * stride, pb + bottom * stride, rowBytes) == 0) {
        --bottom;
    }
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(pa + y * stride);
        const auto* rb = reinterpret_cast<const uint32_t*>(pb + y * stride);
        int x = 0;
        while (x < left && ra[x] == rb[x]) {
            ++x;
        }
        left = std::min(left, x);
        x = width - 1;
        while (x > right && ra[x] == rb[x]) {
            --x;
        }
        right = std::max(right, x);
    }
    area = GdkRectangle{left, top, right - left + 1, bottom - top + 1};
    return true;
}

}  // namespace

void SetUpWidget(GtkWidget* mainWidget, GtkWidget* drawingWidget, wxGraphicsBitmap* image,
                 bool& opaque) {
    gtk_widget_set_app_paintable(mainWidget, TRUE);
    if (gtk_widget_get_realized(mainWidget) || opaque) {
        // A realized widget cannot change its visual.
        opaque = true;
    } else {
        ChooseVisual(mainWidget);
    }
    g_signal_connect(drawingWidget, "draw", G_CALLBACK(DrawCallback), image);
    g_signal_connect(mainWidget, "screen-changed", G_CALLBACK(ScreenChangedCallback), nullptr);
}

void Present(GtkWidget* drawingWidget, const wxBitmap& bitmap, wxGraphicsBitmap& image) {
    const wxGraphicsBitmap next = wxGraphicsRenderer::GetCairoRenderer()->CreateBitmap(bitmap);
    // Only the part that changed is repainted: an animation in a display-sized window (the
    // connecting box's spinner) would otherwise send the whole image to the X server each frame.
    GdkRectangle area;
    const bool compared = ChangedArea(image, next, area);
    image = next;
    if (!compared) {
        gtk_widget_queue_draw(drawingWidget);
    } else if (area.width > 0 && area.height > 0) {
        gtk_widget_queue_draw_area(drawingWidget, area.x, area.y, area.width, area.height);
    }
}

}  // namespace OwnerDrawDetail

wxImage MakeTransparentImage(const wxSize& size) {
    wxImage image(size.x, size.y, true);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(size.x) * size.y);
    return image;
}

void FillBubble(wxGraphicsContext& gc, const wxColour& colour, const wxRect& body, double radius,
                const wxPoint* arrow) {
    gc.SetBrush(wxBrush(colour));
    gc.SetPen(wxPen(colour, 1));
    wxGraphicsPath path = gc.CreatePath();
    path.AddRoundedRectangle(body.x, body.y, body.width, body.height, radius);
    if (arrow) {
        path.MoveToPoint(arrow[0]);
        path.AddLineToPoint(arrow[1]);
        path.AddLineToPoint(arrow[2]);
    }
    gc.DrawPath(path, wxODDEVEN_RULE);
}

}  // namespace Veltrano
