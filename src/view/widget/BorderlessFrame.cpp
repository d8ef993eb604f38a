/*
 * Tracks the mouse to move and resize a frame that has no native border, and keeps its normal
 * rectangle apart from the collapsed one. Without the capture, OnMotion picks the zone and its
 * cursor; a press takes the capture, and from then on motion changes the geometry according to the
 * zone picked last. Changes made through SetSize end in DoSetSize, which copies the result into
 * m_realRect unless the frame is collapsed. Collapse and Uncollapse therefore switch m_collapsed
 * before they resize.
 */
#include "view/widget/BorderlessFrame.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/utils.h>

wxBEGIN_EVENT_TABLE(wxBorderlessFrame, wxFrame)
    EVT_ACTIVATE(wxBorderlessFrame::OnActivate)
    EVT_LEAVE_WINDOW(wxBorderlessFrame::OnLeaveWindow)
    EVT_LEFT_DOWN(wxBorderlessFrame::OnLeftDown)
    EVT_LEFT_UP(wxBorderlessFrame::OnLeftUp)
    EVT_MOTION(wxBorderlessFrame::OnMotion)
    EVT_MOUSE_CAPTURE_LOST(wxBorderlessFrame::OnCaptureLost)
    EVT_MOVE(wxBorderlessFrame::OnMove)
    EVT_SIZE(wxBorderlessFrame::OnSize)
wxEND_EVENT_TABLE()

namespace {

// One axis of a border drag: `side` 0 moves the near edge, 2 the far one, 1 neither. A change
// that would make `length` smaller than `minimum` is refused; `last` follows the pointer only
// when the edge moved.
void DragEdge(int side, int delta, int minimum, int mouse, int& pos, int& length, int& last) {
    // With position 100, length 400 and minimum 200, a near edge dragged by 30 gives 130 and 370.
    // A drag by 250 would leave 150 and is refused; since last stays put, the next delta is still
    // measured from the last accepted point, so the edge stays in step with the pointer when it
    // comes back.
    if (side == 0 && length - delta >= minimum) {
        pos += delta;
        length -= delta;
        last = mouse;
    } else if (side == 2 && length + delta >= minimum) {
        length += delta;
        last = mouse;
    }
}

}  // namespace

wxBorderlessFrame::wxBorderlessFrame() { Init(); }

wxBorderlessFrame::wxBorderlessFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name) {
    Init();
    Create(parent, id, title, pos, size, style, name);
}

wxBorderlessFrame::~wxBorderlessFrame() {
    delete m_cursorNS;
    delete m_cursorWE;
    delete m_cursorNESW;
    delete m_cursorNWSE;
}

void wxBorderlessFrame::Init() {
    m_realRect = wxRect(100, 100, 400, 300);
    m_collapsed = false;
    m_zone = ZONE_NONE;
    m_style = 0;
    m_lastMouse = wxPoint(0, 0);
}

bool wxBorderlessFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name) {
    // The full style is kept because the native one has bits taken out, while OnActivate and
    // OnMotion test what the caller asked for.
    m_style = style;
    const long nativeStyle = (style & ~STRIPPED_STYLES) | wxBORDER_NONE;
    if (!wxFrame::Create(parent, id, title, pos, size, nativeStyle, name)) {
        return false;
    }
    m_cursorNS = new wxCursor(wxCURSOR_SIZENS);
    m_cursorWE = new wxCursor(wxCURSOR_SIZEWE);
    m_cursorNESW = new wxCursor(wxCURSOR_SIZENESW);
    m_cursorNWSE = new wxCursor(wxCURSOR_SIZENWSE);
    // The frame's geometry is its real rectangle from the start, not only after a move.
    RecordRealRect();
    return true;
}

int wxBorderlessFrame::ZoneAt(int x, int y, int w, int h) {
    // In a frame 400 wide, x from 0 to 4 is column 0, 5 to 395 column 1 and 396 onwards column 2.
    // Rows work alike, so the top right corner is zone 2 and the bottom right one zone 8.
    const int column = x < LEADING_BAND ? 0 : (x < w - TRAILING_BAND ? 1 : 2);
    const int row = y < LEADING_BAND ? 0 : (y < h - TRAILING_BAND ? 1 : 2);
    return row * 3 + column;
}

wxRect wxBorderlessFrame::CollapsedRect(const wxRect& real, const wxSize& minSize, const wxRect& area) {
    int x = real.x;
    // Take a real rectangle of 400 x 300 at (1200, 600), a minimum of 200 x 40 and an area of 1920
    // x 1040 at (0, 0). The rectangle's centre lies right of and below the area's, so its right
    // and bottom edges are kept and the result sits at (1400, 860). An exact tie also goes right
    // and down.
    if (area.x + area.width / 2 <= real.x + real.width / 2) {
        x = real.x + real.width - minSize.x;
    }
    int y = real.y;
    if (area.y + area.height / 2 <= real.y + real.height / 2) {
        y = real.y + real.height - minSize.y;
    }
    x = std::max(std::min(x, area.x + area.width - minSize.x), area.x);
    y = std::max(std::min(y, area.y + area.height - minSize.y), area.y);
    return wxRect(x, y, minSize.x, minSize.y);
}

wxRect wxBorderlessFrame::ClampedRect(const wxRect& real, const wxRect& area) {
    wxRect r = real;
    r.x = std::max(std::min(r.x, area.x + area.width - r.width), area.x);
    r.y = std::max(std::min(r.y, area.y + area.height - r.height), area.y);
    return r;
}

