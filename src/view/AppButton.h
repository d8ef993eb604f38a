#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The floating restore button: a small always-on-top window showing the client's icon in
// the bottom left corner of the display while the main window is minimised during a
// meeting. A press and release without movement queues one wxEVT_COMMAND_LEFT_CLICK (id 0)
// on the button itself; a press that moves the pointer, even by one pixel, drags it.
//
// The window has no parent, so it stays on screen while the main frame is minimised or
// hidden. It is created by the constructor.
class AppButton : public OwnerDrawWindow<wxFrame> {
public:
    // `owner` is not used: the button is a top-level window of its own.
    explicit AppButton(wxWindow* owner);
    ~AppButton() override = default;

    wxBitmap DrawContent() override;

    // The side of the stand-in square used when the icon cannot be loaded (design pixels).
    static constexpr int FALLBACK_DESIGN_SIZE = 48;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);

    bool m_moved = false;
    wxPoint m_anchor{0, 0};
    wxBitmap m_icon;
};

}  // namespace Fenwyr
}  // namespace Veltrano
