#pragma once

#include <wx/control.h>
#include <wx/scrolwin.h>
#include <wx/sharedptr.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

// The pill-shaped thumb of a ScrollBar; dragging it scrolls the bar's parent.
class ScrollThumb : public wxControl {
public:
    ScrollThumb();
    ScrollThumb(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxControlNameStr);

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxControlNameStr);
    // Colours from the bar's background: hover is its inverse, normal 0.9 of that.
    void Init();
    void SetColours(const wxColour& normal, const wxColour& hover);

    const wxColour& GetNormalColour() const { return m_normalColour; }
    const wxColour& GetHoverColour() const { return m_hoverColour; }
    // How far the content is scrolled along the bar, in pixels.
    int GetScrolled() const { return m_scrolled; }

private:
    void OnPanit(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);
    void OnMontion(wxMouseEvent& event);
    void OnMouseLost(wxMouseCaptureLostEvent& event);

    wxColour m_normalColour;
    wxColour m_hoverColour;
    wxPoint m_lastMouse;
    wxPoint m_thumbPos;
    wxSize m_thumbSize;
    int m_scrolled = 0;

    wxDECLARE_EVENT_TABLE();
};

// A thin bar along the right (wxVERTICAL) or bottom (wxHORIZONTAL) edge of its
// parent, carrying one ScrollThumb.
class ScrollBar : public wxControl {
public:
    static constexpr int DEFAULT_THICKNESS = 8;

    ScrollBar();
    ScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxVERTICAL,
              const wxValidator& validator = wxDefaultValidator, const wxString& name = wxControlNameStr);
    ~ScrollBar() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxVERTICAL,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxControlNameStr);
    // Places the bar along its parent's edge.
    void AdjustSize();
    // Sizes the thumb to the visible share of the parent's virtual size.
    void AdjustThumbSize() const;

    bool IsVertical() const { return m_vertical; }
    ScrollThumb* GetThumb() const { return m_thumb.get(); }
    void SetThickness(int thickness) { m_thickness = thickness; }
    int GetThickness() const { return m_thickness; }

private:
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);

    bool m_vertical = false;
    wxSharedPtr<ScrollThumb> m_thumb;
    int m_thickness = DEFAULT_THICKNESS;
};

// A scrolled panel that hides the platform's scroll bars and shows thin ScrollBars
// along its right and bottom edges while the content is larger than the view.
class ScrolledWindow : public TwoStepWindow<wxScrolledWindow> {
public:
    ScrolledWindow();
    ScrolledWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxScrolledWindowStyle,
                   const wxString& name = wxPanelNameStr);
    ~ScrolledWindow() override;

    // Switches the platform's bars off and builds the two thin ones, hidden.
    void PostCreation() override;
    // For each shown bar, vertical first: place it, then size its thumb.
    void AdjustScrollBar();

    ScrollBar& GetVBar() { return m_vBar; }
    ScrollBar& GetHBar() { return m_hBar; }

protected:
    void DoSetVirtualSize(int width, int height) override;

private:
    void Init();
    void OnSize(wxSizeEvent& event);

    ScrollBar m_vBar;
    ScrollBar m_hBar;
    int m_barThickness = ScrollBar::DEFAULT_THICKNESS;
};

}  // namespace Veltrano
