/*
 * Draws a push button by hand and turns raw mouse events into wxEVT_BUTTON. Bitmaps and colours
 * are kept in tables indexed by the button's state, and the setters that fill them only store, so
 * a change shows at the next draw. The mouse handlers move the state between normal, hovered and
 * pressed and redraw where the look changes. Mouse capture links a press to its release: a release
 * counts as a click only while the capture from the press is still held. Drawing picks the entry
 * for the current state and falls back to the normal one where that is missing.
 */
#include "view/widget/ODBmpButton.h"

#include "view/widget/Style.h"

namespace Veltrano {

namespace {

// State_Max is the size of the tables, so it is itself out of range as an index.
bool ValidState(int state) {
    return state >= 0 && state < wxAnyButtonBase::State_Max;
}

}  // namespace

ODBmpButton::ODBmpButton(const wxBitmap& background, const wxBitmap& bitmap, const wxString& label, bool selectable,
                         bool toggle)
    : m_selectable(selectable), m_toggle(toggle), m_label(label) {
    // Only the normal entries are filled, which is enough for every state because drawing falls
    // back to them.
    m_backgroundBitmaps[State::State_Normal] = background;
    m_bitmaps[State::State_Normal] = bitmap;
    // The gap exists only between two parts, so a lone icon or label is not pushed off centre. The
    // scaled value is truncated: at a scale of 1.5, 5 * 1.5 = 7.5 gives 7. SetLabel and SetBitmap
    // leave it as computed here.
    m_gap = (!label.empty() && bitmap.IsOk()) ? static_cast<int>(5 * CalcScreenScale()) : 0;
    // Lives inside another window: keeps the parent's visual and paints its background.
    m_opaque = true;
    BindMouse(true);
}

// The style argument is ignored: the panel is always borderless. The first draw waits until the
// window exists, since it reads the window's size and its parent's colour.
bool ODBmpButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long /*style*/,
                         const wxString& name) {
    if (!OwnerDrawWindow<wxPanel>::Create(parent, id, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL, name)) {
        return false;
    }
    Draw();
    return true;
}

void ODBmpButton::BindMouse(bool bind) {
    // Without this guard, enabling an enabled button would bind each handler a second time, and
    // one later Unbind would not remove both.
    if (bind == m_mouseBound) {
        return;
    }
    m_mouseBound = bind;
    if (bind) {
        Bind(wxEVT_LEFT_DOWN, &ODBmpButton::OnLeftDown, this);
        Bind(wxEVT_LEFT_UP, &ODBmpButton::OnLeftUp, this);
        Bind(wxEVT_ENTER_WINDOW, &ODBmpButton::OnEnter, this);
        Bind(wxEVT_LEAVE_WINDOW, &ODBmpButton::OnLeave, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, &ODBmpButton::OnMouseCaptureLost, this);
        Bind(wxEVT_LEFT_DCLICK, &ODBmpButton::OnLeftDClick, this);
    } else {
        Unbind(wxEVT_LEFT_DOWN, &ODBmpButton::OnLeftDown, this);
        Unbind(wxEVT_LEFT_UP, &ODBmpButton::OnLeftUp, this);
        Unbind(wxEVT_ENTER_WINDOW, &ODBmpButton::OnEnter, this);
        Unbind(wxEVT_LEAVE_WINDOW, &ODBmpButton::OnLeave, this);
        Unbind(wxEVT_MOUSE_CAPTURE_LOST, &ODBmpButton::OnMouseCaptureLost, this);
        Unbind(wxEVT_LEFT_DCLICK, &ODBmpButton::OnLeftDClick, this);
    }
}

namespace {

// Stores a value for one state; a state out of range is refused.
template <class Value>
void StoreFor(Value (&table)[wxAnyButtonBase::State_Max], const Value& value, int state) {
    wxCHECK_RET(ValidState(state), "state < State::State_Max");
    table[state] = value;
}

}  // namespace

void ODBmpButton::DoSetBitmap(const wxBitmap& bitmap, State state) {
    StoreFor(m_bitmaps, bitmap, state);
}

