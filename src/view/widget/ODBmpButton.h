#pragma once

#include <wx/anybutton.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/graphics.h>
#include <wx/panel.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// The push button of every screen: an owner-drawn child panel with a background image or a
// rounded, optionally bordered fill, an icon and a one-line label, each chosen per state
// (normal 0, hover 1, pressed 2, disabled 3, focused 4; pressed is also the selected look).
// A click (press, then release while the button still holds the capture taken at the press)
// queues one wxEVT_BUTTON on the button, with its id and, as the event string, its window name.
// Selectable buttons stay selected after a click (radio-like); with toggle a click flips them.
// Setters never redraw: set several values, then call Draw() once.
class ODBmpButton : public OwnerDrawWindow<wxPanel> {
public:
    using State = wxAnyButtonBase::State;

    ODBmpButton(const wxBitmap& background, const wxBitmap& bitmap, const wxString& label, bool selectable = false,
                bool toggle = false);

    // Creates the panel (always wxBORDER_NONE | wxTAB_TRAVERSAL; `style` is not used) and
    // renders it; the name becomes the string of every click event.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);

    void DoSetBitmap(const wxBitmap& bitmap, State state);
    void DoSetBackground(const wxBitmap& bitmap, State state);
    void DoSetBackground(const wxColour& colour, State state);
    void DoSetForeground(const wxColour& colour, State state);
    void DoSetBorderColour(const wxColour& colour, State state);

    // Normal-state icon and the side of the label it stands on.
    void SetBitmap(const wxBitmap& bitmap, wxDirection side = wxTOP);
    void SetPreesedBitmap(const wxBitmap& bitmap);
    void SetBackground(const wxColour& colour) { DoSetBackground(colour, State::State_Normal); }
    void SetForeground(const wxColour& colour) { DoSetForeground(colour, State::State_Normal); }

    // Normal-state fill and label colours; the window's own colours stay as they are.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    // The label text only; no redraw.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }

    void SetSelected(bool selected);
    void ToggleSelected() { SetSelected(!m_selected); }
    bool IsSelected() const { return m_selected; }
    int GetState() const { return m_state; }

    // false: disabled look, the mouse ignored (the native window stays enabled); true: normal
    // look, even when selected. Binding follows the state, so repeated calls are harmless.
    bool Enable(bool enable = true) override;

    // Top-left points of icon and label in this button (see the static form).
    void CalcPostion(const wxSize& iconSize, const wxSize& labelSize, wxPoint& iconPoint, wxPoint& labelPoint) const;
    // The same for any window size, side, alignment, gap and margin.
    static void CalcPostion(const wxSize& windowSize, wxDirection side, int align, int gap, int margin,
                            const wxSize& iconSize, const wxSize& labelSize, wxPoint& iconPoint, wxPoint& labelPoint);

    wxBitmap DrawContent() override;

    // Set directly by the creating view.
    int m_gap = 0;
    int m_borderWidth = 0;
    double m_radius = 0;
    wxDirection m_bitmapPosition = wxTOP;
    int m_align = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    int m_margin = 0;
    bool m_selectable = false;
    bool m_selected = false;
    bool m_toggle = false;
    // Presses, releases and double clicks also reach the parent windows.
    bool m_propagateMouse = true;

protected:
    // Drawn last, over the button (tool bar buttons add their marks here).
    virtual void DrawAddition(wxGraphicsContext* gc);

    int m_state = State::State_Normal;

private:
    static constexpr int STATES = State::State_Max;

    void BindMouse(bool bind);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void PassOn(wxMouseEvent& event) const;

    wxBitmap m_backgroundBitmaps[STATES];
    wxBitmap m_bitmaps[STATES];
    wxColour m_backgroundColours[STATES];
    wxColour m_foregroundColours[STATES];
    wxColour m_borderColours[STATES];
    wxString m_label;
    bool m_mouseBound = false;
};

}  // namespace Veltrano
