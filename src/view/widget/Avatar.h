#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

namespace Veltrano {

// A picture shown as a circle of a given diameter. The picture is drawn square
// and a thick ring in the parent's background colour hides its corners, so only
// the inscribed circle shows. Clicks travel on to the parents; a double click is
// queued to the parent.
class Avatar : public wxPanel {
public:
    Avatar(wxWindow* parent, int diameter);

    // Cuts the top-left square of the bitmap (its side rounded down to an even
    // number) and scales it to the diameter. An invalid bitmap is ignored. No repaint.
    void SetBitmap(const wxBitmap& bitmap);
    // New diameter: re-places the drawing panel and re-cuts the stored picture.
    void SetDiam(int diameter);

    int GetDiam() const { return m_diameter; }
    const wxBitmap& GetPicture() const { return m_picture; }
    wxWindow* GetDrawingPanel() { return &m_drawing; }

    // The square cut and scale of SetBitmap, on its own.
    static wxBitmap CutCircleSource(const wxBitmap& bitmap, int diameter);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftMosueEvent(wxMouseEvent& event);
    void OnMouseLostEvent(wxMouseCaptureLostEvent& event);
    void OnLeftMouseDClickEvent(wxMouseEvent& event);

    int m_diameter;
    // Member object and child window: it goes before the panel's own children are
    // destroyed, so it must never be destroyed through Destroy().
    wxPanel m_drawing;
    wxBitmap m_picture;
};

}  // namespace Veltrano