void ODBmpButton::DoSetBackground(const wxBitmap& bitmap, State state) {
    StoreFor(m_backgroundBitmaps, bitmap, state);
}

void ODBmpButton::DoSetBackground(const wxColour& colour, State state) {
    StoreFor(m_backgroundColours, colour, state);
}

void ODBmpButton::DoSetForeground(const wxColour& colour, State state) {
    StoreFor(m_foregroundColours, colour, state);
}

void ODBmpButton::DoSetBorderColour(const wxColour& colour, State state) {
    StoreFor(m_borderColours, colour, state);
}

void ODBmpButton::SetBitmap(const wxBitmap& bitmap, wxDirection side) {
    DoSetBitmap(bitmap, State::State_Normal);
    m_bitmapPosition = side;
}

void ODBmpButton::SetPreesedBitmap(const wxBitmap& bitmap) {
    DoSetBitmap(bitmap, State::State_Pressed);
}

// Stores the colour in the state table only; the window's own background colour is not changed. It
// has no effect on the picture while a normal background bitmap is set.
bool ODBmpButton::SetBackgroundColour(const wxColour& colour) {
    DoSetBackground(colour, State::State_Normal);
    return true;
}

bool ODBmpButton::SetForegroundColour(const wxColour& colour) {
    DoSetForeground(colour, State::State_Normal);
    return true;
}

void ODBmpButton::SetLabel(const wxString& label) {
    m_label = label;
}

// Changes the look without sending a button event, and redraws even if the value is the same.
void ODBmpButton::SetSelected(bool selected) {
    m_selected = selected;
    m_state = selected ? State::State_Pressed : State::State_Normal;
    Draw();
}

// Disabling takes the mouse handlers away and selects the disabled entries of the tables; the base
// class's Enable is not called.
bool ODBmpButton::Enable(bool enable) {
    m_state = enable ? State::State_Normal : State::State_Disabled;
    BindMouse(enable);
    DrawSoon();
    return true;
}

void ODBmpButton::PassOn(wxMouseEvent& event) const {
    if (m_propagateMouse) {
        // Mouse events do not climb to parent windows by default, so propagation has to be
        // switched on as well as the event skipped. Otherwise the event ends at this button.
        event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
        event.Skip();
    } else {
        event.Skip(false);
    }
}

void ODBmpButton::OnLeftDown(wxMouseEvent& event) {
    if (m_state == State::State_Disabled) {
        return;
    }
    if (!HasCapture()) {
        CaptureMouse();
        m_state = State::State_Pressed;
        // A selectable button keeps its old look while held down; its picture changes on release,
        // when the selection does.
        if (!m_selectable) {
            Draw();
        }
    }
    PassOn(event);
}

void ODBmpButton::OnLeftUp(wxMouseEvent& event) {
    if (m_state == State::State_Disabled) {
        return;
    }
    // No capture means no click: the press began elsewhere, was dragged off, or was the second
    // half of a double click.
    if (HasCapture()) {
        ReleaseMouse();
        // A toggle flips at each click. A selectable button without toggle stays selected once
        // clicked, so further clicks skip the redraw but still send the event. A plain button
        // returns to the hovered look, as the pointer is still over it, unless SetSelected has
        // marked it.
        if (m_selectable && m_toggle) {
            SetSelected(!m_selected);
        } else if (m_selectable) {
            if (!m_selected) {
                m_selected = true;
                m_state = State::State_Pressed;
                Draw();
            }
        } else if (!m_selected) {
            m_state = State::State_Current;
            Draw();
        }
        auto* click = new wxCommandEvent(wxEVT_BUTTON, GetId());
        click->SetEventObject(this);
        click->SetString(GetName());
        // Queued rather than processed here, so the receiver runs after this handler has finished.
        // The queue takes ownership of the event.
        QueueEvent(click);
    }
    PassOn(event);
}

void ODBmpButton::OnEnter(wxMouseEvent& event) {
    event.Skip();
    // Selectable or selected buttons have no hovered look, so entering them changes nothing.
    if (m_selectable || m_selected || m_state == State::State_Disabled) {
        return;
    }
    m_state = State::State_Current;
    Draw();
}

