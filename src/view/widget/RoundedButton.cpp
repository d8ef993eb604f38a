/*
 * Draws a push button by hand and turns a mouse press and release into a queued click event. Both
 * ways to the screen, the GTK draw signal and the wx paint event, end in Render, which asks
 * SelectColourAndBitmap for the look that goes with m_state. The mouse handlers change m_state and
 * call Refresh, so the new look appears at the next draw. m_pressed is kept apart from m_state,
 * because the hover handlers overwrite the state while a press is still held. Init has to come
 * before Create, so that the look and the event bindings are in place when the native widget
 * appears.
 */
#include "view/widget/RoundedButton.h"

#include <algorithm>
#include <memory>

#include <gtk/gtk.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include "view/widget/Style.h"

namespace Veltrano {

namespace {

// Runs ahead of the widget's default draw handler, and the return value decides whether that one
// still runs: TRUE ends the signal, FALSE lets GTK go on. `data` is the button that Create
// registered, valid until the destructor disconnects the handler.
gboolean DrawRoundedButton(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* button = static_cast<RoundedButton*>(data);
    wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
    // Without a graphics context the native drawing is let through, so the button does not stay
    // blank.
    if (!gc) {
        return FALSE;
    }
    wxGCDC dc(gc);  // owns the context
    // GTK hands over a cairo context whose origin is the widget's top left corner, so the
    // allocated width and height are enough to place everything.
    button->Render(dc, wxSize(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)));
    // Nothing of the native button's own drawing (frame, label child) shows.
    return TRUE;
}

}  // namespace

RoundedButton::RoundedButton() { Init(); }

RoundedButton::RoundedButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Init();
    Create(parent, id, label, pos, size, style, validator, name);
}

RoundedButton::~RoundedButton() {
    // The native widget outlives this part of the object: it must not call back into it.
    if (GtkWidget* widget = GetHandle()) {
        // Matches on both function and data, so other handlers on the widget stay connected. A
        // button that was default-constructed and never created has no handle and skips this.
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(DrawRoundedButton), this);
    }
}

// A null colour means "not set": a state without its own colour falls back to the normal one, and
// a missing border colour falls back to the fill.
void RoundedButton::Init() {
    m_borderColour = wxNullColour;
    m_pressedBorderColour = wxNullColour;
    m_hoverBorderColour = wxNullColour;
    m_disabledBorderColour = wxNullColour;
    m_pressedBackgroundColour = wxNullColour;
    m_hoverBackgroundColour = wxNullColour;
    m_disabledBackgroundColour = wxNullColour;
    m_bitmapPosition = wxLEFT;
    m_bitmapMarginX = VTStyle::padding_almost_none;
    m_bitmapMarginY = VTStyle::padding_almost_none;
    m_radius = -1;
    m_state = State_Normal;
    m_borderSides = 0;
    m_borderWidth = 1;
    m_borderInset = 0;

    // Except for OnFocus, these handlers do not skip their events, so wx takes the events as
    // handled.
    Bind(wxEVT_PAINT, &RoundedButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &RoundedButton::OnMouseEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &RoundedButton::OnMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &RoundedButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &RoundedButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &RoundedButton::OnMouseCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &RoundedButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &RoundedButton::OnFocus, this);
    Bind(wxEVT_KEY_DOWN, &RoundedButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &RoundedButton::OnKey, this);
}

bool RoundedButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    // The caller's border bits are cleared before wxBORDER_NONE is added; otherwise two border
    // styles could end up combined in one value.
    if (!wxButton::Create(parent, id, label, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE, validator, name)) {
        return false;
    }
    SetDoubleBuffered(true);
    if (GtkWidget* widget = GetHandle()) {
        // Needs the native widget, so it can only follow a successful base Create.
        g_signal_connect(widget, "draw", G_CALLBACK(DrawRoundedButton), this);
    }
    return true;
}

void RoundedButton::SetLabel(const wxString& label) {
    wxButton::SetLabel(label);
    // The best size is cached and depends on the label; without this, layouts would go on using
    // the width of the old text.
    InvalidateBestSize();
    Refresh();
}

