#pragma once

#include <wx/dc.h>
#include <wx/font.h>

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

// "Microsoft YaHei" at a design size in pixels, converted to points as the style tables
// convert their fonts (the launch screen uses a few sizes the tables do not carry).
inline wxFont DesignFont(int designPx, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    return wxFont(FontPointSize(designPx, CalcFontScale()), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false,
                  wxS("Microsoft YaHei"));
}

// The white card of the launch screen's popups: the whole area of `size` painted white.
inline void PaintWhiteCard(wxDC& dc, const wxSize& size) {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.DrawRectangle(wxPoint(0, 0), size);
}

}  // namespace Fenwyr
}  // namespace Veltrano