wxRect wxBorderlessFrame::DisplayArea() const {
    int index = wxDisplay::GetFromWindow(this);
    if (index == wxNOT_FOUND) {
        index = 0;
    }
    return wxDisplay(static_cast<unsigned>(index)).GetClientArea();
}

void wxBorderlessFrame::RecordRealRect() {
    if (!m_collapsed) {
        // A top-level window's position is its screen position.
        m_realRect = wxRect(GetPosition(), GetSize());
    }
}

void wxBorderlessFrame::SetRealPosition(const wxRect& rect) {
    m_realRect = rect;
    if (!m_collapsed) {
        SetSize(rect, wxSIZE_AUTO);
    }
}

void wxBorderlessFrame::Collapse() {
    // Set before SetSize, which ends in RecordRealRect; otherwise the small rectangle would
    // overwrite the one to return to.
    m_collapsed = true;
    const wxRect target = CollapsedRect(m_realRect, GetMinSize(), DisplayArea());
    SetSize(target, wxSIZE_AUTO);
}

void wxBorderlessFrame::Uncollapse() {
    // The clamp uses the display the frame is on now. OnActivate also gets here with a frame that
    // is not collapsed, which is then just brought back inside the area.
    m_realRect = ClampedRect(m_realRect, DisplayArea());
    m_collapsed = false;
    SetSize(m_realRect, wxSIZE_AUTO);
}

bool wxBorderlessFrame::ResizeNeed() const {
    return m_zone >= 0 && m_zone <= 8 && m_zone != ZONE_INTERIOR;
}

void wxBorderlessFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxFrame::DoSetSize(x, y, width, height, sizeFlags);
    RecordRealRect();
}

void wxBorderlessFrame::DoSetClientSize(int width, int height) {
    wxFrame::DoSetClientSize(width, height);
    RecordRealRect();
}

void wxBorderlessFrame::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (!(m_style & wxCAPTION)) {
        return;
    }
    if (event.GetActive()) {
        Uncollapse();
    } else {
        Collapse();
    }
}

void wxBorderlessFrame::OnLeaveWindow(wxMouseEvent& event) {
    SetCursor(wxNullCursor);
    event.Skip();
}

void wxBorderlessFrame::OnLeftDown(wxMouseEvent&) {
    m_lastMouse = wxGetMousePosition();
    if (!HasCapture()) {
        CaptureMouse();
    }
}

void wxBorderlessFrame::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) {
        ReleaseMouse();
    }
}

void wxBorderlessFrame::OnCaptureLost(wxMouseCaptureLostEvent&) { m_zone = ZONE_NONE; }

void wxBorderlessFrame::OnMotion(wxMouseEvent&) {
    const wxPoint mouse = wxGetMousePosition();
    const bool resizable = (m_style & wxRESIZE_BORDER) && !m_collapsed;

    if (!HasCapture()) {
        if (!resizable) {
            m_zone = ZONE_INTERIOR;
            SetCursor(wxNullCursor);
            return;
        }
        const wxPoint client = ScreenToClient(mouse);
        const wxSize size = GetSize();
        m_zone = ZoneAt(client.x, client.y, size.x, size.y);
        static const int kNone = -1;
        const int kinds[9] = {3, 0, 2, 1, kNone, 1, 2, 0, 3};  // NWSE, NS, NESW, WE
        wxCursor* const cursors[4] = {m_cursorNS, m_cursorWE, m_cursorNESW, m_cursorNWSE};
        const int kind = kinds[m_zone];
        SetCursor(kind == kNone || !cursors[kind] ? wxNullCursor : *cursors[kind]);
        return;
    }

    // No zone is known after a lost capture or when the press came before any motion, so the drag
    // counts as a move.
    if (m_zone == ZONE_NONE) {
        m_zone = ZONE_INTERIOR;
    }
    // Screen coordinates are used because the frame itself moves during the drag, which would
    // shift client coordinates.
    const int dx = mouse.x - m_lastMouse.x;
    const int dy = mouse.y - m_lastMouse.y;
    if (dx == 0 && dy == 0) {
        return;
    }
    wxPoint pos = GetPosition();
    wxSize size = GetSize();
    if (resizable) {
        const wxSize minSize = GetMinSize();
        // Zone 2 splits into column 2 and row 0, so the right and top edges follow the pointer.
        // The interior, zone 4, gives 1 and 1 and changes nothing here.
        DragEdge(m_zone % 3, dx, minSize.x, mouse.x, pos.x, size.x, m_lastMouse.x);
        DragEdge(m_zone / 3, dy, minSize.y, mouse.y, pos.y, size.y, m_lastMouse.y);
    }
    if (m_zone == ZONE_INTERIOR) {
        pos.x += dx;
        pos.y += dy;
        m_lastMouse = mouse;
    }
    SetSize(pos.x, pos.y, size.x, size.y, wxSIZE_AUTO);
}

void wxBorderlessFrame::OnMove(wxMoveEvent& event) {
    // Picks up moves that did not come through DoSetSize; a collapsed frame's position must not
    // replace the real one.
    if (!m_collapsed) {
        m_realRect.SetPosition(event.GetPosition());
    }
    event.Skip();
}

void wxBorderlessFrame::OnSize(wxSizeEvent& event) {
    if (!m_collapsed) {
        m_realRect.SetSize(event.GetSize());
    }
    event.Skip();
}
