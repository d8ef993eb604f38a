/*
 * Gives a scrolled window two thin hand-drawn bars in place of the platform's, and lets their
 * thumbs move the content. Setting the virtual size decides which bars show and fits them; a
 * resize refits the ones already shown. During a drag the thumb goes up through its bar to the
 * scrolled window, turns pointer distance into content pixels and shifts the window's children by
 * the difference. The offset reached so far is kept in the thumb, in m_scrolled. The chain relies
 * on parentage: a thumb has to be the child of a ScrollBar, and the bar a child of the window it
 * scrolls.
 */
#include "view/widget/ScrolledWindow.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>

namespace Veltrano {

namespace {

// wx windows are to be ended through Destroy, not a plain delete, so the shared pointer to the
// thumb needs its own deleter.
struct WindowDeleter {
    void operator()(wxWindow* window) const {
        if (window) {
            window->Destroy();
        }
    }
};

// Drops the fraction: 255 at 0.9 gives 229. The factor has to lie between 0 and 1 for the result
// to fit a byte.
unsigned char Scaled(unsigned char value, float factor) {
    return static_cast<unsigned char>(static_cast<int>(value * factor));
}

}  // namespace

// ScrollThumb ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ScrollThumb, wxControl)
    EVT_PAINT(ScrollThumb::OnPanit)
    EVT_ENTER_WINDOW(ScrollThumb::OnEnter)
    EVT_LEAVE_WINDOW(ScrollThumb::OnLeave)
    EVT_LEFT_DOWN(ScrollThumb::OnMouseLeftDown)
    EVT_LEFT_UP(ScrollThumb::OnMouseLeftUp)
    EVT_MOTION(ScrollThumb::OnMontion)
    EVT_MOUSE_CAPTURE_LOST(ScrollThumb::OnMouseLost)
wxEND_EVENT_TABLE()

ScrollThumb::ScrollThumb() = default;

ScrollThumb::ScrollThumb(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name) {
    Create(parent, id, pos, size, style, validator, name);
}

bool ScrollThumb::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name) {
    if (!wxControl::Create(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE, validator, name)) {
        return false;
    }
    // Init reads the parent's background, so it has to follow the base Create.
    Init();
    return true;
}

// A bar component of 140 gives 115 for hover and 103 for normal. It also resets the offset, so
// calling it on a scrolled window would lose track of how far the content has moved.
void ScrollThumb::Init() {
    const wxColour bar = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    const unsigned char r = 255 - bar.Red();
    const unsigned char g = 255 - bar.Green();
    const unsigned char b = 255 - bar.Blue();
    m_hoverColour = wxColour(r, g, b);
    m_normalColour = wxColour(Scaled(r, 0.9f), Scaled(g, 0.9f), Scaled(b, 0.9f));
    m_scrolled = 0;
    // The foreground colour holds the colour to paint with: the hover handlers switch it and
    // OnPanit reads it.
    SetForegroundColour(m_normalColour);
}

// Has to come after Create, whose Init would overwrite both colours.
void ScrollThumb::SetColours(const wxColour& normal, const wxColour& hover) {
    m_normalColour = normal;
    m_hoverColour = hover;
    SetForegroundColour(m_normalColour);
}

void ScrollThumb::OnPanit(wxPaintEvent&) {
    wxPaintDC buffered(this);
    wxGCDC dc(buffered);
    const wxColour bar = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetBackground(wxBrush(bar));
    dc.Clear();
    const wxSize size = GetClientSize();
    const wxColour colour = GetForegroundColour();
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(wxPen(colour, 1));
    // Half the smaller side as radius makes the ends round: a thumb of 8 by 40 gets 4.
    dc.DrawRoundedRectangle(GetClientAreaOrigin(), size, std::min(size.x, size.y) / 2);
}

void ScrollThumb::OnEnter(wxMouseEvent&) {
    SetForegroundColour(m_hoverColour);
    Refresh();
}

void ScrollThumb::OnLeave(wxMouseEvent&) {
    SetForegroundColour(m_normalColour);
    Refresh();
}

void ScrollThumb::OnMouseLeftDown(wxMouseEvent&) {
    // The capture keeps motion events coming when the pointer slips off the narrow thumb. It is
    // taken once, as each capture needs its own release.
    if (!HasCapture()) {
        CaptureMouse();
    }
    // Screen coordinates are used because the thumb moves during the drag; a position relative to
    // it would shift along with it.
    m_lastMouse = wxGetMousePosition();
    m_thumbPos = GetPosition();
    m_thumbSize = GetClientSize();
}