void ODBmpButton::OnLeave(wxMouseEvent& event) {
    event.Skip();
    if (HasCapture()) {
        // A press dragged off the button is cancelled.
        ReleaseMouse();
        // Undoes the pressed state for selectable buttons too; they need no redraw because the
        // press was never drawn.
        if (!m_selected) {
            m_state = State::State_Normal;
        }
    }
    if (!m_selectable && !m_selected) {
        m_state = State::State_Normal;
        Draw();
    }
}

// wxWidgets requires a window that captures the mouse to handle this event and asserts otherwise,
// so the empty handler must stay bound.
void ODBmpButton::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

void ODBmpButton::OnLeftDClick(wxMouseEvent& event) {
    // Stands in for the second press: no capture, so its release fires nothing.
    PassOn(event);
}

void ODBmpButton::CalcPostion(const wxSize& iconSize, const wxSize& labelSize, wxPoint& iconPoint,
                              wxPoint& labelPoint) const {
    CalcPostion(GetSize(), m_bitmapPosition, m_align, m_gap, m_margin, iconSize, labelSize, iconPoint, labelPoint);
}

// Places icon and label from the top-left margin first, then lets each alignment flag overwrite
// one axis. Later blocks win, so centring overrides right or bottom. Nothing is clamped: contents
// larger than the window can get negative coordinates.
void ODBmpButton::CalcPostion(const wxSize& windowSize, wxDirection side, int align, int gap, int margin,
                              const wxSize& iconSize, const wxSize& labelSize, wxPoint& icon, wxPoint& label) {
    const int W = windowSize.x, H = windowSize.y;
    const int iw = iconSize.x, ih = iconSize.y, lw = labelSize.x, lh = labelSize.y;
    const int g = gap, m = margin;
    const bool vertical = side == wxTOP || side == wxBOTTOM;
    switch (side) {
        case wxTOP:
            icon = wxPoint(m, m);
            label = wxPoint(m, m + ih + g);
            break;
        case wxBOTTOM:
            label = wxPoint(m, m);
            icon = wxPoint(m, m + lh + g);
            break;
        case wxRIGHT:
            label = wxPoint(m, m);
            icon = wxPoint(m + lw + g, m);
            break;
        default:
            icon = wxPoint(m, m);
            label = wxPoint(m + iw + g, m);
            break;
    }
    if (align == 0) {
        return;
    }
    if (align & wxALIGN_RIGHT) {
        if (side == wxRIGHT) {
            // The outer part is fixed first and the other follows from it. With W 100, margin 4,
            // gap 5, a 16 wide icon and a 50 wide label, icon.x is 80 and label.x is 25.
            icon.x = W - iw - m;
            label.x = icon.x - g - lw;
        } else if (vertical) {
            icon.x = W - iw - m;
            label.x = W - lw - m;
        } else {
            label.x = W - m - lw;
            icon.x = label.x - g - iw;
        }
    }
    if (align & wxALIGN_BOTTOM) {
        if (side == wxTOP) {
            label.y = H - lh - m;
            icon.y = label.y - g - ih;
        } else if (side == wxBOTTOM) {
            icon.y = H - ih - m;
            label.y = icon.y - g - lh;
        } else {
            icon.y = H - ih - m;
            label.y = H - lh - m;
        }
    }
    if (align & wxALIGN_CENTER_VERTICAL) {
        // Top of the stacked pair, used only when the icon is above or below the label. With H 60,
        // icon 16, gap 5 and label 20, (60 - 41) / 2 truncates to 9, so an icon on top sits at 9
        // and its label at 30.
        const int b = (H - ih - g - lh) / 2;
        if (side == wxTOP) {
            icon.y = b;
            label.y = b + g + ih;
        } else if (side == wxBOTTOM) {
            label.y = b;
            icon.y = b + g + lh;
        } else {
            icon.y = (H - ih) / 2;
            label.y = (H - lh) / 2;
        }
    }
    if (align & wxALIGN_CENTER_HORIZONTAL) {
        // Left edge of the side-by-side pair. With W 100, icon 16, gap 5 and label 50, (100 - 71)
        // / 2 truncates to 14; an icon on the left starts at 14 and its label at 35.
        const int d = (W - iw - g - lw) / 2;
        if (vertical) {
            icon.x = (W - iw) / 2;
            label.x = (W - lw) / 2;
        } else if (side == wxRIGHT) {
            label.x = d;
            icon.x = d + lw + g;
        } else {
            icon.x = d;
            label.x = d + iw + g;
        }
    }
}

