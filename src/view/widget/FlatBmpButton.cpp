/*
 * Mouse events and enabling move a single state number, and every change of it renders the frame
 * again with that state's bitmap. A press takes the mouse capture, and a release queues the click
 * only when the capture is still held.
 */
#include "view/widget/FlatBmpButton.h"

namespace Veltrano {

FlatBmpButton::FlatBmpButton(const wxBitmap& normal) { m_bitmaps[STATE_NORMAL] = normal; }

bool FlatBmpButton::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long, const wxString& name) {
    m_state = STATE_NORMAL;
    Bind(wxEVT_ENTER_WINDOW, &FlatBmpButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &FlatBmpButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &FlatBmpButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FlatBmpButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatBmpButton::OnMouseCaptureLost, this);
    const bool created = OwnerDrawWindow<wxFrame>::Create(
        parent, id, title, pos, size, wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW, name);
    Draw();
    return created;
}

void FlatBmpButton::SetState(int state) {
    m_state = state;
    Draw();
}

void FlatBmpButton::DoEnable(bool enable) {
    // Enabling goes back to normal, even with the pointer over the button; the hover look then
    // waits for the next enter event.
    m_state = enable ? STATE_NORMAL : STATE_DISABLED;
    OwnerDrawWindow<wxFrame>::DoEnable(enable);
    Draw();
}

wxBitmap FlatBmpButton::DrawContent() {
    const wxSize size = GetSize();
    // A state without a valid bitmap shows the normal one, so a button given only the
    // constructor's bitmap still draws when hovered, pressed or disabled.
    const wxBitmap& bitmap =
        (m_state >= 0 && m_state < 5 && m_bitmaps[m_state].IsOk()) ? m_bitmaps[m_state] : m_bitmaps[STATE_NORMAL];
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        if (bitmap.IsOk()) {
            gc.DrawBitmap(bitmap, 0, 0, size.x, size.y);
        }
    });
}

void FlatBmpButton::OnEnter(wxMouseEvent&) {
    if (m_state != STATE_DISABLED) {
        SetState(STATE_HOVER);
    }
}

void FlatBmpButton::OnLeave(wxMouseEvent&) {
    if (m_state != STATE_DISABLED) {
        SetState(STATE_NORMAL);
    }
}

void FlatBmpButton::OnLeftDown(wxMouseEvent&) {
    if (m_state == STATE_DISABLED) {
        return;
    }
    // The capture brings the release here even when the pointer has moved off the button.
    if (!HasCapture()) {
        CaptureMouse();
    }
    SetState(STATE_PRESSED);
}

void FlatBmpButton::OnLeftUp(wxMouseEvent&) {
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    SetState(STATE_HOVER);
    // Window id 0, not the button's: parents bind the click without an id filter.
    wxCommandEvent click(wxEVT_BUTTON, 0);
    click.SetEventObject(this);
    click.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    QueueEvent(click.Clone());
}

// wxWidgets requires a window that captures the mouse to handle the loss. A release after it finds
// no capture and queues no click.
void FlatBmpButton::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

}  // namespace Veltrano
