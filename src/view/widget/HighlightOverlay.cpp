/*
 * Draws a rectangular outline into a transparent bitmap, then reads the alpha of that bitmap to
 * build the region the GTK window is cut to. A size event renders and cuts anew, and a request for
 * a different size hides the window before the toolkit resizes it.
 */
#include "view/widget/HighlightOverlay.h"

#include <gtk/gtk.h>

namespace Veltrano {

HighlightOverlay::HighlightOverlay(unsigned int lineWidth, unsigned int colour)
    : m_lineWidth(lineWidth), m_colour(colour) {
    Bind(wxEVT_SIZE, &HighlightOverlay::OnSize, this);
}

bool HighlightOverlay::Create(wxWindow* parent, int) {
    const bool created = OwnerDrawWindow<wxFrame>::Create(parent, wxID_ANY, wxString(), wxDefaultPosition,
                                                          wxDefaultSize,
                                                          wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT |
                                                              wxFRAME_TOOL_WINDOW,
                                                          wxString(wxFrameNameStr));
    if (created) {
        DrawOutline();
    }
    return created;
}

void HighlightOverlay::DrawOutline() {
    Draw();
    // Without a GTK widget there is nothing to shape.
    if (!m_widget) {
        return;
    }
    // The window keeps only the pixels the outline covers (rows of runs of opaque pixels).
    const wxBitmap look = DrawContent();
    if (!look.IsOk()) {
        return;
    }
    const wxImage image = look.ConvertToImage();
    if (!image.HasAlpha()) {
        return;
    }
    cairo_region_t* region = cairo_region_create();
    for (int y = 0; y < image.GetHeight(); ++y) {
        const unsigned char* alpha = image.GetAlpha() + static_cast<size_t>(y) * image.GetWidth();
        for (int x = 0; x < image.GetWidth();) {
            if (!alpha[x]) {
                ++x;
                continue;
            }
            // Collects one run of opaque pixels: alpha values 0, 255, 255, 0 in a row give start 1
            // and x 3, so a rectangle at 1 that is 2 wide and 1 high.
            const int start = x;
            while (x < image.GetWidth() && alpha[x]) {
                ++x;
            }
            const cairo_rectangle_int_t run{start, y, x - start, 1};
            cairo_region_union_rectangle(region, &run);
        }
    }
    gtk_widget_shape_combine_region(m_widget, region);
    cairo_region_destroy(region);
}

void HighlightOverlay::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    const wxSize current = GetSize();
    // A -1 without wxSIZE_ALLOW_MINUS_ONE keeps that side. A pure move of a 100x50 window
    // therefore compares 100x50 with itself and does not hide it.
    const bool keepWidth = width == wxDefaultCoord && !(sizeFlags & wxSIZE_ALLOW_MINUS_ONE);
    const bool keepHeight = height == wxDefaultCoord && !(sizeFlags & wxSIZE_ALLOW_MINUS_ONE);
    const int newWidth = keepWidth ? current.x : width;
    const int newHeight = keepHeight ? current.y : height;
    if (newWidth != current.x || newHeight != current.y) {
        Hide();
    }
    OwnerDrawWindow<wxFrame>::DoSetSize(x, y, width, height, sizeFlags);
}

void HighlightOverlay::OnSize(wxSizeEvent&) { DrawOutline(); }

wxBitmap HighlightOverlay::DrawContent() {
    const wxSize size = GetSize();
    const int half = static_cast<int>(m_lineWidth / 2);
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        // 0x00FF8000 gives red 0, green 128 and blue 255.
        const wxColour colour(m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF, 255);
        gc.SetPen(wxPen(colour, static_cast<int>(m_lineWidth), wxPENSTYLE_SOLID));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        // The pen is centred on the path: the left and top edges show about half the line.
        gc.DrawRectangle(0, 0, size.x - half, size.y - half);
    });
}

}  // namespace Veltrano
