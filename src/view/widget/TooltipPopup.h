#pragma once

#include <wx/popupwin.h>
#include <wx/timer.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// A speech-bubble hint of fixed size: a rounded body with a triangular arrow on one side and a
// word-wrapped text centred in the body. ShowFor() puts it beside an anchor with the arrow
// pointing at the anchor's edge and hides it again after the delay. The owner sets colours and
// font after construction.
//
// A tooltip made with destroyOnHide destroys itself when its delay runs out: owners hold such
// a tooltip through a wxWeakRef<TooltipPopup> (which turns null then), never a plain pointer.
class TooltipPopup : public OwnerDrawWindow<wxPopupWindow> {
public:
    static constexpr int ARROW_SIZE = 16;

    TooltipPopup(wxWindow* parent, int width, int height, wxDirection arrowSide, int arrowOffset, int hideDelayMs,
                 bool destroyOnHide);

    // Wraps the text to the body width less twice padding_less and redraws; the size stays.
    void SetLabel(const wxString& text) override;
    wxString GetLabel() const override { return m_label; }
    void ShowFor(wxWindow* anchor);

    wxBitmap DrawContent() override;

    // Geometry of a w x h tooltip with the arrow on `side` at offset o: the body rectangle and
    // the arrow (tip first, then the two ends of its base).
    struct Shape {
        wxRect body;
        wxPoint arrow[3];
    };
    static Shape ShapeFor(wxDirection side, int w, int h, int offset);
    // Top-left corner of a tooltip of `size` shown for an anchor at `anchor` (screen rectangle).
    static wxPoint PlaceFor(wxDirection side, const wxRect& anchor, const wxSize& size, int offset);

protected:
    wxString m_label;
    wxDirection m_direction;
    wxPoint m_arrow[3];
    wxRect m_body;
    int m_arrowOffset;
    int m_hideDelay;
    wxTimer m_hideTimer;
    int m_arrowSize = ARROW_SIZE;
    bool m_destroyOnHide;

private:
    void OnTimer(wxTimerEvent& event);
};

}  // namespace Veltrano