wxBitmap ODBmpButton::DrawContent() {
    const wxSize size = GetSize();
    const int W = size.x, H = size.y;
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        // Painted first so that the parent's colour shows outside the rounded corners and through
        // translucent pixels.
        if (m_opaque && GetParent()) {
            const wxColour parentColour = GetParent()->GetBackgroundColour();
            gc.SetBrush(wxBrush(parentColour));
            gc.SetPen(wxPen(parentColour, 1));
            gc.DrawRectangle(0, 0, W, H);
        }
        // The normal bitmap decides whether bitmaps are used at all: one set only for another
        // state is not drawn. A bitmap is stretched to the window and replaces colour fill and
        // border.
        if (m_backgroundBitmaps[State::State_Normal].IsOk()) {
            const wxBitmap& bitmap = m_backgroundBitmaps[m_state].IsOk() ? m_backgroundBitmaps[m_state]
                                                                          : m_backgroundBitmaps[State::State_Normal];
            gc.DrawBitmap(bitmap, 0, 0, W, H);
        } else if (m_backgroundColours[State::State_Normal].IsOk()) {
            const wxColour& fill = m_backgroundColours[m_state].IsOk() ? m_backgroundColours[m_state]
                                                                        : m_backgroundColours[State::State_Normal];
            gc.SetBrush(wxBrush(fill));
            const wxColour& border =
                m_borderColours[m_state].IsOk() ? m_borderColours[m_state] : m_borderColours[State::State_Normal];
            // A border needs a colour: without one no outline is drawn.
            if (m_borderWidth > 0 && border.IsOk()) {
                gc.SetPen(wxPen(border, m_borderWidth));
            } else {
                gc.SetPen(*wxTRANSPARENT_PEN);
            }
            // Shrunk by the border width to leave room for the stroke at the far edges: with W 100
            // and a border of 2, the right edge runs at 98.
            gc.DrawRoundedRectangle(0, 0, W - m_borderWidth, H - m_borderWidth, m_radius);
        }

        // Later choices override earlier ones: the window's colour, then the normal entry, then
        // the current state's.
        wxColour labelColour = GetForegroundColour();
        if (m_foregroundColours[State::State_Normal].IsOk()) {
            labelColour = m_foregroundColours[State::State_Normal];
        }
        if (m_foregroundColours[m_state].IsOk()) {
            labelColour = m_foregroundColours[m_state];
        }
        // The font must be set before measuring, because GetTextExtent uses the context's current
        // font.
        gc.SetFont(GetFont(), labelColour);
        wxSize labelSize(0, 0);
        if (!m_label.empty()) {
            double w = 0, h = 0;
            gc.GetTextExtent(m_label, &w, &h);
            labelSize = wxSize(static_cast<int>(w), static_cast<int>(h));
        }

        const wxBitmap* icon = nullptr;
        if (m_bitmaps[State::State_Normal].IsOk()) {
            // Points into the table, so no bitmap is copied; it stays null without a normal icon,
            // even if another state has one.
            icon = m_bitmaps[m_state].IsOk() ? &m_bitmaps[m_state] : &m_bitmaps[State::State_Normal];
        }
        const wxSize iconSize = icon ? icon->GetSize() : wxSize(0, 0);

        wxPoint iconPoint, labelPoint;
        CalcPostion(iconSize, labelSize, iconPoint, labelPoint);
        if (icon) {
            gc.DrawBitmap(*icon, iconPoint.x, iconPoint.y, iconSize.x, iconSize.y);
        }
        if (!m_label.empty()) {
            gc.DrawText(m_label, labelPoint.x, labelPoint.y);
        }
        // Called last, so anything it draws lies over the background, icon and label.
        DrawAddition(&gc);
    });
}

void ODBmpButton::DrawAddition(wxGraphicsContext*) {}

}  // namespace Veltrano
