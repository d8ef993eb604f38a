#include "view/widget/OwnerDrawWindow.h"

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
    image = wxGraphicsRenderer::GetCairoRenderer()->CreateBitmap(bitmap);
    gtk_widget_queue_draw(drawingWidget);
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
