/*
 * Turns mouse and pan input into one state value, picks the image for that state and draws it as
 * the popup's whole look. Handlers that change m_state then call Draw(), which comes back through
 * DrawContent() to read it. The mouse capture doubles as the record that a press is under way:
 * OnLeftDown() or the start of a pan takes it, and HandleClick() queues a click only while it is
 * held. Leaving the button gives the capture up, so a release after that does nothing.
 */
#include "view/widget/PopupBmpButton.h"

#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {

PopupBmpButton::PopupBmpButton(wxWindow* parent, const wxBitmap& bmp) {
    wxASSERT_MSG(bmp.IsOk(), "bmp.IsOk()");
    // The image is stored before Create(), because realizing the window calls Draw(), and
    // DrawContent() then reads m_bitmaps.
    m_bitmaps[State::State_Normal] = bmp;
    BindMouse(true);
    Bind(wxEVT_GESTURE_PAN, &PopupBmpButton::OnGesturePan, this);
    Bind(wxEVT_PRESS_AND_TAP, &PopupBmpButton::OnGesturePress, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
    Create(parent, wxBORDER_NONE);
    // Gestures attach to the native window, which exists only from here on.
    EnableTouchEvents(wxTOUCH_PAN_GESTURES | wxTOUCH_PRESS_GESTURES);
    const wxSize size = bmp.IsOk() ? bmp.GetSize() : wxSize(0, 0);
    SetSize(-1, -1, size.x, size.y, wxSIZE_USE_EXISTING);
    Draw();
}

void PopupBmpButton::BindMouse(bool bind) {
    // Bind() adds an entry each time it is called, so without this check a second Enable(true)
    // would make the handlers run twice per event.
    if (bind == m_mouseBound) {
        return;
    }
    m_mouseBound = bind;
    if (bind) {
        Bind(wxEVT_LEFT_DOWN, &PopupBmpButton::OnLeftDown, this);
        Bind(wxEVT_LEFT_UP, &PopupBmpButton::OnLeftUp, this);
        Bind(wxEVT_ENTER_WINDOW, &PopupBmpButton::OnEnter, this);
        Bind(wxEVT_LEAVE_WINDOW, &PopupBmpButton::OnLeave, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, &PopupBmpButton::OnMouseCaptureLost, this);
    } else {
        Unbind(wxEVT_LEFT_DOWN, &PopupBmpButton::OnLeftDown, this);
        Unbind(wxEVT_LEFT_UP, &PopupBmpButton::OnLeftUp, this);
        Unbind(wxEVT_ENTER_WINDOW, &PopupBmpButton::OnEnter, this);
        Unbind(wxEVT_LEAVE_WINDOW, &PopupBmpButton::OnLeave, this);
        Unbind(wxEVT_MOUSE_CAPTURE_LOST, &PopupBmpButton::OnMouseCaptureLost, this);
    }
}

void PopupBmpButton::SetFor(State state, const wxBitmap& bitmap) {
    m_bitmaps[state] = bitmap;
    Draw();
}

void PopupBmpButton::SetBitmap(const wxBitmap& bitmap) {
    SetFor(State::State_Normal, bitmap);
}

void PopupBmpButton::SetHoverBitmap(const wxBitmap& bitmap) {
    SetFor(State::State_Current, bitmap);
}

void PopupBmpButton::SetPressedBitmap(const wxBitmap& bitmap) {
    SetFor(State::State_Pressed, bitmap);
}

void PopupBmpButton::SetDisabledBitmap(const wxBitmap& bitmap) {
    SetFor(State::State_Disabled, bitmap);
}

bool PopupBmpButton::Enable(bool enable) {
    m_state = enable ? State::State_Normal : State::State_Disabled;
    BindMouse(enable);
    Draw();
    return true;
}

// The capture limits one press to one click. If the mouse and the pan handlers both report the
// same release, the first call gives the capture up and the second returns at once.
void PopupBmpButton::HandleClick() {
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    m_state = State::State_Current;
    Draw();
    // QueueEvent() takes ownership of the heap event and delivers it later from the event loop, so
    // the click handler runs after this method has returned.
    auto* click = new wxCommandEvent(wxEVT_BUTTON, 0);
    click->SetEventObject(this);
    QueueEvent(click);
}

void PopupBmpButton::OnEnter(wxMouseEvent& event) {
    event.Skip();
    if (m_state == State::State_Disabled) {
        return;
    }
    m_state = State::State_Current;
    Draw();
}

void PopupBmpButton::OnLeave(wxMouseEvent& event) {
    event.Skip();
    if (m_state == State::State_Disabled) {
        return;
    }
    // A press dragged off the button is cancelled.
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_state = State::State_Normal;
    Draw();
}

void PopupBmpButton::OnLeftDown(wxMouseEvent&) {
    if (m_state == State::State_Disabled || HasCapture()) {
        return;
    }
    CaptureMouse();
    m_state = State::State_Pressed;
    Draw();
}

void PopupBmpButton::OnLeftUp(wxMouseEvent&) {
    HandleClick();
}

// wxWidgets asserts when a window loses the capture and no handler takes the event, so this empty
// one is bound along with the press handlers.
void PopupBmpButton::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

void PopupBmpButton::OnGesturePress(wxPressAndTapEvent&) {}

void PopupBmpButton::OnGesturePan(wxPanGestureEvent& event) {
    const wxPoint at = event.GetPosition();
    const wxPoint origin = GetPosition();
    const wxSize size = GetSize();
    // Both edges are excluded: with origin.x 100 and size.x 40, at.x from 101 to 139 counts as
    // inside, 100 and 140 do not.
    const bool inside =
        origin.x < at.x && at.x < origin.x + size.x && origin.y < at.y && at.y < origin.y + size.y;
    if (event.IsGestureStart()) {
        if (inside && m_state != State::State_Disabled && !HasCapture()) {
            CaptureMouse();
            m_state = State::State_Pressed;
            Draw();
        }
    } else if (event.IsGestureEnd()) {
        if (inside && m_state != State::State_Disabled) {
            HandleClick();
        } else if (HasCapture()) {
            // A pan that left the button ends the press: no click, and no capture left behind
            // for an unrelated later release to fire.
            ReleaseMouse();
            if (m_state != State::State_Disabled) {
                m_state = State::State_Normal;
            }
            Draw();
        }
    }
}

wxBitmap PopupBmpButton::DrawContent() {
    const wxSize size = GetSize();
    // m_state indexes the array directly, so it must stay a State value below State_Max. With
    // neither image valid the result is a fully transparent bitmap.
    const wxBitmap& bitmap = m_bitmaps[m_state].IsOk() ? m_bitmaps[m_state] : m_bitmaps[State::State_Normal];
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        if (bitmap.IsOk()) {
            gc.DrawBitmap(bitmap, 0, 0, size.x, size.y);
        }
    });
}

}  // namespace Veltrano
