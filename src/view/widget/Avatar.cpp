/*
 * Shows a round picture by drawing a square one and covering its corners with a thick ring in the
 * parent's background colour. SetBitmap and SetDiam prepare the square, and OnPaint draws it on an
 * inner window twice as wide, which the panel clips to its own area. Mouse events arrive at that
 * inner window and are handed on from there.
 */
#include "view/widget/Avatar.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/image.h>

namespace Veltrano {

namespace {
constexpr long kAvatarStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;
}

Avatar::Avatar(wxWindow* parent, int diameter)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(diameter, diameter), kAvatarStyle, wxPanelNameStr),
      m_diameter(diameter),
      m_drawing(this, wxID_ANY, wxPoint(-diameter / 2, -diameter / 2), wxSize(2 * diameter, 2 * diameter),
                kAvatarStyle, wxPanelNameStr) {
    m_drawing.Bind(wxEVT_PAINT, &Avatar::OnPaint, this);
    m_drawing.Bind(wxEVT_LEFT_DOWN, &Avatar::OnLeftMosueEvent, this);
    m_drawing.Bind(wxEVT_LEFT_UP, &Avatar::OnLeftMosueEvent, this);
    m_drawing.Bind(wxEVT_MOUSE_CAPTURE_LOST, &Avatar::OnMouseLostEvent, this);
    m_drawing.Bind(wxEVT_LEFT_DCLICK, &Avatar::OnLeftMouseDClickEvent, this);
}

wxBitmap Avatar::CutCircleSource(const wxBitmap& bitmap, int diameter) {
    if (!bitmap.IsOk() || diameter <= 0) {
        return wxNullBitmap;
    }
    // Clearing the lowest bit makes the side even: a 101x75 bitmap gives 74, and a one-pixel
    // bitmap gives 0 and is refused. The crop starts at the top left, not at the centre.
    const int side = std::min(bitmap.GetWidth(), bitmap.GetHeight()) & ~1;
    if (side <= 0) {
        return wxNullBitmap;
    }
    wxImage square = bitmap.ConvertToImage().GetSubImage(wxRect(0, 0, side, side));
    square.Rescale(diameter, diameter, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(square, -1, 1.0);
}

void Avatar::SetBitmap(const wxBitmap& bitmap) {
    wxBitmap cut = CutCircleSource(bitmap, m_diameter);
    // A bitmap that cannot be cut leaves the earlier picture in place.
    if (cut.IsOk()) {
        m_picture = cut;
    }
}

void Avatar::SetDiam(int diameter) {
    m_diameter = diameter;
    m_drawing.SetSize(-diameter / 2, -diameter / 2, 2 * diameter, 2 * diameter);
    if (m_picture.IsOk()) {
        wxBitmap cut = CutCircleSource(m_picture, m_diameter);
        if (cut.IsOk()) {
            m_picture = cut;
        }
    }
}

void Avatar::OnPaint(wxPaintEvent&) {
    const wxColour ring = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    wxPaintDC buffered(&m_drawing);
    wxGCDC dc(buffered);
    dc.SetBackground(wxBrush(ring, wxBRUSHSTYLE_SOLID));
    dc.Clear();
    if (m_picture.IsOk()) {
        dc.DrawBitmap(m_picture, m_diameter / 2, m_diameter / 2, false);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ring, m_diameter / 2, wxPENSTYLE_SOLID));
    // For a diameter of 40 the picture covers 20 to 60 in the inner window and q is 30. The circle
    // has radius 30 around (40, 40), and the pen of width 20 paints from radius 20 to 40. That
    // leaves a disc 40 wide and hides the picture's corners, about 28 from the centre.
    const int q = (3 * m_diameter) / 4;
    dc.DrawEllipse(m_diameter - q, m_diameter - q, 2 * q, 2 * q);
}

void Avatar::OnLeftMosueEvent(wxMouseEvent& event) {
    // Mouse events do not climb to parent windows by default; this lets the click reach them.
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

// wx expects a window that loses the mouse capture to handle this event, so the empty handler is
// needed.
void Avatar::OnMouseLostEvent(wxMouseCaptureLostEvent&) {}

void Avatar::OnLeftMouseDClickEvent(wxMouseEvent& event) {
    if (wxWindow* parent = GetParent()) {
        // The parent's queue owns the clone. The original is not skipped, so its handling ends
        // here.
        parent->GetEventHandler()->QueueEvent(event.Clone());
    }
}

}  // namespace Veltrano
