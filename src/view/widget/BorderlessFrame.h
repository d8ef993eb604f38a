#pragma once

#include <wx/cursor.h>
#include <wx/frame.h>

// A top-level frame without window-manager decorations that moves and resizes
// itself under the mouse: dragging the interior moves it, dragging a border band
// resizes it. It can collapse to its minimum size in the corner of its normal
// ("real") rectangle that faces the nearer screen edges, and expand back,
// optionally on losing and regaining activation.
//
// The style given to Create is kept for this class's own checks: wxRESIZE_BORDER
// switches resizing by the mouse on, wxCAPTION collapsing on deactivation. The
// native frame itself is created without decorations.
class wxBorderlessFrame : public wxFrame {
public:
    // Zones of the 3x3 grid under the mouse, row by row; -1 = none.
    enum Zone { ZONE_NONE = -1, ZONE_INTERIOR = 4 };
    // Styles removed from the native frame.
    static constexpr long STRIPPED_STYLES = 0x3F201E40;
    // Widths of the border bands, not scaled.
    static constexpr int LEADING_BAND = 5;   // left and top
    static constexpr int TRAILING_BAND = 4;  // right and bottom

    wxBorderlessFrame();
    wxBorderlessFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_FRAME_STYLE, const wxString& name = wxFrameNameStr);
    ~wxBorderlessFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_FRAME_STYLE, const wxString& name = wxFrameNameStr);

    void SetRealPosition(const wxRect& rect);
    const wxRect& GetRealPosition() const { return m_realRect; }
    void Collapse();
    void Uncollapse();
    bool IsCollapsed() const { return m_collapsed; }
    bool ResizeNeed() const;
    int GetZone() const { return m_zone; }

    // The zone of client point (x, y) in a frame of w x h.
    static int ZoneAt(int x, int y, int w, int h);
    // Where the frame goes when it collapses to minSize from the real rectangle
    // inside the display's client area.
    static wxRect CollapsedRect(const wxRect& real, const wxSize& minSize, const wxRect& area);
    // The real rectangle brought back inside the client area; left and top win.
    static wxRect ClampedRect(const wxRect& real, const wxRect& area);

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    void DoSetClientSize(int width, int height) override;

private:
    void Init();
    wxRect DisplayArea() const;
    void RecordRealRect();

    void OnActivate(wxActivateEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnSize(wxSizeEvent& event);

    wxCursor* m_cursorNS = nullptr;
    wxCursor* m_cursorWE = nullptr;
    wxCursor* m_cursorNESW = nullptr;
    wxCursor* m_cursorNWSE = nullptr;
    wxRect m_realRect;
    bool m_collapsed = false;
    int m_zone = ZONE_NONE;
    long m_style = 0;
    wxPoint m_lastMouse;

    wxDECLARE_EVENT_TABLE();
};
