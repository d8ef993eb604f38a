#pragma once

#include <wx/frame.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// A button that is a small borderless tool frame of its own, floating on its parent,
// drawn from one bitmap per state stretched to its size, with transparency. A click
// queues wxEVT_BUTTON with window id 0 to itself, propagating to the parents: bind it
// on the button itself or on a parent without an id filter.
class FlatBmpButton : public OwnerDrawWindow<wxFrame> {
public:
    // States, as the toolkit numbers button states.
    enum { STATE_NORMAL = 0, STATE_HOVER = 1, STATE_PRESSED = 2, STATE_DISABLED = 3 };

    explicit FlatBmpButton(const wxBitmap& normal);

    // Creates the frame, always as wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT |
    // wxFRAME_TOOL_WINDOW whatever `style` says, and draws it.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxFrameNameStr);

    void SetBitmap(const wxBitmap& bitmap) { m_bitmaps[STATE_NORMAL] = bitmap; }
    void SetHoverBitmap(const wxBitmap& bitmap) { m_bitmaps[STATE_HOVER] = bitmap; }
    void SetPressedBitmap(const wxBitmap& bitmap) { m_bitmaps[STATE_PRESSED] = bitmap; }
    void SetDisableBitmap(const wxBitmap& bitmap) { m_bitmaps[STATE_DISABLED] = bitmap; }
    int GetState() const { return m_state; }

    wxBitmap DrawContent() override;

protected:
    void DoEnable(bool enable) override;

private:
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void SetState(int state);

    int m_state = STATE_NORMAL;
    // One per state; the fifth (focused) is never used.
    wxBitmap m_bitmaps[5];
};

}  // namespace Veltrano