// The margins are only stored for Render. No repaint is asked for here, so a change shows at the
// next one.
void RoundedButton::DoSetBitmapMargins(wxCoord x, wxCoord y) {
    m_bitmapMarginX = x;
    m_bitmapMarginY = y;
}

void RoundedButton::DoSetBitmapPosition(wxDirection dir) { m_bitmapPosition = dir; }

// Starts from the normal look and replaces each part on its own, only where the state has a valid
// value. With a hover fill but no hover border set, hovering changes the fill and keeps
// m_borderColour. `border` can come back invalid, which the caller has to handle.
void RoundedButton::SelectColourAndBitmap(wxColour& fill, wxColour& border, wxBitmap& bitmap) const {
    bitmap = GetBitmap();
    fill = GetBackgroundColour();
    border = m_borderColour;
    auto take = [&](const wxColour& stateFill, const wxBitmap& stateBitmap, const wxColour& stateBorder) {
        if (stateFill.IsOk()) {
            fill = stateFill;
        }
        if (stateBitmap.IsOk()) {
            bitmap = stateBitmap;
        }
        if (stateBorder.IsOk()) {
            border = stateBorder;
        }
    };
    switch (m_state) {
        case State_Current:
            take(m_hoverBackgroundColour, GetBitmapCurrent(), m_hoverBorderColour);
            break;
        case State_Pressed:
            take(m_pressedBackgroundColour, GetBitmapPressed(), m_pressedBorderColour);
            break;
        case State_Disabled:
            take(m_disabledBackgroundColour, GetBitmapDisabled(), m_disabledBorderColour);
            break;
        // Focus has only a bitmap of its own; the null colours leave the normal fill and border in
        // place.
        case State_Focused:
            take(wxNullColour, GetBitmapFocus(), wxNullColour);
            break;
        default:
            break;
    }
}

void RoundedButton::Render(wxDC& dc, const wxSize& size) const {
    const int W = size.x;
    const int H = size.y;
    // Rounded corners leave part of the rectangle uncovered, so it is first cleared in the
    // parent's colour to blend in.
    const wxColour parentBackground = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetBackground(wxBrush(parentBackground));
    dc.Clear();

    wxColour fill;
    wxColour border;
    wxBitmap bitmap;
    SelectColourAndBitmap(fill, border, bitmap);
    const wxColour lineColour = border.IsOk() ? border : fill;
    dc.SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
    // A rounded button gets its outline in the border colour. A square one is outlined in its fill
    // colour, so that only the sides chosen in m_borderSides stand out later.
    if (m_radius != 0) {
        dc.SetPen(wxPen(lineColour, m_borderWidth, wxPENSTYLE_SOLID));
    } else {
        dc.SetPen(wxPen(fill, 1, wxPENSTYLE_SOLID));
    }
    // -1 has to be resolved here, since wx reads a negative radius as a proportion of the smaller
    // side. An 80 by 25 button gets 25 / 2 = 12.
    const double radius = m_radius == -1 ? std::min(W, H) / 2 : m_radius;
    dc.DrawRoundedRectangle(0, 0, W, H, radius);

    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxString label = GetLabel();
    const wxSize text = dc.GetTextExtent(label);
    const int tw = text.x;
    const int th = text.y;
    wxPoint labelAt((W - tw) / 2, (H - th) / 2);

    if (bitmap.IsOk()) {
        const int bw = bitmap.GetWidth();
        const int bh = bitmap.GetHeight();
        const int p = VTStyle::padding_almost_none;
        const int I = label.empty() ? std::max(bw, p) : std::max(bw + tw + m_bitmapMarginX, p);
        const int J = label.empty() ? std::max(bh, p) : std::max(bh + th + m_bitmapMarginY, p);
        wxPoint bitmapAt(0, 0);
        switch (m_bitmapPosition) {
            case wxLEFT:
                bitmapAt = wxPoint((W - I) / 2, (H - bh) / 2);
                labelAt = wxPoint((W - I) / 2 + bw + m_bitmapMarginX, (H - th) / 2);
                break;
            case wxRIGHT:
                labelAt = wxPoint((W - I) / 2, (H - th) / 2);
                bitmapAt = wxPoint((W - I) / 2 + tw + m_bitmapMarginX, (H - bh) / 2);
                break;
            case wxTOP:
                bitmapAt = wxPoint((W - bw) / 2, (H - J) / 2);
                labelAt = wxPoint((W - tw) / 2, (H - J) / 2 + bh + m_bitmapMarginY);
                break;
            case wxBOTTOM:
                labelAt = wxPoint((W - tw) / 2, (H - J) / 2);
                bitmapAt = wxPoint((W - bw) / 2, (H - J) / 2 + th + m_bitmapMarginY);
                break;
            // Where assertions are off, the bitmap lands in the top left corner and the label
            // stays centred.
            default:
                wxASSERT(false);
                break;
        }
        dc.DrawBitmap(bitmap, bitmapAt, false);
    }
    dc.DrawText(label, labelAt);

    // Drawn last, so the lines lie over the fill. The inset shortens a line at both ends: with H =
    // 30 and an inset of 4, the left line runs from 4 to 26.
    if (m_radius == 0 && m_borderSides) {
        dc.SetPen(wxPen(lineColour, m_borderWidth, wxPENSTYLE_SOLID));
        const int i = m_borderInset;
        const int w = m_borderWidth;
        if (m_borderSides & wxLEFT) {
            dc.DrawLine(0, i, 0, H - i);
        }
        if (m_borderSides & wxRIGHT) {
            dc.DrawLine(W - w, i, W - w, H - i);
        }
        if (m_borderSides & wxTOP) {
            dc.DrawLine(i, 0, W - i, 0);
        }
        if (m_borderSides & wxBOTTOM) {
            dc.DrawLine(i, H - w, W - i, H - w);
        }
    }
}

