#include "view/widget/HighlightOverlay.h"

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
        Draw();
    }
    return created;
}

void HighlightOverlay::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    const wxSize current = GetSize();
    const bool keepWidth = width == wxDefaultCoord && !(sizeFlags & wxSIZE_ALLOW_MINUS_ONE);
    const bool keepHeight = height == wxDefaultCoord && !(sizeFlags & wxSIZE_ALLOW_MINUS_ONE);
    const int newWidth = keepWidth ? current.x : width;
    const int newHeight = keepHeight ? current.y : height;
    if (newWidth != current.x || newHeight != current.y) {
        Hide();
    }
    OwnerDrawWindow<wxFrame>::DoSetSize(x, y, width, height, sizeFlags);
}

void HighlightOverlay::OnSize(wxSizeEvent&) { Draw(); }

wxBitmap HighlightOverlay::DrawContent() {
    const wxSize size = GetSize();
    const int half = static_cast<int>(m_lineWidth / 2);
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const wxColour colour(m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF, 255);
        gc.SetPen(wxPen(colour, static_cast<int>(m_lineWidth), wxPENSTYLE_SOLID));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        // The pen is centred on the path: the left and top edges show about half the line.
        gc.DrawRectangle(0, 0, size.x - half, size.y - half);
    });
}

}  // namespace Veltrano
