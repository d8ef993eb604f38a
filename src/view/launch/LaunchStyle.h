#pragma once

// The launch screen's fonts come from the style tables; DesignFont (Style.h) gives the few
// sizes the tables do not carry.
#include <wx/dc.h>

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

// The white card of the launch screen's popups: the whole area of `size` painted white.
inline void PaintWhiteCard(wxDC& dc, const wxSize& size) {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.DrawRectangle(wxPoint(0, 0), size);
}

}  // namespace Fenwyr
}  // namespace Veltrano