void RoundedButton::OnPaint(wxPaintEvent&) {
    // Reached only where the toolkit paints native controls through wx; on GTK the
    // draw signal handler above does the same work.
    wxPaintDC buffered(this);
    wxGCDC dc(buffered);
    Render(dc, GetClientSize());
}

// The event is queued, not processed on the spot, because OnLeftUp still uses the button after
// this call; the click handler runs later from the event loop. The queue takes ownership of the
// event.
void RoundedButton::SendClickEvent() {
    auto* click = new wxCommandEvent(wxEVT_BUTTON, GetId());
    click->SetEventObject(this);
    QueueEvent(click);
}

void RoundedButton::OnMouseEnter(wxMouseEvent&) {
    m_state = State_Current;
    Refresh();
}

// m_pressed is left alone, so a press that is dragged out and back in still clicks on release,
// although the button then has its hover look.
void RoundedButton::OnMouseLeave(wxMouseEvent&) {
    m_state = State_Normal;
    Refresh();
}

void RoundedButton::OnLeftDown(wxMouseEvent& event) {
    event.StopPropagation();
    // The press gives the button the pointer grab until the release: X grabs the pointer
    // for the native button's input window. An explicit wx capture would move the grab
    // to the parent's window (the native button has none of its own for wx to grab) and
    // the release would never come back here.
    m_pressed = true;
    m_state = State_Pressed;
    Refresh();
}

void RoundedButton::OnLeftUp(wxMouseEvent& event) {
    event.StopPropagation();
    // A release whose press began elsewhere is no click.
    if (!m_pressed) {
        return;
    }
    m_pressed = false;
    const wxPoint origin = GetClientAreaOrigin();
    const wxSize client = GetClientSize();
    const wxPoint at = event.GetPosition();
    // The position is relative to the button, and the grab also delivers releases from outside: on
    // a button 80 wide, x can be -5 or 95, and both cancel the click.
    const bool inside = origin.x <= at.x && at.x <= origin.x + client.x && origin.y <= at.y &&
                        at.y <= origin.y + client.y;
    if (inside) {
        m_state = State_Current;
        SendClickEvent();
    } else {
        m_state = State_Normal;
    }
    Refresh();
}

// The button takes no wx capture of its own, so there is nothing to undo.
void RoundedButton::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

// Serves both gaining and losing focus. The event is skipped so that the native control still gets
// its own focus handling.
void RoundedButton::OnFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

// Not skipping the event keeps the key from the native button, which would otherwise act on Space
// or Enter.
void RoundedButton::OnKey(wxKeyEvent& event) { event.StopPropagation(); }

}  // namespace Veltrano
