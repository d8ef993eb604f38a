#pragma once

#include <wx/button.h>
#include <wx/dc.h>

namespace Veltrano {

// A push button that paints itself: a rounded (or square, optionally side-ruled)
// background in a colour per state, an optional bitmap per state (the button's own
// normal, current, pressed, disabled and focus bitmaps) and a centred label. Keys
// never press it; a release inside after a press on it queues wxEVT_BUTTON on it.
// The release comes to the button wherever the pointer is, by the pointer grab that
// the press gives its native window.
//
// wxGTK sends no paint events to native controls, so the button draws from the GTK
// "draw" signal of its widget, which GTK already double-buffers.
class RoundedButton : public wxButton {
public:
    RoundedButton();
    RoundedButton(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = wxButtonNameStr);
    ~RoundedButton() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxButtonNameStr);

    void SetLabel(const wxString& label) override;

    // The fill, border and bitmap of the current state.
    void SelectColourAndBitmap(wxColour& fill, wxColour& border, wxBitmap& bitmap) const;
    // Queues wxEVT_BUTTON with the button's id and the button as event object.
    void SendClickEvent();
    // Draws the whole button at `size` on `dc` (the paint handler's work).
    void Render(wxDC& dc, const wxSize& size) const;

    // Look per state: the normal fill is the window's background colour, the label is
    // drawn in the window's foreground colour and font in every state.
    wxColour m_borderColour;
    wxColour m_pressedBorderColour;
    wxColour m_hoverBorderColour;
    wxColour m_disabledBorderColour;
    wxColour m_pressedBackgroundColour;
    wxColour m_hoverBackgroundColour;
    wxColour m_disabledBackgroundColour;
    wxDirection m_bitmapPosition;
    int m_bitmapMarginX;
    int m_bitmapMarginY;
    // Corner radius: -1 = half the smaller side, 0 = square corners with side rules.
    double m_radius;
    // 0 normal, 1 hover, 2 pressed; 3 disabled and 4 focused only when set by hand.
    int m_state;
    // With square corners: the sides (wxLEFT, wxRIGHT, wxTOP, wxBOTTOM) that get a line.
    int m_borderSides;
    int m_borderWidth;
    int m_borderInset;

protected:
    void DoSetBitmapMargins(wxCoord x, wxCoord y) override;
    void DoSetBitmapPosition(wxDirection dir) override;

private:
    void Init();
    void OnPaint(wxPaintEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKey(wxKeyEvent& event);

    // A press began on the button and its release has not come yet.
    bool m_pressed = false;
};

}  // namespace Veltrano
