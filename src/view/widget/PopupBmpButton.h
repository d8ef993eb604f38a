#pragma once

#include <wx/anybutton.h>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/popupwin.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// An image-only button in a borderless popup of its own, floating over the video. One image per
// state (normal, hover, pressed, disabled; a missing one falls back to the normal image,
// stretched to the window, whose size is the constructor image's). Mouse clicks and touch pan
// gestures that start and end inside it queue one wxEVT_BUTTON with id 0 and the button as
// event object. Created hidden: the creator positions and shows it.
class PopupBmpButton : public OwnerDrawWindow<wxPopupWindow> {
public:
    using State = wxAnyButtonBase::State;

    PopupBmpButton(wxWindow* parent, const wxBitmap& bmp);

    // Each stores the image of its state and redraws at once.
    void SetBitmap(const wxBitmap& bitmap);
    void SetHoverBitmap(const wxBitmap& bitmap);
    void SetPressedBitmap(const wxBitmap& bitmap);
    void SetDisabledBitmap(const wxBitmap& bitmap);

    // false: disabled image, the mouse ignored (gestures check the state); true: normal image.
    // The native window stays enabled. Binding follows the state, so repeated calls are harmless.
    bool Enable(bool enable = true) override;

    // The release step of a mouse click or a pan gesture: fires when the button holds the
    // capture taken at the press.
    void HandleClick();

    int GetState() const { return m_state; }

    wxBitmap DrawContent() override;

protected:
    int m_state = State::State_Normal;
    wxBitmap m_bitmaps[State::State_Max];

private:
    void SetFor(State state, const wxBitmap& bitmap);
    void BindMouse(bool bind);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnGesturePan(wxPanGestureEvent& event);
    void OnGesturePress(wxPressAndTapEvent& event);

    bool m_mouseBound = false;
};

}  // namespace Veltrano