// Works in steps: each call handles the distance since the last one, scrolls the content by its
// share, then moves the thumb and remembers the pointer.
void ScrollThumb::OnMontion(wxMouseEvent&) {
    if (!HasCapture()) {
        return;
    }
    const wxPoint mouse = wxGetMousePosition();
    const wxPoint d = mouse - m_lastMouse;
    if (d.x == 0 && d.y == 0) {
        return;
    }
    auto* bar = dynamic_cast<ScrollBar*>(GetParent());
    wxWindow* scrolled = bar ? bar->GetParent() : nullptr;
    if (!bar || !scrolled) {
        return;
    }
    const wxPoint barPos = bar->GetPosition();
    const wxSize barSize = bar->GetSize();
    const wxSize virt = scrolled->GetVirtualSize();
    const wxSize client = scrolled->GetClientSize();

    // A view or content of no size has nothing to scroll: the thumb only follows.
    const bool vertical = bar->IsVertical();
    const int viewLen = vertical ? client.y : client.x;
    const int contentLen = vertical ? virt.y : virt.x;
    const int delta = vertical ? d.y : d.x;
    if (vertical) {
        m_thumbPos.y += d.y;
    } else {
        m_thumbPos.x += d.x;
    }
    if (viewLen > 0 && contentLen > 0) {
        // Content is moved by the pointer distance times content over view. With 1000 pixels of
        // content in a view of 200, 3 pixels of drag scroll 15. The thumb is then 40 long and can
        // travel 160, which makes 800, just the hidden part of the content.
        const int a = static_cast<int>(static_cast<float>(contentLen) / static_cast<float>(viewLen) *
                                       static_cast<float>(delta));
        int offset = m_scrolled + a;
        // The lower limit comes last: when the content is no longer than the view, the upper limit
        // is zero or less and the offset still has to end at 0.
        offset = std::min(offset, contentLen - viewLen);
        offset = std::max(offset, 0);
        if (offset != m_scrolled) {
            if (vertical) {
                // ScrollWindow takes a relative shift, and content moves against the scroll
                // direction: going from offset 30 to 45 shifts the children by -15.
                scrolled->ScrollWindow(0, -(offset - m_scrolled));
            } else {
                scrolled->ScrollWindow(-(offset - m_scrolled), 0);
            }
        }
        m_scrolled = offset;
    }
    // Scrolling moves every child of the window, the bar included: put it back.
    bar->Move(barPos);

    // Keeps the thumb inside the bar: a thumb of 40 in a bar of 200 stops at 160. Zero is applied
    // last, so a thumb larger than its bar sits at the start.
    m_thumbPos.x = std::max(std::min(m_thumbPos.x, barSize.x - m_thumbSize.x), 0);
    m_thumbPos.y = std::max(std::min(m_thumbPos.y, barSize.y - m_thumbSize.y), 0);
    Move(m_thumbPos);
    // Updated even when the thumb is stopped at an end, so turning back moves it at once.
    m_lastMouse = mouse;
}

void ScrollThumb::OnMouseLeftUp(wxMouseEvent&) {
    // Without the capture no drag is under way here, and releasing a capture that is not held is
    // an error in wx.
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    auto* bar = dynamic_cast<ScrollBar*>(GetParent());
    wxWindow* scrolled = bar ? bar->GetParent() : nullptr;
    if (!bar || !scrolled) {
        return;
    }
    const int orientation = bar->IsVertical() ? wxVERTICAL : wxHORIZONTAL;
    const int position = bar->IsVertical() ? m_lastMouse.y : m_lastMouse.x;
    // Sent through the window's event handler chain, so handlers pushed onto it see the event too,
    // and queued so that it is handled after this method has returned.
    scrolled->GetEventHandler()->QueueEvent(
        new wxScrollWinEvent(wxEVT_SCROLLWIN_THUMBRELEASE, position, orientation));
}

// wx expects a window that captures the mouse to handle this event. Nothing needs resetting, since
// motion and release both check HasCapture and do nothing once it is gone.
void ScrollThumb::OnMouseLost(wxMouseCaptureLostEvent&) {}

// ScrollBar -----------------------------------------------------------------------

ScrollBar::ScrollBar() : m_thumb(new ScrollThumb(), WindowDeleter()), m_thickness(DEFAULT_THICKNESS) {}

// The delegated constructor makes the thumb object, which Create then needs to build its native
// window.
ScrollBar::ScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const wxString& name)
    : ScrollBar() {
    Create(parent, id, pos, size, style, validator, name);
}

ScrollBar::~ScrollBar() {
    // The thumb goes first, while its parent still exists.
    m_thumb.reset();
}

bool ScrollBar::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator, const wxString& name) {
    wxASSERT_MSG(parent, "parent");
    // The two orientations exclude each other. A style with neither gives a horizontal bar, since
    // only wxVERTICAL is tested below.
    wxASSERT_MSG(!((style & wxORIENTATION_MASK) == wxORIENTATION_MASK),
                 "!((style&wxORIENTATION_MASK) == wxORIENTATION_MASK)");
    wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name);
    m_vertical = (style & wxVERTICAL) != 0;
    if (parent) {
        const wxColour base = parent->GetBackgroundColour();
        // Has to be set before the thumb is created, because the thumb derives its colours from
        // this background. A parent component of 255 gives 178.
        SetBackgroundColour(wxColour(Scaled(base.Red(), 0.7f), Scaled(base.Green(), 0.7f), Scaled(base.Blue(), 0.7f)));
    }
    Bind(wxEVT_LEFT_DOWN, &ScrollBar::OnMouseLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ScrollBar::OnMouseLeftUp, this);
    m_thumb->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxControlNameStr);
    return true;
}

