/*
 * Shows a text bubble whose arrow points at an anchor window. The constructor fixes the geometry
 * once: ShapeFor splits the window into body and arrow, and SetLabel, PlaceFor and DrawContent all
 * rely on that split or on the same arrow offset. SetLabel wraps and stores the text, ShowFor
 * places and shows the popup, and a one-shot timer then hides or destroys it.
 */
#include "view/widget/TooltipPopup.h"

#include <wx/log.h>

#include "util/Log.h"
#include "util/TextWrap.h"
#include "view/widget/Style.h"

namespace Veltrano {

TooltipPopup::TooltipPopup(wxWindow* parent, int width, int height, wxDirection arrowSide, int arrowOffset,
                           int hideDelayMs, bool destroyOnHide)
    : m_direction(arrowSide),
      m_arrowOffset(arrowOffset),
      m_hideDelay(hideDelayMs),
      m_destroyOnHide(destroyOnHide) {
    m_hideTimer.SetOwner(&m_hideTimer);
    m_hideTimer.Bind(wxEVT_TIMER, &TooltipPopup::OnTimer, this);
    Create(parent, wxBORDER_NONE | wxFRAME_SHAPED);
    wxASSERT_MSG(arrowSide == wxLEFT || arrowSide == wxRIGHT || arrowSide == wxUP || arrowSide == wxDOWN, "false");
    // Body and arrow are filled in before the window is first shown, so any drawing that Show
    // causes finds them ready.
    const Shape shape = ShapeFor(arrowSide, width, height, arrowOffset);
    m_body = shape.body;
    for (int i = 0; i < 3; ++i) {
        m_arrow[i] = shape.arrow[i];
    }
    SetSize(width, height);
    // Shown and hidden once, so that the native window exists and is realised.
    Show();
    Hide();
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

// The arrow is an equilateral triangle with side ARROW_SIZE: a is its depth, cut from the body,
// and b half its base. For a size of 10 they are 8 and 5, so wxLEFT with w 200, h 40 and o 20
// gives a body from x 8, 192 wide, the tip at (0, 20) and the base from (8, 15) to (8, 25). The
// offset o runs along the arrow's edge from its top or left end.
TooltipPopup::Shape TooltipPopup::ShapeFor(wxDirection side, int w, int h, int o) {
    const int a = static_cast<int>(ARROW_SIZE * 0.8660254037844386);
    const int b = static_cast<int>(ARROW_SIZE * 0.5000000000000001);
    Shape shape;
    switch (side) {
        case wxLEFT:
            shape.body = wxRect(a, 0, w - a, h);
            shape.arrow[0] = wxPoint(0, o);
            shape.arrow[1] = wxPoint(a, o - b);
            shape.arrow[2] = wxPoint(a, o + b);
            break;
        case wxRIGHT:
            shape.body = wxRect(0, 0, w - a, h);
            shape.arrow[0] = wxPoint(w, o);
            shape.arrow[1] = wxPoint(w - a, o - b);
            shape.arrow[2] = wxPoint(w - a, o + b);
            break;
        case wxUP:
            shape.body = wxRect(0, a, w, h - a);
            shape.arrow[0] = wxPoint(o, 0);
            shape.arrow[1] = wxPoint(o - b, a);
            shape.arrow[2] = wxPoint(o + b, a);
            break;
        case wxDOWN:
            shape.body = wxRect(0, 0, w, h - a);
            shape.arrow[0] = wxPoint(o, h);
            shape.arrow[1] = wxPoint(o - b, h - a);
            shape.arrow[2] = wxPoint(o + b, h - a);
            break;
        default:
            shape.body = wxRect(0, 0, w, h);
            shape.arrow[0] = shape.arrow[1] = shape.arrow[2] = wxPoint(0, 0);
            break;
    }
    return shape;
}

// The side names where the arrow sits on the popup, so the popup goes on the opposite side of the
// anchor: wxLEFT puts it to the right.
wxPoint TooltipPopup::PlaceFor(wxDirection side, const wxRect& anchor, const wxSize& size, int o) {
    const int ax = anchor.x, ay = anchor.y, aw = anchor.width, ah = anchor.height;
    const int w = size.x, h = size.y;
    // Puts the arrow tip, not the popup, at the anchor's middle. An anchor at x 100, 40 wide, with
    // w 200 and o 30 gives 100 - 80 + 100 - 30 = 90, and the tip at 90 + 30 = 120 is the anchor's
    // centre.
    const int centredX = ax + (aw - w) / 2 + w / 2 - o;
    const int centredY = ay + (ah - h) / 2 + h / 2 - o;
    switch (side) {
        case wxRIGHT:
            return wxPoint(ax - w, centredY);
        case wxLEFT:
            return wxPoint(ax + aw, centredY);
        case wxUP:
            return wxPoint(centredX, ay + ah);
        case wxDOWN:
            return wxPoint(centredX, ay - h);
        default:
            return wxPoint(centredX, ay);
    }
}

void TooltipPopup::SetLabel(const wxString& text) {
    TextWrap wrap(false);
    // The limit comes from the body, not the window, so a side arrow takes no room from the text.
    wrap.Wrap(this, text, m_body.width - 2 * VTStyle::padding_less);
    m_label = wrap.GetWrappedText();
    Draw();
}

void TooltipPopup::ShowFor(wxWindow* anchor) {
    const wxRect rect(anchor->GetScreenPosition(), anchor->GetSize());
    Move(PlaceFor(m_direction, rect, GetSize(), m_arrowOffset));
    Draw();
    ShowWithEffect(wxSHOW_EFFECT_EXPAND, VTStyle::show_effect_timeout);
    // With a delay of zero or less the popup stays until something else hides it. Showing it again
    // while the timer runs starts the full delay anew.
    if (m_hideDelay > 0) {
        m_hideTimer.StartOnce(m_hideDelay);
    }
}

void TooltipPopup::OnTimer(wxTimerEvent&) {
    // After Destroy the popup must not be used again, so an owner choosing this mode should not
    // keep a pointer past the delay.
    if (m_destroyOnHide) {
        Destroy();
    } else {
        Show(false);
    }
}

wxBitmap TooltipPopup::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        FillBubble(gc, GetBackgroundColour(), m_body, VTStyle::radius_default, m_arrow);
        if (!m_label.empty()) {
            gc.SetFont(GetFont(), GetForegroundColour());
            double tw = 0, th = 0;
            gc.GetTextExtent(m_label, &tw, &th);
            // Centred in the body, so the arrow does not pull the text aside: in a body from x 8,
            // 192 wide, a text 100 wide starts at 54.
            gc.DrawText(m_label, m_body.x + (m_body.width - tw) / 2, m_body.y + (m_body.height - th) / 2);
        }
    });
}

}  // namespace Veltrano