// In a parent of 300 by 200 with thickness 8, the vertical bar goes to x = 292 and the horizontal
// one to y = 192. Each spans the full side, so they overlap in the bottom right corner.
void ScrollBar::AdjustSize() {
    wxWindow* parent = GetParent();
    if (!parent) {
        return;
    }
    const wxSize p = parent->GetSize();
    if (m_vertical) {
        SetSize(p.x - m_thickness, 0, m_thickness, p.y);
    } else {
        SetSize(0, p.y - m_thickness, p.x, m_thickness);
    }
}

// Sets only the size; where the thumb stands along the bar is left to the dragging code.
void ScrollBar::AdjustThumbSize() const {
    wxWindow* parent = GetParent();
    if (!parent || !m_thumb) {
        return;
    }
    const wxSize virt = parent->GetVirtualSize();
    const wxSize client = parent->GetClientSize();
    // Before the first layout either size can still be zero: nothing to size yet.
    if (m_vertical) {
        if (virt.y <= 0 || client.y <= 0) {
            return;
        }
        // Multiplied before dividing, as the integer share 200 / 1000 would be 0. A view of 200 on
        // content of 1000 gives 200 * 200 / 1000 = 40.
        m_thumb->SetSize(wxSize(m_thickness, client.y * client.y / virt.y));
    } else {
        if (virt.x <= 0 || client.x <= 0) {
            return;
        }
        m_thumb->SetSize(wxSize(client.x * client.x / virt.x, m_thickness));
    }
}

// Bound but empty: a click on the bar beside the thumb ends here without scrolling.
void ScrollBar::OnMouseLeftDown(wxMouseEvent&) {}

void ScrollBar::OnMouseLeftUp(wxMouseEvent&) {}

// ScrolledWindow ------------------------------------------------------------------

ScrolledWindow::ScrolledWindow() { Init(); }

ScrolledWindow::ScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name) {
    Init();
    Create(parent, id, pos, size, style, name);
}

// The bars are members, so they are gone before the base class deletes its remaining children.
// Each takes itself off the child list as it is destroyed, which prevents a second deletion.
ScrolledWindow::~ScrolledWindow() = default;

void ScrolledWindow::Init() {
    m_barThickness = ScrollBar::DEFAULT_THICKNESS;
    Bind(wxEVT_SIZE, &ScrolledWindow::OnSize, this);
}

void ScrolledWindow::PostCreation() {
    // The platform's bars can only be switched off once the native window exists.
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    m_vBar.SetThickness(m_barThickness);
    m_hBar.SetThickness(m_barThickness);
    m_vBar.Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVERTICAL, wxDefaultValidator, wxControlNameStr);
    m_hBar.Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHORIZONTAL, wxDefaultValidator,
                  wxControlNameStr);
    // Comes before the hiding, because AdjustScrollBar passes over hidden bars. From here on they
    // stay hidden until DoSetVirtualSize finds an overflow.
    AdjustScrollBar();
    m_vBar.Hide();
    m_hBar.Hide();
}

void ScrolledWindow::AdjustScrollBar() {
    for (ScrollBar* bar : {&m_vBar, &m_hBar}) {
        // A size event can arrive before the bars have native windows, hence the handle check.
        // Hidden bars can wait, as they are fitted again when they are shown.
        if (bar->GetHandle() && bar->IsShown()) {
            bar->AdjustSize();
            bar->AdjustThumbSize();
        }
    }
}

void ScrolledWindow::DoSetVirtualSize(int width, int height) {
    // Comes first, because sizing the thumbs reads the virtual size back from this window.
    wxScrolledWindow::DoSetVirtualSize(width, height);
    const wxSize client = GetClientSize();
    struct Axis {
        ScrollBar& bar;
        bool overflow;
    };
    // Each axis is judged alone, and an exact fit is no overflow: a view of 300 by 200 with
    // content of 300 by 1000 shows just the vertical bar.
    for (const Axis& axis : {Axis{m_vBar, client.y < height}, Axis{m_hBar, client.x < width}}) {
        if (!axis.bar.GetHandle()) {
            continue;
        }
        if (axis.overflow) {
            // Fitted before it is shown, so the bar does not appear at an outdated place or size.
            axis.bar.AdjustSize();
            axis.bar.AdjustThumbSize();
            axis.bar.Show();
        } else {
            axis.bar.Hide();
        }
    }
}

// Only refits the bars that are already visible; whether a bar shows at all is decided in
// DoSetVirtualSize.
void ScrolledWindow::OnSize(wxSizeEvent&) { AdjustScrollBar(); }

}  // namespace Veltrano
